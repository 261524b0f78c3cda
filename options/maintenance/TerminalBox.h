#pragma once

#include <QFont>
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

    // The panes' font at 9.75 pt: Courier New where it is installed, else the system's
    // fixed-pitch font, else the first installed font whose glyphs are all one width. Each is
    // judged by its glyphs, not by what fontconfig says of it: some fonts whose glyphs are all
    // one width carry no spacing tag there (Qt then calls them proportional), and on a machine
    // without a fixed-pitch font the system's own may be proportional.
    static QFont PaneFont();
    // Every printable ASCII character is as wide in the font as the others.
    static bool OneWidth(const QFont& font);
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
