// What the kill-at runs share: a logger's schedule as a series of records, the scenario line
// that makes it on logger-sim, the records the logger handed out, and a CSV row's time.

#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include "tests/sim/ScheduleStore.h"
#include "tests/unload_data/DataTestSupport.h"

namespace runseries {

// A logger's schedule (A unless said): the records of a job (or of the older series'
// logger) logged every `step` seconds from `start`.
struct Series {
    QString model;
    QString description;
    QString key;
    QString job;  // job-based: the job that runs first; empty for the older series
    QDateTime start;
    int step = 0;
    char letter = 'A';
};

// The scenario line of the series' schedule A: `records` records, `grow` more logged
// during each unload.
inline QString DataLine(const Series& series, int records, int grow) {
    return QStringLiteral("data.%1A = %2 from %3 every %4 grow %5\n")
        .arg(series.job.isEmpty() ? QString() : series.job + QLatin1Char('.'))
        .arg(records)
        .arg(series.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(series.step)
        .arg(grow);
}

// The logger's scenario from its text; `slow`: its unload stream leaves a few records at a
// time, so a transfer lasts long enough for something to happen in the middle of it.
inline sim::Scenario ParseScenario(QString text, bool slow) {
    if (slow) text += QStringLiteral("stream_chunk_records = 20\nstream_pause_ms = 400\n");
    QString error;
    const auto scenario = sim::Scenario::parse(text, &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(sim::Scenario());
}

// The command that runs kohaul with kill-at (the library at `library`) preloaded: the moment
// `at` (KILL_AT), the file it makes once the moment came (KILL_AT_MARK), and the further
// variables given.
inline QStringList KillAtWrapper(const QString& library, const QString& at, const QString& mark,
                                 const QStringList& more = {}) {
    QStringList wrapper{QStringLiteral("env"), QStringLiteral("LD_PRELOAD=") + library,
                        QStringLiteral("KILL_AT=") + at, QStringLiteral("KILL_AT_MARK=") + mark};
    // A build with AddressSanitizer wants its runtime first among the libraries; this one
    // comes before it.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        wrapper << QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
                       QStringLiteral(":verify_asan_link_order=0");
    return wrapper + more;
}

// Writes the file whole, as a user's or another program's file would be there.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
}

// The times of the records the logger has handed out of the series' schedule (all of them
// when its last unload was complete: those logged before that unload's growth); with
// `from`, only those from that record on.
inline QList<QDateTime> HandedOut(unloadtest::TcpLogger& logger, const Series& series, qint64 from = 0) {
    const sim::ScheduleRecords* records = logger.logger.schedules().find(series.job, series.letter);
    QList<QDateTime> times;
    for (qint64 k = from; records && k < records->size() - records->growBy; ++k)
        times << series.start.addSecs(k * series.step);
    return times;
}

// The time of a CSV row: its date ("yyyy/MM/dd" on the job-based series, "dd/MM/yyyy" on
// the older one) and time; invalid for a header or anything else.
inline QDateTime RowTime(const QString& row) {
    const QString stamp = row.section(QLatin1Char(','), 0, 1);
    for (const char* format : {"yyyy/MM/dd,HH:mm:ss", "dd/MM/yyyy,HH:mm:ss"}) {
        const QDateTime time = QDateTime::fromString(stamp, QLatin1String(format));
        if (time.isValid()) return time;
    }
    return {};
}

}  // namespace runseries
