#include "tests/common/DrawnText.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

namespace testenv {

int TallestBlankBetweenLines(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    // The background is the colour most pixels have.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int tallest = 0;
    int blank = 0;
    bool inked = false;
    for (int y = 0; y < image.height(); ++y) {
        bool row = false;
        for (int x = 0; x < image.width() && !row; ++x)
            row = image.pixel(x, y) != background;
        if (!row) {
            ++blank;
            continue;
        }
        // A blank run counts only below something drawn and above something drawn again.
        if (inked) tallest = std::max(tallest, blank);
        inked = true;
        blank = 0;
    }
    return tallest;
}

}  // namespace testenv
