#pragma once

#include <QString>

// The text received for the terminal: every chunk appended in arrival order, keeping only
// the newest history (whole lines dropped from the front), and marking what the terminal's
// receive pane has not taken yet.
class TerminalText {
public:
    // About the last megabyte is kept; the front is cut only once it is a quarter over, so
    // the cost of cutting is spread over many chunks.
    static constexpr qsizetype kHistory = 1024 * 1024;
    static constexpr qsizetype kSlack = kHistory / 4;

    const QString& Text() const { return text_; }
    qsizetype Length() const { return text_.size(); }
    void setText(const QString& text);
    void clear() { setText(QString()); }
    void append(const QString& chunk);

    // What the pane has not shown yet. `fromStart`: the text was set or emptied since the
    // last take, so the pane starts again with `text`.
    struct Unshown {
        bool fromStart = false;
        QString text;
    };
    Unshown TakeUnshown();

private:
    void dropOldest();
    QString text_;
    qsizetype unshown_ = 0;  // characters at the end of text_ not taken yet
    bool fromStart_ = true;
};
