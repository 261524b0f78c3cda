#include "options/loggers/TypingGuard.h"

#include <algorithm>

#include "platform/Dialogs.h"

namespace loggerwindow {

namespace dlg = platform::Dialogs;

TypingGuard::TypingGuard(QLineEdit* box, int maxLength, bool (*allowed)(QChar), QString refusal)
    : QObject(box), box_(box), maxLength_(maxLength), allowed_(allowed), refusal_(std::move(refusal)) {
    last_ = box->text();
    // textEdited comes before textChanged, so last_ still holds the text before the edit.
    connect(box, &QLineEdit::textEdited, this, [this] { check(); });
    connect(box, &QLineEdit::textChanged, this, [this] { last_ = box_->text(); });
}

void TypingGuard::check() {
    const QString now = box_->text();
    const QString before = last_;
    // What the edit put in lies between the text shared at the start and at the end.
    const qsizetype shorter = std::min(now.size(), before.size());
    qsizetype start = 0;
    while (start < shorter && now.at(start) == before.at(start))
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && now.at(now.size() - 1 - end) == before.at(before.size() - 1 - end))
        ++end;
    const QString added = now.mid(start, now.size() - start - end);
    const bool tooLong = now.size() > maxLength_ && now.size() > before.size();
    const bool refusedChar =
        allowed_ && std::any_of(added.begin(), added.end(), [this](QChar c) { return !allowed_(c); });
    if (!tooLong && !refusedChar) return;
    box_->setText(before);
    box_->setCursorPosition(static_cast<int>(before.size() - end));
    if (added.size() > 1)
        dlg::MsgBox(refusal_, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

}  // namespace loggerwindow
