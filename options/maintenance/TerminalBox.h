#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <functional>

// A text box of the terminal's panes: its owner sees each key going down first, and each
// double-click.
class TerminalBox : public QPlainTextEdit {
public:
    explicit TerminalBox(QWidget* parent) : QPlainTextEdit(parent) {}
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
