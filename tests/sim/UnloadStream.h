#pragma once

#include <QByteArray>
#include <QTimer>
#include <functional>

#include "tests/sim/ScheduleData.h"

// One unload stream at a time: a head, the selected records and the end mark, made a
// chunk at a time while the stream runs, never as a whole. The first chunk leaves after
// the logger's reply delay; each further one once the earlier output has left the
// logger and no transport is backed up (see SimStage::setBacklog), after the scenario's
// pause. A million records thus stream with flat memory, as fast as the line takes them.
//
// The data faults of the scenario act here: a stream cut after N records (nothing more
// comes, the logger stays), a link dropped after N records (the logger signals
// linkDropped once the records before have left), records with a wrong length field;
// and the faults of the line: a link dropped inside a record, a stream without end, a
// line without end, random bytes, noise inside a record.
namespace sim {

class LoggerSim;

class UnloadStream {
public:
    struct Plan {
        QByteArray head;  // before the records, such as "No Data Found" and CR LF
        qint64 records = 0;
        // Appends record k of the stream (0-based) with its CR LF; badLength asks for a
        // wrong length field.
        std::function<void(QByteArray& out, qint64 k, bool badLength)> line;
        // Appends the end mark after `sent` records.
        std::function<void(QByteArray& out, qint64 sent)> tail;
        // Runs when the end mark has been handed out (a stream that was stopped, cut or
        // dropped never completes).
        std::function<void()> completed;
        bool lengthFaults = false;  // fault_bad_length applies (job-based records)
    };

    UnloadStream(LoggerSim& logger, const DataScenario& data);

    // Replaces any stream that runs.
    void start(Plan plan);
    // A "Q" line or the program going away.
    void stop();
    bool running() const { return state_ == State::Streaming; }
    // Records handed out by the current or last stream.
    qint64 sent() const { return next_; }

private:
    enum class State { Idle, Streaming, Dropping, LongLine };
    void step();
    // The bytes a fault puts in at the record the stream has reached; true when the
    // stream ends there.
    bool lineFaults(QByteArray& chunk);
    void sendLongLine();
    void send(const QByteArray& chunk);

    LoggerSim& logger_;
    const DataScenario& data_;
    Plan plan_;
    State state_ = State::Idle;
    qint64 next_ = 0;
    bool first_ = true;
    bool cutUsed_ = false;
    bool dropUsed_ = false;
    QTimer timer_;

    // ---- faults of the line and the logger during a stream ----
    bool midDropUsed_ = false;
    bool endless_ = false;  // this stream never ends
    bool endlessUsed_ = false;
    bool garbageSent_ = false;  // in this stream
    qint64 longLeft_ = 0;       // bytes of the endless line still to go
};

}  // namespace sim
