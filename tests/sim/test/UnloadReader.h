#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <functional>
#include <optional>

#include "tests/sim/test/SimTestSupport.h"

// The program's reading of an unload stream, for the simulator's tests: lines end at CR
// (LF is dropped), the older series ends its data at an "&" anywhere (removed from the
// text) or at a line ending ",3::", the job-based series at a line holding ",ABCDEF01;";
// end lines are not data, nor is the job-based schedule line (type 4) that opens the
// stream. Plus the checks the program makes of a job-based record.
namespace simtest {

class UnloadReader {
public:
    enum class Series { JobBased, Older };
    explicit UnloadReader(Series series, bool keepLines = true) : series_(series), keep_(keepLines) {}

    void feed(QByteArrayView chunk);
    bool ended() const { return ended_; }
    // Data lines without their line end (kept only with keepLines).
    const QList<QByteArray>& lines() const { return lines_; }
    qint64 lineCount() const { return count_; }
    // The job-based schedule line, without its line end; empty when none came.
    const QByteArray& scheduleLine() const { return scheduleLine_; }
    // Called for every data line, kept or not.
    std::function<void(QByteArrayView line)> onLine;

private:
    Series series_;
    bool keep_;
    bool ended_ = false;
    QByteArray line_;
    QByteArray scheduleLine_;
    QList<QByteArray> lines_;
    qint64 count_ = 0;
};

// Sends the command as a line and reads the stream until its end, or until timeoutMs
// passes. False when the end did not come.
bool Collect(Link& link, const QByteArray& command, UnloadReader& reader, int timeoutMs = 5000);

// The four characters before the last five, read as a number, equal the length minus 9,
// and neither is 0.
bool LengthFieldMatches(QByteArrayView line);
// Fields 4 to 6 of a job-based record, "yyyy/mm/dd,hh:mm:ss,0.ffffff".
QByteArray JobRecordTime(QByteArrayView line);
// The CSV form the program makes of a job-based record: date, time, fraction, values.
QByteArray JobRecordAsCsv(QByteArrayView line);
// The record counts of a job in the job directory as the program reads them: after the
// job name, in the first line only, field 5 of each "<L,...>" entry.
QMap<char, QByteArray> JobDirectoryCounts(const QByteArray& reply, const QByteArray& job);
// The channel list of schedule letter L in a program text, as the CSV header takes it:
// "name1 (unit1),name2 (unit2),".
QByteArray ChannelList(const QByteArray& programText, char letter);

}  // namespace simtest
