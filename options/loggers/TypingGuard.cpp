#include "options/loggers/TypingGuard.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStringList>
#include <algorithm>

#include "platform/Dialogs.h"

namespace loggerwindow {

namespace dlg = platform::Dialogs;

TypingGuard::TypingGuard(QLineEdit* box, int maxLength, bool (*allowed)(QChar), QString refusal)
    : QObject(box), box_(box), maxLength_(maxLength), allowed_(allowed), refusal_(std::move(refusal)) {
    last_ = box->text();
    noteSelection();
    // textEdited comes before textChanged, so last_ still holds the text before the edit.
    connect(box, &QLineEdit::textEdited, this, [this] { check(); });
    connect(box, &QLineEdit::textChanged, this, [this] { last_ = box_->text(); });
    connect(box, &QLineEdit::selectionChanged, this, [this] { noteSelection(); });
    connect(box, &QLineEdit::cursorPositionChanged, this, [this] { noteSelection(); });
    box->installEventFilter(this);
}

bool TypingGuard::eventFilter(QObject* watched, QEvent* event) {
    // An edit comes while the box handles the event that made it: whatever event comes next
    // tells afresh how the next edit is made.
    if (watched == box_) {
        keyEdit_ = event->type() == QEvent::KeyPress &&
                   !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
        if (event->type() == QEvent::InputMethod)
            keyEdit_ = static_cast<QInputMethodEvent*>(event)->commitString().size() <= 1;
    }
    return QObject::eventFilter(watched, event);
}

void TypingGuard::noteSelection() {
    if (box_->hasSelectedText()) {
        selectionStart_ = box_->selectionStart();
        selectionLength_ = box_->selectionLength();
    } else {
        selectionStart_ = box_->cursorPosition();
        selectionLength_ = 0;
    }
}

TypingGuard::TypingGuard(QLineEdit* box, QString charset, QString boxName)
    : TypingGuard(box, box->maxLength(), nullptr, std::move(boxName)) {
    charset_ = std::move(charset);
}

bool TypingGuard::takes(QChar c) const {
    if (!charset_.isEmpty()) return charset_.contains(c);
    return !allowed_ || allowed_(c);
}

QString TypingGuard::NamedCharacters(const QString& text) {
    QStringList names;
    QString seen;
    for (const QChar c : text) {
        if (seen.contains(c)) continue;
        seen += c;
        if (c == QLatin1Char(' '))
            names << QStringLiteral("a blank");
        else if (c == QLatin1Char('\t'))
            names << QStringLiteral("a tab");
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            names << QStringLiteral("a line break");
        else if (c.isPrint())
            names << QLatin1Char('"') + c + QLatin1Char('"');
        else
            names << QStringLiteral("the character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    names.removeDuplicates();
    if (names.size() < 2) return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

void TypingGuard::check() {
    const QString now = box_->text();
    const QString before = last_;
    // What the edit put in: in place of the selection (or at the caret) it was made on, where
    // the text around that still stands; otherwise (a drop, an undo) between the text shared
    // at the start and at the end. Only the selection tells a paste of "1x4" over "1234"
    // from a key "x" typed over "23".
    qsizetype start = std::min(selectionStart_, before.size());
    qsizetype end = before.size() - std::min(start + selectionLength_, before.size());
    bool overSelection = selectionLength_ > 0;
    if (now.size() < start + end || !now.startsWith(QStringView(before).left(start)) ||
        !now.endsWith(QStringView(before).right(end))) {
        overSelection = false;
        const qsizetype shorter = std::min(now.size(), before.size());
        start = 0;
        while (start < shorter && now.at(start) == before.at(start))
            ++start;
        end = 0;
        while (end < shorter - start && now.at(now.size() - 1 - end) == before.at(before.size() - 1 - end))
            ++end;
    }
    const QString added = now.mid(start, now.size() - start - end);
    const bool tooLong = now.size() > maxLength_ && now.size() > before.size();
    QString kept;
    QString leftOut;
    for (const QChar c : added)
        (takes(c) ? kept : leftOut) += c;
    if (!tooLong && leftOut.isEmpty()) return;
    // A key is refused as a full box refuses it; anything else that brings text (a paste, a
    // middle click, a drop) is a paste, even of one character.
    const bool pasted = !keyEdit_ || added.size() > 1;
    if (pasted && !charset_.isEmpty() && !kept.isEmpty() && !tooLong) {
        box_->setText(now.left(start) + kept + now.right(end));
        box_->setCursorPosition(static_cast<int>(start + kept.size()));
    } else {
        // Refused: the box stands as before the edit, a selection it replaced selected again.
        box_->setText(before);
        if (overSelection)
            box_->setSelection(static_cast<int>(start), static_cast<int>(before.size() - start - end));
        else
            box_->setCursorPosition(static_cast<int>(before.size() - end));
    }
    if (!pasted) return;
    const QString text =
        charset_.isEmpty()
            ? refusal_
            : (kept.isEmpty() ? QStringLiteral("The pasted text was not taken: the ") + refusal_ +
                                    QStringLiteral(" box cannot hold ") + NamedCharacters(leftOut) +
                                    QStringLiteral(".     ")
                              : QStringLiteral("The pasted text was taken into the ") + refusal_ +
                                    QStringLiteral(" box without ") + NamedCharacters(leftOut) +
                                    QStringLiteral(", which it cannot hold.     "));
    dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

}  // namespace loggerwindow
