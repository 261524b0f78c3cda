#include "library/TerminalText.h"

void TerminalText::setText(const QString& text) {
    text_ = text;
    dropOldest();
    unshown_ = text_.size();
    fromStart_ = true;
}

void TerminalText::append(const QString& chunk) {
    text_ += chunk;
    unshown_ += chunk.size();
    dropOldest();
}

void TerminalText::dropOldest() {
    if (text_.size() <= kHistory + kSlack) return;
    // Keep the newest kHistory characters, starting at a line start when one is near.
    qsizetype cut = text_.size() - kHistory;
    const qsizetype lineEnd = text_.indexOf(QLatin1Char('\n'), cut);
    if (lineEnd >= 0 && lineEnd - cut < kSlack) cut = lineEnd + 1;
    text_.remove(0, cut);
    if (unshown_ >= text_.size()) {
        // Nothing the pane shows is still here: it starts again.
        unshown_ = text_.size();
        fromStart_ = true;
    }
}

TerminalText::Unshown TerminalText::TakeUnshown() {
    Unshown taken{fromStart_, text_.right(unshown_)};
    unshown_ = 0;
    fromStart_ = false;
    return taken;
}
