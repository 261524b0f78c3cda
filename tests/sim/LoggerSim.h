#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>

#include "tests/sim/CommandTable.h"
#include "tests/sim/FlashState.h"
#include "tests/sim/JobStore.h"
#include "tests/sim/ProgramStore.h"
#include "tests/sim/Scenario.h"
#include "tests/sim/SimStage.h"

// The simulated logger: the command language of one logger as the scenario
// describes it, independent of the line it is reached over.
//
// Input is cut into lines at CR; LF is ignored and empty lines are skipped. Each DEL
// (127) is an attention character that draws the "<<" prompt at once, also while the
// logger is locked; it never becomes part of a line. Every other line goes through
// the command table. A line that no entry takes gets no answer (a real logger's
// reaction to a garbled line is nothing the programs rely on) and is kept in
// unknownCommands() so a test can see what it was sent.
//
// Answers are queued and sent from the event loop after the scenario's reply delay,
// in order; nothing is ever sent from inside feed().
namespace sim {

class ScheduleStore;

class LoggerSim : public SimStage {
    Q_OBJECT
public:
    static constexpr char kAttention = 127;
    static constexpr char kXoff = 0x13;

    // Starts the scenario's log file, if it names one (see setLogFile to learn whether
    // it could be written).
    explicit LoggerSim(Scenario scenario, QObject* parent = nullptr);
    ~LoggerSim() override;

    void feed(const QByteArray& bytes) override;
    void setLineBaud(int baud) override { lineBaud_ = baud; }
    // The program went away: an unload stream stops.
    void hostClosed() override;

    const Scenario& scenario() const { return scenario_; }
    CommandTable& commands() { return commands_; }

    // Password lock. A logger with a password starts locked.
    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

    // Queues an answer behind everything queued before, sent after the reply delay.
    void reply(const QByteArray& bytes);
    // Queues bytes to go out pauseMs (scaled) after now, or after what is queued.
    void replyAfter(const QByteArray& bytes, double pauseMs);
    bool hasPendingOutput() const { return !queue_.empty(); }

    // The jobs as they are now (job-based series).
    JobStore& jobStore() { return jobs_; }
    // The logged data, its settings and the unload stream.
    ScheduleStore& schedules() { return *schedules_; }
    // The last "/H" asked for replies as records, the last "/h" for text.
    bool recordReplies() const { return recordReplies_; }

    // Every byte received, in order, whether or not it was understood.
    QByteArray received() const { return received_; }
    // Every non-empty line received, without its line end.
    QList<QByteArray> commandsReceived() const { return commandsReceived_; }
    // The lines that no command took.
    QList<QByteArray> unknownCommands() const { return unknown_; }
    void clearReceived();
    // Copies every byte received to the file from now on (the file is emptied first);
    // an empty path stops the copy. False when the file cannot be written.
    bool setLogFile(const QString& path);

private:
    bool hearsLine() const;
    void takeLine(const QByteArray& line);
    void enqueue(const QByteArray& bytes, double pauseMs);
    void sendDue();
    void scheduleSend();

    struct Pending {
        QByteArray bytes;
        qint64 dueMs;
    };

    Scenario scenario_;
    CommandTable commands_;
    bool locked_ = false;
    JobStore jobs_;
    bool recordReplies_ = true;
    int lineBaud_ = 0;
    bool inAttentionRun_ = false;  // the last byte heard was an attention character
    QByteArray line_;
    QByteArray received_;
    QList<QByteArray> commandsReceived_;
    QList<QByteArray> unknown_;
    QFile log_;
    std::deque<Pending> queue_;
    QElapsedTimer clock_;
    QTimer sendTimer_;
    std::unique_ptr<ScheduleStore> schedules_;

    // ---- flash: the bootstrap loader, flash erase and download, job files, reset settings ----
public:
    FlashState& flash() { return flash_; }

private:
    FlashState flash_;
    // ---- program: the programs in memory and on the card, stored data ----
public:
    ProgramStore& programs() { return programs_; }

private:
    ProgramStore programs_{scenario_};
    // ---- control panel dialogues: garbage on a line, links that drop mid-transfer ----
public:
    // The logger's end drops the link once what is queued has left, and hears nothing more
    // (a TCP transport closes its connections, a pseudo-terminal hangs up).
    void dropLink();
    bool droppedLink() const { return dropped_; }

private:
    void answerWithGarbage(qsizetype received);
    QRandomGenerator garbage_{static_cast<quint32>(scenario_.garbageSeed)};
    bool dropped_ = false;
};

}  // namespace sim
