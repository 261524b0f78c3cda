#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <functional>

// A text box of the terminal's panes: its owner sees each key going down first, and each
// double-click. Both panes write in one fixed-pitch font, so that what is typed and what
// the logger sends back line up in columns alike.
class TerminalBox : public QPlainTextEdit {
public:
    explicit TerminalBox(QWidget* parent) : QPlainTextEdit(parent) { setFont(PaneFont()); }

    // Courier New at 9.75 pt, or the system's fixed-pitch font where it is not installed.
    static QFont PaneFont() {
        QFont font;
        font.setFamilies(
            {QStringLiteral("Courier New"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPointSizeF(9.75);
        return font;
    }
    // True when the key was handled and the box must not take it as typing.
    std::function<bool(QKeyEvent*)> onKeyDown;
    std::function<void()> onDoubleClick;

    // The key's shift state as the panes test it: Shift, Ctrl and Alt only.
    static Qt::KeyboardModifiers ShiftState(const QKeyEvent* event) {
        return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (onKeyDown && onKeyDown(event)) return;
        QPlainTextEdit::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QPlainTextEdit::mouseDoubleClickEvent(event);
        if (onDoubleClick) onDoubleClick();
    }
};
