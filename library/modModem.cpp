#include "library/modModem.h"

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/HiddenTextBox.h"
#include "platform/MSComm.h"

namespace modModem {

namespace {

// How long the modem may take to say "OK" once its guard time after "+++" has passed.
constexpr double kEscapeAnswerMs = 3000;
// How long a call may take to end once the modem was told to hang up.
constexpr double kCallEndMs = 2000;

}  // namespace

const QString& DialCharacters() {
    static const QString characters = QStringLiteral("0123456789*#+,WPTwpt ");
    return characters;
}

QString NumberRefusal(const QString& number) {
    QString others;
    for (const QChar c : number)
        if (!DialCharacters().contains(c) && !others.contains(c)) others += c;
    if (others.isEmpty()) return QString();
    QStringList named;
    for (const QChar c : others) {
        const char16_t u = c.unicode();
        named << QLatin1Char('"') +
                     (u < 0x20 || u == 0x7F
                          ? QStringLiteral("\\x") +
                                QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'))
                          : QString(c)) +
                     QLatin1Char('"');
    }
    return QStringLiteral("it holds ") + named.join(QStringLiteral(", ")) +
           QStringLiteral(
               ", which no modem dials: a telephone number holds digits, *, #, +, \",\", W, P, T and blanks "
               "only");
}

bool IsFailedCall(QStringView word) {
    for (const char* failed : {"NO CARRIER", "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER", "ERROR"})
        if (word == QLatin1String(failed)) return true;
    return false;
}

QString ResultWord(QStringView line) {
    if (line == QLatin1String("OK") || line.startsWith(QLatin1String("CONNECT")) || IsFailedCall(line))
        return line.toString();
    // A number alone: the numeric form of the basic results; the others a modem gives as
    // numbers are its connections at one rate or another.
    if (line.isEmpty() || line.size() > 3) return QString();
    for (const QChar c : line)
        if (c < u'0' || c > u'9') return QString();
    static const char* const kBasic[] = {"OK",      "CONNECT",     "",     "NO CARRIER", "ERROR",
                                         "CONNECT", "NO DIALTONE", "BUSY", "NO ANSWER"};
    const int code = line.toInt();
    return QLatin1String(code < 9 ? kBasic[code] : "CONNECT");
}

ResultReader::ResultReader(const platform::HiddenTextBox& replies)
    : replies_(replies), from_(replies.Length()) {}

QString ResultReader::next() {
    const QString& text = replies_.Text();
    if (from_ > text.size()) from_ = 0;
    for (qsizetype i = from_; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) continue;
        const QString word = ResultWord(QStringView(text).sliced(from_, i - from_).trimmed());
        from_ = i + 1;
        if (!word.isEmpty()) return word;
    }
    return QString();
}

QString HangUp(platform::MSComm& port, const platform::HiddenTextBox& replies, const QStringList& commands,
               double pauseMs) {
    if (!port.PortOpen()) return QStringLiteral("the port is not open");
    if (port.CDHolding()) {
        // The guard time counts from the last byte that left, not from the last one queued.
        (void)modCommand::WaitUntilSent(port, nullptr);
        platform::PumpForMs(platform::ScaledPauseMs(kGuardMs));
        ResultReader reader(replies);
        port.Output(QStringLiteral("+++"));
        const platform::Stopwatch watch;
        const double limitMs = platform::ScaledTimeoutMs(kGuardMs + kEscapeAnswerMs);
        // The guard time after it passes in silence too, however soon the "OK" comes.
        const double guardMs = platform::ScaledPauseMs(kGuardMs);
        bool escaped = false;
        while ((!escaped || watch.elapsedMs() < guardMs) && watch.elapsedMs() < limitMs && port.PortOpen()) {
            platform::PumpEvents(10);
            for (QString line = reader.next(); !line.isEmpty() && !escaped; line = reader.next())
                escaped = line == QLatin1String("OK");
        }
        if (!escaped) return QStringLiteral("the modem did not answer the escape (+++) with OK");
    }
    for (const QString& command : commands) {
        modCommand::SendCommand(command);
        platform::PumpForMs(platform::ScaledPauseMs(pauseMs));
    }
    const platform::Stopwatch watch;
    while (port.PortOpen() && port.CDHolding() && watch.elapsedMs() < platform::ScaledTimeoutMs(kCallEndMs))
        platform::PumpEvents(10);
    return QString();
}

}  // namespace modModem
