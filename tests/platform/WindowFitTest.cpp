#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <functional>

#include "platform/WindowFit.h"

namespace {

QRect Area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

// A designed size is the smallest a control gets, never a cap on what its text needs.
TEST(WindowFit, TheDesignedSizeIsAFloorOfTheHints) {
    platform::Floored<QPushButton> button;
    button.setText(QStringLiteral("Ok"));
    button.setFloor(QSize(200, 40));
    EXPECT_EQ(button.sizeHint(), QSize(200, 40));
    EXPECT_EQ(button.minimumSizeHint(), QSize(200, 40));
    button.setText(QString(80, QLatin1Char('W')));
    EXPECT_GT(button.sizeHint().width(), 200) << "a long caption makes the button wider";
    EXPECT_EQ(button.sizeHint().height(), 40);
}

// Where a window was stored (its frame's corner) -> where its frame opens on the screen.
TEST(WindowFit, AWindowOpensInsideTheScreenAndKeepsAPlaceThatFits) {
    const QRect a = Area();
    // The corner that puts a frame of that size at the screen's lower right.
    auto lowerRight = [a](QSize frame) {
        return QPoint(a.right() + 1 - frame.width(), a.bottom() + 1 - frame.height());
    };
    struct Case {
        const char* name;
        QPoint stored;
        QSize size;
        std::function<QPoint(QSize frame)> opens;
    } cases[] = {
        {"inside",
         a.topLeft() + QPoint(100, 60),
         {200, 100},
         [a](QSize) { return a.topLeft() + QPoint(100, 60); }},
        {"past the lower right", a.bottomRight() - QPoint(50, 4), {200, 100}, lowerRight},
        {"far beyond it", a.bottomRight() + QPoint(5000, 9000), {200, 100}, lowerRight},
        {"left of and above it",
         a.topLeft() - QPoint(300, 40),
         {200, 100},
         [a](QSize) { return a.topLeft(); }},
    };
    for (const Case& c : cases) {
        QWidget window;
        platform::KeepOnScreen(window);
        window.resize(c.size);
        window.move(c.stored);
        window.show();
        const QRect frame = window.frameGeometry();
        EXPECT_EQ(frame.topLeft(), c.opens(frame.size())) << c.name;
        EXPECT_TRUE(a.contains(frame)) << c.name;
        // Shown again where it was moved to, it stays.
        window.hide();
        window.show();
        EXPECT_EQ(window.frameGeometry(), frame) << c.name;
    }
}

// A window wider than the screen is made as wide as the screen.
TEST(WindowFit, AWindowWiderThanTheScreenIsShrunkToIt) {
    const QRect a = Area();
    QWidget window;
    platform::KeepOnScreen(window);
    window.resize(a.width() + 100, 100);
    window.move(a.topLeft() + QPoint(10, 10));
    window.show();
    EXPECT_TRUE(a.contains(window.frameGeometry()));
    EXPECT_GE(window.frameGeometry().width(), a.width() - 10) << "as wide as the screen allows";
}

// A window that cannot be made smaller than its screen stays as large and starts at the
// screen's corner.
TEST(WindowFit, AWindowLargerThanTheScreenStartsAtItsCorner) {
    const QRect a = Area();
    QWidget window;
    window.setMinimumSize(a.width() + 40, 50);
    window.setGeometry(a.left() + 30, a.top() + 30, a.width() + 40, 50);
    platform::FitOnScreen(window);
    EXPECT_EQ(window.frameGeometry(), QRect(a.left(), a.top() + 30, a.width() + 40, 50));
}
