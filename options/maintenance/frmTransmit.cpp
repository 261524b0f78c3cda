#include "options/maintenance/frmTransmit.h"

#include <QMdiSubWindow>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "library/modCommand.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modPanelState.h"
#include "options/maintenance/frmReceive.h"
#include "options/maintenance/modConnect.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The Enter scan looks back and collects at most this many characters.
constexpr qsizetype kScanLimit = 10000;

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Why the terminal's logger cannot be sent a line now; empty when it can. A link that is
// still being made, or that a search or a connection test has taken, carries their
// commands: a line of the user's among them would answer for them, or reach another logger.
// One the terminal says is not connected (its logger was not found on it) takes none either.
QString NotSentReason() {
    if (modPanelState::TerminalConnecting)
        return QStringLiteral(
            "Not sent: the terminal is still connecting to the veloMiner. Send it again once "
            "it is connected.");
    if (modPanelState::SearchRunning || modMaintenanceState::AddFormTesting)
        return QStringLiteral(
            "Not sent: a search or a connection test is using the link. Send it again once "
            "it has finished.");
    if (!modConnect::TerminalLinkUp())
        return QStringLiteral(
            "Not sent: the terminal is not connected to a veloMiner. Close the terminal and "
            "open it again to connect.");
    return QString();
}

// The line goes to the logger, or the receive pane says why it did not.
void SendToLogger(const QString& line) {
    const QString reason = NotSentReason();
    if (reason.isEmpty())
        modCommand::SendCommand(line);
    else if (frmReceive::isLoaded())
        frmReceive::instance().ShowNote(QStringLiteral("[") + reason + QStringLiteral("]"));
}

}  // namespace

frmTransmit::frmTransmit() {
    setObjectName(QStringLiteral("frmTransmit"));
    setWindowTitle(modLanguage::LanguageInUse ? modLanguage::GetLangText(236) : QStringLiteral(" Send"));
    txtTransmit = new TerminalBox(this);
    txtTransmit->setObjectName(QStringLiteral("txtTransmit"));
    txtTransmit->onKeyDown = [this](QKeyEvent* e) { return txtTransmit_KeyDown(e); };
    txtTransmit->onDoubleClick = [this] { txtTransmit_DblClick(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtTransmit);
    setFocusProxy(txtTransmit);
}

QString frmTransmit::BoxText() const {
    QString text = txtTransmit->toPlainText();
    text.replace(QLatin1Char('\n'), kCrLf);
    return text;
}

qsizetype frmTransmit::BoxCaret() const {
    const int position = txtTransmit->textCursor().position();
    return position + txtTransmit->toPlainText().left(position).count(QLatin1Char('\n'));
}

void frmTransmit::setBoxCaret(qsizetype caret) {
    // Each CR LF of the box's text is one character of the box.
    const QString text = BoxText();
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype position = caret - text.left(caret).count(QLatin1Char('\r'));
    QTextCursor cursor = txtTransmit->textCursor();
    cursor.setPosition(static_cast<int>(position));
    txtTransmit->setTextCursor(cursor);
}

bool frmTransmit::txtTransmit_KeyDown(QKeyEvent* event) {
    const Qt::KeyboardModifiers shift = TerminalBox::ShiftState(event);
    switch (event->key()) {
        case Qt::Key_C:
            if (shift != Qt::AltModifier) return false;
            txtTransmit->clear();
            return true;
        case Qt::Key_A:
            if (shift != Qt::AltModifier) return false;
            SendWholeText();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (shift == Qt::ShiftModifier) {
                // A line break as typed, never a break inside one line of the box.
                txtTransmit->textCursor().insertText(QStringLiteral("\n"));
                return true;
            }
            SendCaretLine();
            return true;
        default:
            return false;
    }
}

// From the start of the caret's line to the end of the box; a line that is not the first
// starts with the LF that ends the line before it.
void frmTransmit::SendCaretLine() {
    const QString text = BoxText();
    qsizetype caret = BoxCaret();
    for (qsizetype steps = 0; caret > 1 && !IsLineBreak(text.at(caret - 1)) && steps < kScanLimit; ++steps)
        --caret;
    const qsizetype start = caret == 0 ? 0 : caret - 1;
    const QString line = text.mid(start, kScanLimit);
    const qsizetype collectedEnd = start + line.size();

    SendToLogger(line);
    // The box keeps the sent line with its line end; the caret goes past it.
    QTextCursor end(txtTransmit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n"));
    setBoxCaret(collectedEnd + 2);
}

void frmTransmit::SendWholeText() {
    if (!BoxText().endsWith(kCrLf)) {
        QTextCursor end(txtTransmit->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\n"));
    }
    SendToLogger(BoxText());
}

void frmTransmit::txtTransmit_DblClick() {
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) window->showNormal();
}
