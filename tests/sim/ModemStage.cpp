/*
 * Simulates a Hayes modem placed between the program and a far stage. Bytes arriving in command
 * mode are built into AT lines and parsed, while bytes arriving online go to the far stage after
 * being screened for the "+++" escape. The dial and guard timers drive connecting and escaping,
 * and hangUp resets the call. Every step is recorded in events_. Output is always posted to the
 * event loop rather than emitted during feed.
 */
#include "tests/sim/ModemStage.h"

#include <QMetaObject>
#include <cmath>

#include "platform/Clock.h"

namespace sim {
namespace {
// The pause is scaled and rounded up to whole milliseconds.
int Scaled(int ms) {
    return static_cast<int>(std::ceil(platform::ScaledPauseMs(ms)));
}

// The code of a verbose result (ATV0).
const char* NumericResult(const QByteArray& verbose) {
    if (verbose == "BUSY") return "7";
    if (verbose == "NO DIALTONE") return "6";
    if (verbose == "NO ANSWER") return "8";
    if (verbose == "ERROR") return "4";
    // Any other text, including "NO CARRIER", gives "3".
    return "3";
}
}  // namespace

ModemStage::ModemStage(SimStage* farEnd, QObject* parent) : SimStage(parent), farEnd_(farEnd) {
    clock_.start();
    guardTimer_.setSingleShot(true);
    guardTimer_.setTimerType(Qt::PreciseTimer);
    connect(&guardTimer_, &QTimer::timeout, this, &ModemStage::escapeGuardPassed);
    dialTimer_.setSingleShot(true);
    connect(&dialTimer_, &QTimer::timeout, this, [this] {
        dialling_ = false;
        // An unanswered call reports failResult and leaves the carrier down.
        if (!settings_.answers) {
            note(QStringLiteral("no carrier ") + QString::fromLatin1(settings_.failResult));
            result(settings_.failResult.constData(), NumericResult(settings_.failResult));
            return;
        }
        callUp_ = true;
        commandMode_ = false;
        // The guard time before an escape counts from the moment of connecting.
        lastDataMs_ = clock_.elapsed();
        note(QStringLiteral("connect ") + dialledNumber_);
        result(settings_.connectResult.constData(), "1");
        setCarrier(true);
        if (farEnd_) farEnd_->hostOpened();
    });
    if (farEnd) {
        connect(farEnd, &SimStage::output, this, [this](const QByteArray& bytes) {
            // The far end is heard only while the call is online.
            if (online()) send(bytes);
        });
        // A far end that drops the line ends the call; flow control passes through.
        connect(farEnd, &SimStage::linkDropped, this, [this] { hangUp(QStringLiteral("line dropped")); });
        // The modem's backlog state is passed on to the far end.
        connect(this, &SimStage::backlogChanged, farEnd, [this](bool up) {
            if (farEnd_) farEnd_->setBacklog(this, up);
        });
    }
}

ModemStage::~ModemStage() = default;

qint64 ModemStage::timeOf(const QString& what) const {
    const qsizetype i = indexOf(what);
    return i < 0 ? -1 : events_[i].atMs;
}

qsizetype ModemStage::indexOf(const QString& what) const {
    for (qsizetype i = 0; i < events_.size(); ++i)
        if (events_[i].what.startsWith(what)) return i;
    return -1;
}

void ModemStage::note(const QString& what) {
    events_.append({clock_.elapsed(), what});
    Q_EMIT noted(events_.constLast().atMs, what);
}

void ModemStage::feed(const QByteArray& bytes) {
    if (online()) {
        dataBytes(bytes);
        return;
    }
    for (const char c : bytes)
        commandByte(c);
}

void ModemStage::commandByte(char c) {
    if (echo_) send(QByteArray(1, c));
    if (c == '\r') {
        const QByteArray line = line_.trimmed();
        line_.clear();
        // The line is trimmed first, and empty lines are ignored.
        if (!line.isEmpty()) commandLine(line);
    } else if (c != '\n') {
        line_ += c;
    }
}

void ModemStage::commandLine(const QByteArray& heard) {
    // The search for "AT" ignores case; "+++ATH" becomes "ATH".
    const qsizetype at = heard.toUpper().indexOf("AT");
    if (at < 0) return;
    const QByteArray line = heard.mid(at);
    const QByteArray upper = line.toUpper();
    note(QStringLiteral("command ") + QString::fromLatin1(line));
    // While dialling, a command is recorded but gets no answer.
    if (dialling_) return;
    // The commands after "AT": a letter (or "&" and a letter) and its digits; D takes the
    // rest of the line as the number.
    QByteArray rest = upper.mid(2);
    // "ATE0V1" turns echo off and verbose on, then answers OK. Unknown letters and their digits
    // pass without effect.
    while (!rest.isEmpty()) {
        QByteArray name(1, rest.at(0));
        rest.remove(0, 1);
        if (name == "&" && !rest.isEmpty()) {
            name += rest.at(0);
            rest.remove(0, 1);
        }
        if (name == "D") {
            QByteArray number = rest;
            // "DT5551234" dials "5551234".
            if (number.startsWith('T') || number.startsWith('P')) number.remove(0, 1);
            dial(QString::fromLatin1(number.trimmed()));
            return;
        }
        int value = 0;
        while (!rest.isEmpty() && std::isdigit(static_cast<unsigned char>(rest.at(0)))) {
            value = value * 10 + (rest.at(0) - '0');
            rest.remove(0, 1);
        }
        if (name == "E") echo_ = value != 0;
        if (name == "V") verbose_ = value != 0;
        // "ATH" without digits reads as value 0 and hangs up.
        if (name == "H" && value == 0) hangUp(QStringLiteral("hang up"));
        if (name == "Z") {
            hangUp(QStringLiteral("hang up"));
            echo_ = true;
            verbose_ = true;
        }
        if (name == "O" && callUp_) {
            commandMode_ = false;
            lastDataMs_ = clock_.elapsed();
            result("CONNECT 9600", "1");
            // Returning here keeps the "OK" below from following the connect result.
            return;
        }
    }
    result("OK", "0");
}

void ModemStage::dataBytes(const QByteArray& bytes) {
    const qint64 now = clock_.elapsed();
    QByteArray pass;
    for (const char c : bytes) {
        // now is taken once for the whole chunk, so a "+++x" arriving together passes on as four
        // data bytes.
        const bool quietBefore = lastDataMs_ < 0 || now - lastDataMs_ >= Scaled(settings_.guardMs);
        // Only the first "+" needs the quiet before it; a fourth "+" sends all four on as data.
        if (c == '+' && escape_.size() < 3 && (!escape_.isEmpty() || quietBefore)) {
            escape_ += c;
        } else {
            // Not an escape after all: the "+" characters were data.
            pass += escape_ + QByteArray(1, c);
            escape_.clear();
            guardTimer_.stop();
        }
        lastDataMs_ = now;
    }
    // The timer runs only after the third "+", and any later byte stops it.
    if (escape_.size() == 3) guardTimer_.start(Scaled(settings_.guardMs));
    if (!pass.isEmpty() && farEnd_) {
        // For a LoggerSim far end, a line baud of zero makes it hear bytes at any rate.
        farEnd_->setLineBaud(0);
        farEnd_->feed(pass);
    }
}

void ModemStage::escapeGuardPassed() {
    // The escape counts only if no byte has arrived since the third "+".
    if (escape_.size() != 3 || !online()) return;
    escape_.clear();
    commandMode_ = true;
    note(QStringLiteral("escape"));
    result("OK", "0");
}

void ModemStage::dial(const QString& number) {
    // Dialling while a call stands answers ERROR.
    if (callUp_) {
        result("ERROR", "4");
        return;
    }
    note(QStringLiteral("dial ") + number);
    dialling_ = true;
    dialledNumber_ = number;
    dialTimer_.start(Scaled(settings_.dialDelayMs));
}

void ModemStage::hangUp(const QString& why) {
    dialTimer_.stop();
    dialling_ = false;
    guardTimer_.stop();
    escape_.clear();
    const bool wasUp = callUp_;
    callUp_ = false;
    commandMode_ = true;
    // Without a call nothing is recorded and the far end is not told.
    if (!wasUp) return;
    note(why);
    if (!settings_.carrierStuckAfterHangUp) setCarrier(false);
    // The far end went: the modem says so, in command mode again.
    if (why == QLatin1String("line dropped")) result("NO CARRIER", "3");
    if (farEnd_) farEnd_->hostClosed();
}

void ModemStage::hostOpened() {
    note(QStringLiteral("port opened"));
}

void ModemStage::hostClosed() {
    note(QStringLiteral("port closed"));
    // Closing the port drops DTR, which hangs up the call and discards any partly typed command.
    hangUp(QStringLiteral("hang up on DTR"));
    line_.clear();
}

void ModemStage::setCarrier(bool up) {
    // Only real changes are recorded and signalled.
    if (carrier_ == up) return;
    carrier_ = up;
    note(up ? QStringLiteral("carrier up") : QStringLiteral("carrier down"));
    Q_EMIT carrierChanged(up);
}

void ModemStage::result(const char* verbose, const char* numeric) {
    // Verbose mode wraps the text in CR LF ("\r\nOK\r\n"), and numeric mode sends the code and a
    // CR ("0\r").
    if (verbose_)
        send(QByteArray("\r\n") + verbose + "\r\n");
    else
        send(QByteArray(numeric) + "\r");
}

void ModemStage::send(const QByteArray& bytes) {
    // Output leaves from the event loop, never inside feed().
    QPointer<ModemStage> self = this;
    QMetaObject::invokeMethod(
        this,
        [self, bytes] {
            if (self) Q_EMIT self->output(bytes);
        },
        Qt::QueuedConnection);
}

}  // namespace sim
