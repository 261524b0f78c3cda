#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <map>
#include <memory>
#include <utility>

#include "tests/sim/ScheduleData.h"
#include "tests/sim/UnloadStream.h"

// The logged data of a running logger: the schedules' records as the scenario gives
// them (growing as unloads complete), the settings a line may carry ("P25=38"), the
// switches that change how data is answered, the silence fault, and the unload stream.
namespace sim {

class LoggerSim;
struct CommandLine;

class ScheduleStore {
public:
    explicit ScheduleStore(LoggerSim& logger);
    ~ScheduleStore();

    // Sees every line before it is obeyed: takes its settings, follows the "/M" switch,
    // stops the stream on a "Q" line and starts the silence or drop fault when the line is
    // the one named.
    void noteLine(const CommandLine& cmd);
    // The silence fault has begun: nothing answers any more.
    bool silenced() const { return silenced_; }
    // The XOFF fault's line was just heard: true once, for the logger to send XOFF after
    // its answer.
    bool takeXoffDue() { return std::exchange(xoffDue_, false); }
    // "/M" (until "/m"): the older series answers an unload command with one line that
    // says whether the schedule holds data, instead of the data.
    bool summaryMode() const { return summary_; }

    const DataScenario& data() const { return data_; }
    // The schedule's records, or nullptr when the scenario gives it none. The pointer
    // stays valid for the logger's life.
    ScheduleRecords* find(const QString& job, char letter);
    qint64 totalRecords() const;
    // Older series: the data points held (per record its values and its time stamp).
    qint64 dataPoints() const;
    // The schedule letters of the logger's series.
    QByteArray letters() const;
    // "<A<1"Temp","degC",><2"Flow","l/s",>><B>...": per schedule its tag, then per
    // channel "<", a one-character id, the quoted name and unit each followed by ",",
    // and ">"; ">" closes the schedule.
    QByteArray programText() const;
    // A parameter as last set ("P31" defaults to the clock format with the date order).
    QByteArray parameter(int number) const;

    UnloadStream& stream() { return *stream_; }

private:
    LoggerSim& logger_;
    DataScenario data_;
    std::map<std::pair<QString, char>, ScheduleRecords> records_;
    QMap<int, QByteArray> parameters_;
    bool silenced_ = false;
    bool xoffDue_ = false;
    bool xoffSent_ = false;
    bool summary_ = false;
    std::unique_ptr<UnloadStream> stream_;

    // ---- faults of the line and the logger during a stream ----
public:
    // The late fault has begun: every answer comes the fault's time late.
    bool late() const { return late_; }

private:
    bool late_ = false;
};

}  // namespace sim
