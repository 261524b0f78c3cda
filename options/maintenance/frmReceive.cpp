#include "options/maintenance/frmReceive.h"

#include <QMdiSubWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "library/TerminalText.h"
#include "library/frmTaskbar.h"
#include "library/modLanguage.h"

frmReceive::frmReceive() {
    setObjectName(QStringLiteral("frmReceive"));
    setWindowTitle(modLanguage::LanguageInUse ? modLanguage::GetLangText(230) : QStringLiteral(" Receive"));
    txtReceive = new TerminalBox(this);
    txtReceive->setObjectName(QStringLiteral("txtReceive"));
    // What the logger sent stands as it came; typing goes to the send pane.
    txtReceive->setReadOnly(true);
    txtReceive->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtReceive->setFocusPolicy(Qt::StrongFocus);
    txtReceive->setUndoRedoEnabled(false);
    txtReceive->onKeyDown = [this](QKeyEvent* e) { return txtReceive_KeyDown(e); };
    txtReceive->onDoubleClick = [this] { txtReceive_DblClick(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtReceive);
}

void frmReceive::ShowReceivedLater() {
    if (showQueued_) return;
    showQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        showQueued_ = false;
        if (frmTaskbar::TerminalMirrorOn()) ShowReceived();
    });
}

void frmReceive::ShowReceived() {
    TerminalText::Unshown unshown = frmTaskbar::instance().txtTerminal.TakeUnshown();
    if (unshown.fromStart) clearShown();
    appendShown(std::move(unshown.text));
}

void frmReceive::clearShown() {
    txtReceive->clear();
    lastWasCr_ = false;
    shownLineLength_ = 0;
}

void frmReceive::appendShown(QString chunk) {
    if (chunk.isEmpty()) return;
    // The box makes one line end of CR LF, and of a CR or an LF alone.
    if (lastWasCr_ && chunk.front() == QLatin1Char('\n')) chunk.remove(0, 1);
    lastWasCr_ = chunk.endsWith(QLatin1Char('\r'));
    // A line past the display bound goes on in a new line of the box.
    QString shown;
    shown.reserve(chunk.size() + chunk.size() / kDisplayLine + 1);
    for (const QChar c : std::as_const(chunk)) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            shownLineLength_ = 0;
        } else if (shownLineLength_++ == kDisplayLine) {
            shown += QLatin1Char('\n');
            shownLineLength_ = 1;
        }
        shown += c;
    }
    QTextCursor end(txtReceive->document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    dropOldest();
    // The caret after the last character: the box scrolls to the newest text.
    txtReceive->moveCursor(QTextCursor::End);
}

void frmReceive::ShowNote(const QString& note) {
    QTextCursor end(txtReceive->document());
    end.movePosition(QTextCursor::End);
    const QString breakBefore = end.block().text().isEmpty() ? QString() : QStringLiteral("\n");
    end.insertText(breakBefore + note + QLatin1Char('\n'));
    // What is received next starts a line; a CR LF split around the note stays one line end.
    shownLineLength_ = 0;
    dropOldest();
    txtReceive->moveCursor(QTextCursor::End);
}

void frmReceive::dropOldest() {
    QTextDocument* doc = txtReceive->document();
    const int count = doc->characterCount();
    if (count <= TerminalText::kHistory + TerminalText::kSlack) return;
    int cut = count - static_cast<int>(TerminalText::kHistory);
    // From a line start when one is near.
    const QTextBlock block = doc->findBlock(cut);
    if (block.position() < cut && block.next().isValid() &&
        block.next().position() - cut < TerminalText::kSlack)
        cut = block.next().position();
    QTextCursor front(doc);
    front.setPosition(cut, QTextCursor::KeepAnchor);
    front.removeSelectedText();
}

bool frmReceive::txtReceive_KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_C || TerminalBox::ShiftState(event) != Qt::AltModifier) return false;
    // The next chunk received is shown on an empty pane.
    clearShown();
    frmTaskbar::instance().txtTerminal.clear();
    return true;
}

void frmReceive::txtReceive_DblClick() {
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) window->showNormal();
}
