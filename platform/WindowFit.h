#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>

#include "platform/NamedControl.h"

// Windows that fit their texts and the screen. The designed size of a control or a window is
// the smallest it gets; a longer text, a larger font or a larger scale makes it larger. A
// window opens inside the available area of its screen.
namespace platform {

// A control whose size hints are never below its designed size (its floor): a layout gives
// it the designed size, or more where its text needs more. A minimum size set on a control
// would instead hold it at the designed size however long its text.
template <class T>
class Floored : public T {
public:
    explicit Floored(QWidget* parent = nullptr) : T(parent) { ShowsPlainText<T>(this); }

    void setFloor(QSize floor) {
        floor_ = floor;
        this->updateGeometry();
    }
    QSize floor() const { return floor_; }

    QSize sizeHint() const override { return T::sizeHint().expandedTo(floor_); }
    QSize minimumSizeHint() const override { return T::minimumSizeHint().expandedTo(floor_); }
    int heightForWidth(int width) const override {
        const int height = T::heightForWidth(width);
        return height < 0 ? height : std::max(height, floor_.height());
    }

private:
    QSize floor_;
};

// A control of the window with its name as objectName and its designed size as floor.
template <class T>
Floored<T>* FlooredControl(QWidget* parent, const QString& name, QSize floor) {
    auto* control = new Floored<T>(parent);
    control->setObjectName(name);
    control->setFloor(floor);
    return control;
}

// Sizes a window with a layout: at least its designed size, at least what its controls
// need (pages not shown included), and tall enough for its wrapped texts at that width.
// Run again after the texts or fonts change.
void FitWindowSize(QWidget& window, QSize designed);

// The same, then the window's size is fixed there: it cannot be made smaller than its
// controls need, nor larger. Run again after its texts or fonts change.
void FixWindowSize(QWidget& window, QSize designed);

// Moves and, if it must, shrinks the window so that all of it lies in the available area of
// the screen it opens on (the screen under its middle, else the primary one). A window that
// fits keeps its place.
void FitOnScreen(QWidget& window);

// From now on the window is fitted to its screen (FitOnScreen) each time it is shown, before
// it appears; and once more when the window system first tells its frame (title bar and
// borders), which it does only once the window is on the screen.
void KeepOnScreen(QWidget& window);

}  // namespace platform
