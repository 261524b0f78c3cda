#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace platform {
class MSComm;
class HiddenTextBox;
}  // namespace platform

// The Hayes modem on a serial port, as both programs talk to it: its result lines, read from
// the reply buffer by their own line, and the hang-up.
namespace modModem {

// The silence a modem wants before and after "+++" before it takes it as the escape (its
// guard time, one second unless set otherwise), with room to spare.
constexpr double kGuardMs = 1500;

// The result a whole line of the modem's own stands for: "OK", "ERROR", a connection
// ("CONNECT" and its rate), or a call that failed (IsFailedCall). A modem told to give its
// results as numbers (ATV0) says the same with a number alone, which comes back as its
// word: "0" is "OK", "7" "BUSY", and so on. Empty for any other line (an echo, text from
// the far end, "RING").
QString ResultWord(QStringView line);
// The word of a dial that ended without a connection: "NO CARRIER", "BUSY", "NO DIALTONE"
// (or "NO DIAL TONE"), "NO ANSWER", "ERROR".
bool IsFailedCall(QStringView word);

// The characters a telephone number may hold: what a modem dials (the digits, "*", "#",
// "+", the pause ",", which the settings record keeps as "|", the dial modifiers W, P and
// T in either case) and blanks. Any other goes into the dial command too: ";" puts the
// modem back in command mode and what follows it runs as its commands.
const QString& DialCharacters();
// Why the number is no telephone number ("" when it is one): the characters no modem
// dials that it holds, each once, as they can be shown (\xNN for a control character).
QString NumberRefusal(const QString& number);

// The modem's result lines as they come into the reply buffer from the moment the reader is
// made: each whole line (ended by CR or LF) that is a result; echoes and other text are
// passed over. A buffer emptied meanwhile is read again from its start.
class ResultReader {
public:
    explicit ResultReader(const platform::HiddenTextBox& replies);
    // The next result that has come, as its word (ResultWord); empty when none has come yet.
    QString next();

private:
    const platform::HiddenTextBox& replies_;
    qsizetype from_;
};

// Hangs up the modem on the open port: with a call standing (the carrier held), "+++" first,
// after everything sent has left and the guard time has passed in silence, and the commands
// only once the modem has answered "OK" in command mode and the guard time has passed
// again: sent to a call they would reach the logger as data. Without a call the commands go
// at once. Each is followed by the pause, and the call is given a moment to end. Empty when
// the commands went to the modem; else why nothing was sent after "+++" (closing the port,
// which drops DTR, ends the call then).
[[nodiscard]] QString HangUp(platform::MSComm& port, const platform::HiddenTextBox& replies,
                             const QStringList& commands, double pauseMs);

}  // namespace modModem
