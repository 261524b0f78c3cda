#include "options/loggers/TypingGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <algorithm>

#include "platform/Dialogs.h"

namespace loggerwindow {

namespace dlg = platform::Dialogs;

namespace {

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || c == QChar(0x85) || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f');
}

bool NoLineBreak(QChar c) {
    return !IsLineBreak(c);
}

// An event of the user's: it tells afresh how the box's next edit is made. Other events the
// box gets meanwhile (the system asking where its caret is, a repaint) tell nothing.
bool UserEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::ContextMenu:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            return true;
        default:
            return false;
    }
}

}  // namespace

TypingGuard::TypingGuard(QLineEdit* box, int maxLength, QString boxName)
    : QObject(box), box_(box), maxLength_(maxLength), refusal_(std::move(boxName)) {
    last_ = box->text();
    noteSelection();
    // textEdited comes before textChanged, so last_ still holds the text before the edit.
    connect(box, &QLineEdit::textEdited, this, [this] { check(); });
    connect(box, &QLineEdit::textChanged, this, [this] { last_ = box_->text(); });
    connect(box, &QLineEdit::selectionChanged, this, [this] { noteSelection(); });
    connect(box, &QLineEdit::cursorPositionChanged, this, [this] { noteSelection(); });
    box->installEventFilter(this);
}

TypingGuard::TypingGuard(QLineEdit* box, int maxLength, bool (*allowed)(QChar), QString refusal)
    : TypingGuard(box, maxLength, std::move(refusal)) {
    allowed_ = allowed;
}

TypingGuard::TypingGuard(QLineEdit* box, QString charset, QString boxName, int maxLength, QString unit)
    : TypingGuard(box, maxLength, std::move(boxName)) {
    charset_ = std::move(charset);
    unit_ = std::move(unit);
    filtered_ = true;
}

TypingGuard* TypingGuard::OneLine(QLineEdit* box, QString boxName, int maxLength) {
    auto* guard = new TypingGuard(box, maxLength, std::move(boxName));
    guard->allowed_ = NoLineBreak;
    guard->unit_ = QStringLiteral("characters");
    guard->filtered_ = true;
    return guard;
}

bool TypingGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || !UserEvent(event->type())) return QObject::eventFilter(watched, event);
    // An edit comes while the box handles the event that made it: whatever event of the
    // user's comes next tells afresh how the next edit is made.
    keyEdit_ = false;
    ownEdit_ = false;
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Paste)) {
                if (!box_->isReadOnly()) take(QApplication::clipboard()->text(), std::nullopt);
                return true;
            }
            // Undo and redo give back the box's own text.
            ownEdit_ = key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
            keyEdit_ = !ownEdit_;
            // Refused as a full box refuses a key: nothing happens.
            return !box_->isReadOnly() && refusesKey(key->text());
        }
        case QEvent::InputMethod:
            keyEdit_ = static_cast<QInputMethodEvent*>(event)->commitString().size() <= 1;
            break;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (box_->isReadOnly() || !drop->mimeData()->hasText()) break;
            // The box's own text moved within it is the box's.
            if (drop->source() == box_ && drop->dropAction() == Qt::MoveAction) {
                ownEdit_ = true;
                break;
            }
            // A drop is a paste: the text dragged stays where it came from.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            take(drop->mimeData()->text(), box_->cursorPositionAt(drop->position().toPoint()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // The middle button pastes the text selected anywhere, where the box's own press
            // put the caret.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            QClipboard* clipboard = QApplication::clipboard();
            if (mouse->button() != Qt::MiddleButton || !clipboard->supportsSelection() || box_->isReadOnly())
                break;
            box_->deselect();
            take(clipboard->text(QClipboard::Selection), std::nullopt);
            return true;
        }
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void TypingGuard::showMenu(const QPoint& at) {
    QMenu* menu = box_->createStandardContextMenu();
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The box's own Paste, named as the box names it, pastes through the guard.
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste")) continue;
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] {
            if (!box_->isReadOnly()) take(QApplication::clipboard()->text(), std::nullopt);
        });
    }
    menu->popup(at);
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

bool TypingGuard::takes(QChar c) const {
    if (!charset_.isEmpty()) return charset_.contains(c);
    // A text box is one line: the guard puts pasted text in whole, so a line break would stay.
    return NoLineBreak(c) && (!allowed_ || allowed_(c));
}

bool TypingGuard::refusesKey(const QString& typed) const {
    if (typed.isEmpty() || !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    const qsizetype now = box_->text().size();
    const qsizetype after = now - box_->selectedText().size() + typed.size();
    if (after > maxLength_ && after > now) return true;
    return !keysToTheBox_ && !std::all_of(typed.begin(), typed.end(), [this](QChar c) { return takes(c); });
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
        else if (IsLineBreak(c))
            names << QStringLiteral("a line break");
        else if (c.isPrint())
            names << QLatin1Char('"') + c + QLatin1Char('"');
        else
            names << QStringLiteral("the character U+") +
                         QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    names.removeDuplicates();
    if (names.size() < 2) return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

void TypingGuard::take(const QString& text, std::optional<int> dropAt) {
    QString kept;
    QString leftOut;
    for (const QChar c : text)
        (takes(c) ? kept : leftOut) += c;
    const qsizetype now = box_->text().size();
    const qsizetype replaced = dropAt ? 0 : box_->selectedText().size();
    // Longer than the box may hold, and longer than it was: a paste is never cut to fit.
    const auto tooLong = [&](qsizetype added) {
        const qsizetype after = now - replaced + added;
        return after > maxLength_ && after > now;
    };
    QString said;
    if (leftOut.isEmpty() && !tooLong(text.size())) {
        put(text, dropAt);
    } else if (!filtered_) {
        said = refusal_;
    } else if (tooLong(kept.size())) {
        said = QStringLiteral("The pasted text was not taken: the ") + refusal_ +
               QStringLiteral(" box holds at most %1 %2.     ").arg(maxLength_).arg(unit_);
    } else if (kept.isEmpty()) {
        said = QStringLiteral("The pasted text was not taken: the ") + refusal_ +
               QStringLiteral(" box cannot hold ") + NamedCharacters(leftOut) + QStringLiteral(".     ");
    } else {
        put(kept, dropAt);
        said = QStringLiteral("The pasted text was taken into the ") + refusal_ +
               QStringLiteral(" box without ") + NamedCharacters(leftOut) +
               QStringLiteral(", which it cannot hold.     ");
    }
    if (!said.isEmpty())
        dlg::MsgBox(said, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

void TypingGuard::put(const QString& text, std::optional<int> dropAt) {
    putting_ = true;
    const int caret = dropAt.value_or(box_->cursorPosition());
    if (!box_->hasSelectedText() || dropAt) {
        // Moving the caret away and back makes the text put in an undo step of its own, as
        // the box's own paste is, not one with what was typed before it.
        box_->setCursorPosition(caret > 0 ? 0 : static_cast<int>(box_->text().size()));
        box_->setCursorPosition(caret);
    }
    box_->insert(text);
    putting_ = false;
}

void TypingGuard::check() {
    if (ownEdit_ || putting_) return;
    const QString now = box_->text();
    const QString before = last_;
    // What the edit put in: in place of the selection (or at the caret) it was made on, where
    // the text around that still stands; otherwise between the text shared at the start and
    // at the end. Only the selection tells a paste of "1x4" over "1234" from a key "x" typed
    // over "23".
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
    // A key left to the box is the box's own rule's.
    if (keyEdit_ && keysToTheBox_ && added.size() <= 1) leftOut.clear();
    if (!tooLong && leftOut.isEmpty()) return;
    // Any other edit that brings text (an input method's words) is a paste, even of one
    // character; the box stands as before it, then the text is taken as pasted text is.
    const bool pasted = !keyEdit_ || added.size() > 1;
    putting_ = true;
    box_->setText(before);
    if (overSelection)
        box_->setSelection(static_cast<int>(start), static_cast<int>(before.size() - start - end));
    else
        box_->setCursorPosition(static_cast<int>(before.size() - end));
    putting_ = false;
    if (pasted) take(added, std::nullopt);
}

}  // namespace loggerwindow
