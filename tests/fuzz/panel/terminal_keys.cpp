// The terminal's send pane, typed into offscreen with keys the input chooses, on a fake
// COM1: Enter sends from the caret's line to the end of the box, Alt+A the whole box, and
// nothing else sends anything; whatever is sent is the box's text and CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextCursor>

#include "options/maintenance/frmTransmit.h"
#include "platform/Clock.h"
#include "platform/FakeSerial.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

namespace {

constexpr int kMostKeys = 64;

// Typeable characters: printable ASCII and the upper half of Latin-1.
QString Typed(const std::string& bytes) {
    QString text;
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if ((c >= 0x20 && c < 0x7F) || c >= 0xA0) text += QChar(c);
    }
    return text;
}

// One character typed as a keyboard gives it: a key press with its text, then the release.
void TypeCharacter(QWidget* box, QChar c) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

QByteArray TakeSent(platform::FakeSerialLine* line) {
    platform::PumpEvents(0);
    const QByteArray sent = line->written();
    line->clearWritten();
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    panelfuzz::ResetProgram();
    platform::FakeSerialLine* line = panelfuzz::OpenComLine();
    frmTransmit form;
    TerminalBox* box = form.txtTransmit;
    TakeSent(line);

    static const Qt::Key kMoves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,        Qt::Key_Down,
                                     Qt::Key_Home, Qt::Key_End,   Qt::Key_Backspace, Qt::Key_Delete};
    for (int keys = 0; keys < kMostKeys && input.remaining_bytes() > 0; ++keys) {
        const QString before = form.BoxText();
        const qsizetype caret = form.BoxCaret();
        const int action = input.ConsumeIntegralInRange(0, 6);
        switch (action) {
            case 0:
                for (const QChar c : Typed(input.ConsumeRandomLengthString(16)))
                    TypeCharacter(box, c);
                break;
            case 1:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case 2:
                QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
                break;
            case 3:
                QTest::keyClick(box, Qt::Key_A, Qt::AltModifier);
                break;
            case 4:
                QTest::keyClick(box, Qt::Key_C, Qt::AltModifier);
                break;
            case 5:
                QTest::keyClick(box, input.PickValueInArray(kMoves));
                break;
            default: {
                // Any other letter with Ctrl or Alt; Alt+A and Alt+C are the two above.
                const auto letter = static_cast<Qt::Key>(Qt::Key_A + input.ConsumeIntegralInRange(0, 25));
                const bool alt = input.ConsumeBool() && letter != Qt::Key_A && letter != Qt::Key_C;
                QTest::keyClick(box, letter, alt ? Qt::AltModifier : Qt::ControlModifier);
                break;
            }
        }
        const QByteArray sent = TakeSent(line);
        const QString after = form.BoxText();
        Require(form.BoxCaret() >= 0 && form.BoxCaret() <= after.size(), "the caret stays in the box");
        if (action == 1) {
            Require(sent.endsWith("\r\n"), "Enter sends a line with CR LF");
            const QByteArray lineSent = sent.left(sent.size() - 2);
            Require(before.toLatin1().endsWith(lineSent), "Enter sends up to the end of the box",
                    QString::fromLatin1(sent));
            const qsizetype start = before.size() - lineSent.size();
            Require(start <= caret, "Enter sends the caret's line", QString::fromLatin1(sent));
            Require(start == 0 || lineSent.startsWith('\n'), "a line after the first starts with its LF");
            Require(after == before + QStringLiteral("\r\n"), "the box keeps the line and its end");
        } else if (action == 3) {
            Require(after.startsWith(before) && after.endsWith(QStringLiteral("\r\n")),
                    "Alt+A ends the box's text with CR LF");
            Require(sent == after.toLatin1() + "\r\n", "Alt+A sends the whole box",
                    QString::fromLatin1(sent));
        } else {
            Require(sent.isEmpty(), "only Enter and Alt+A send",
                    QStringLiteral("action %1 sent %2").arg(action).arg(QString::fromLatin1(sent.toHex())));
            if (action == 4) Require(after.isEmpty(), "Alt+C empties the box");
        }
    }
    return 0;
}
