/*
 * Converts a check box's state to and from the settings' 0, 1, 2 numbering.
 */
#include "platform/CheckBoxValue.h"

#include <QCheckBox>

namespace platform {

int CheckBoxValue(const QCheckBox& box) {
    switch (box.checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

void SetCheckBoxValue(QCheckBox& box, int value) {
    // A value of 2 makes the box tristate before the greyed state is set; other values leave
    // tristate as it was.
    if (value == 2) box.setTristate(true);
    box.setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

}  // namespace platform
