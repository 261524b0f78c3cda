#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "tests/sim/SimStage.h"

// A Hayes modem in front of another stage (the logger at the far end of the call).
//
// Command mode: lines of AT commands, echoed while echo is on (ATE0 turns it off); each
// line is answered "OK" (verbose) or "0" (ATV0). ATD (ATDT, ATDP) dials: after the dial
// delay the call is answered with "CONNECT 9600" and the carrier raised, or fails with
// its result ("NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER"). ATH, ATH0 and ATZ hang
// up. A call the far end drops is reported "NO CARRIER", as the carrier goes. As on a real modem a command
// starts at "AT": what comes before it on the line ("+++" sent in command mode) is dropped, and lines without
// "AT" are ignored.
//
// Data mode (a call stands): bytes pass to the far stage and its answers come back. The
// escape "+++" counts only with the guard time of silence before it and after it; the
// modem then answers "OK" in command mode with the call still up (ATO goes back online).
// The program closing its end (dropping DTR) hangs up too.
//
// Times are scaled by KOHAUL_TIME_SCALE. Everything the modem hears and does is kept in
// events(), each with the time it happened, so a test can check order and pauses.
namespace sim {

class ModemStage : public SimStage {
    Q_OBJECT
public:
    struct Settings {
        bool answers = true;                        // the dialled number answers
        QByteArray failResult = "NO CARRIER";       // the verbose result of a call not answered
        int dialDelayMs = 200;                      // from ATD to CONNECT or NO CARRIER
        int guardMs = 1000;                         // silence around "+++"
        bool carrierStuckAfterHangUp = false;       // a line that keeps DCD after the hang-up
        QByteArray connectResult = "CONNECT 9600";  // the verbose result of an answered call
    };
    struct Event {
        qint64 atMs;   // real milliseconds since the modem was made
        QString what;  // "command ATH", "escape", "connect 5551234", "no carrier", "hang up", ...
    };

    explicit ModemStage(SimStage* farEnd, QObject* parent = nullptr);
    ~ModemStage() override;

    void feed(const QByteArray& bytes) override;
    void setLineBaud(int) override {}
    void hostOpened() override;
    void hostClosed() override;
    bool carrier() const override { return carrier_; }

    Settings& settings() { return settings_; }
    bool callUp() const { return callUp_; }
    bool online() const { return callUp_ && !commandMode_; }
    const QList<Event>& events() const { return events_; }
    // The time of the first event whose text starts with the given text; -1 when none.
    qint64 timeOf(const QString& what) const;
    // The place of that event in events(); -1 when none.
    qsizetype indexOf(const QString& what) const;
    void clearEvents() { events_.clear(); }

Q_SIGNALS:
    // Each event as it is kept in events().
    void noted(qint64 atMs, const QString& what);

private:
    void commandByte(char c);
    void commandLine(const QByteArray& line);
    void dataBytes(const QByteArray& bytes);
    void escapeGuardPassed();
    void dial(const QString& number);
    void hangUp(const QString& why);
    void setCarrier(bool up);
    void result(const char* verbose, const char* numeric);
    void send(const QByteArray& bytes);
    void note(const QString& what);

    QPointer<SimStage> farEnd_;
    Settings settings_;
    QElapsedTimer clock_;
    QList<Event> events_;
    QByteArray line_;
    bool echo_ = true;
    bool verbose_ = true;
    bool callUp_ = false;
    bool commandMode_ = true;
    bool carrier_ = false;
    bool dialling_ = false;
    qint64 lastDataMs_ = -1;
    QByteArray escape_;  // "+" characters that may be an escape
    QTimer guardTimer_;
    QTimer dialTimer_;
    QString dialledNumber_;
};

}  // namespace sim
