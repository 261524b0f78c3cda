#include "platform/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace platform {

namespace {

// Fits its window to the screen each time the window is shown. A window system that frames its
// windows tells the frame only once the window is on the screen: a window shown without a
// known frame is fitted again, once, when it is first exposed or moved with one, so that a
// title bar added above a place near the screen's lower edge does not push the window off.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget& window) : QObject(&window), window_(window) {
        setObjectName(kName);
        window.installEventFilter(this);
    }
    static inline const QString kName = QStringLiteral("ScreenKeeper");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            if (event->type() == QEvent::Show) {
                FitOnScreen(window_);
                frameAwaited_ = !HasFrame();
                // The native window is new each time the window's flags change.
                if (frameAwaited_ && window_.windowHandle()) window_.windowHandle()->installEventFilter(this);
            } else if (event->type() == QEvent::Hide) {
                frameAwaited_ = false;
            } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && frameAwaited_ &&
                       HasFrame()) {
                // The frame came with the window system's move of the window, after its
                // first exposure: a title bar that pushed it down is taken into account now.
                frameAwaited_ = false;
                FitOnScreen(window_);
            }
        } else if (event->type() == QEvent::Expose && frameAwaited_ && watched == window_.windowHandle() &&
                   HasFrame()) {
            frameAwaited_ = false;
            FitOnScreen(window_);
        }
        return false;
    }

private:
    bool HasFrame() const { return window_.frameGeometry().size() != window_.size(); }

    QWidget& window_;
    bool frameAwaited_ = false;
};

const QScreen* ScreenOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    for (const QPoint at : {frame.center(), frame.topLeft()})
        if (const QScreen* screen = QGuiApplication::screenAt(at)) return screen;
    return QGuiApplication::primaryScreen();
}

// The coordinate nearest to `at` from which the length fits between start and end; the
// start when nothing does.
int Within(int at, int length, int start, int end) {
    return std::max(start, std::min(at, end - length));
}

}  // namespace

void FitWindowSize(QWidget& window, QSize designed) {
    // A control on a page not shown tells nobody that its text changed, and a layout keeps
    // what it measured: every control and layout is measured afresh.
    for (QWidget* control : window.findChildren<QWidget*>())
        control->updateGeometry();
    for (QLayout* layout : window.findChildren<QLayout*>())
        layout->invalidate();
    QLayout* layout = window.layout();
    if (layout) layout->activate();
    QSize size = designed.expandedTo(window.minimumSizeHint());
    if (layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    window.resize(size);
}

void FixWindowSize(QWidget& window, QSize designed) {
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FitWindowSize(window, designed);
    window.setFixedSize(window.size());
}

void FitOnScreen(QWidget& window) {
    const QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Title bar and borders count where the window system has told them.
    const QRect frame = window.frameGeometry();
    const QSize border = frame.size() - window.size();
    QSize size = window.size();
    const QSize room = area.size() - border;
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room);
        window.resize(size);
        size = window.size();  // never below what the window must keep
    }
    const QSize outer = size + border;
    const QPoint at(Within(frame.x(), outer.width(), area.left(), area.right() + 1),
                    Within(frame.y(), outer.height(), area.top(), area.bottom() + 1));
    if (at != frame.topLeft()) window.move(at);
}

void KeepOnScreen(QWidget& window) {
    if (!window.findChild<QObject*>(ScreenKeeper::kName, Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
}

}  // namespace platform
