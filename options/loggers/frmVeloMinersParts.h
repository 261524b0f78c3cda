#pragma once

#include <QString>

#include "library/modMessages.h"
#include "options/panel/frmOptions.h"

// What the files of the logger settings window share: the giving back of the options
// window. For those files only.
namespace loggerwindow {

// The last visible logger window has gone: the options window and its controls are
// usable again.
inline void GiveBackOptionsWindow() {
    if (!frmOptions::isLoaded()) return;
    modMessages::EnableOptionsControls();
    frmOptions& options = frmOptions::instance();
    options.setEnabled(true);
    options.cmdOk->setFocus();
}

}  // namespace loggerwindow
