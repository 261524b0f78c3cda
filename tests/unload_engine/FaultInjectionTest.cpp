// Faults of the logger and its line, end to end: the kohaul executable unloads a
// simulated logger whose stream breaks, then unloads it again with the fault gone.
// Whatever the fault, the run ends within its time-outs with a clear message, the CSV
// file holds every whole record that came before the fault byte for byte, and the next
// unload brings exactly the records still missing: none twice, none skipped.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;

// Forty records of schedule A at fixed times, in each series.
const QByteArray kJobLogger =
    "model = VX422\n"
    "jobs = RIVER\n"
    "current_job = RIVER\n"
    "channels.A = Temp:degC\n"
    "data.RIVER.A = 40 from 2026-01-05 00:00:00 every 60\n";
const QByteArray kOlderLogger =
    "model = VX722\n"
    "ident = :526,5\n"
    "channels.A = Temp:degC\n"
    "data.A = 40 from 2026-01-04 00:00:00 every 300\n";
constexpr qsizetype kRecords = 40;

// The job-based series over TCP, the older series over a serial line (a pseudo-terminal).
enum class Series { Job, Older };
const char* SeriesName(Series s) {
    return s == Series::Job ? "job-based over TCP" : "older series on a serial line";
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Schedule A unloaded to CSV from the last unload on.
Record NewDataToCsv(Record record, int schedules) {
    QList<int> first(12, 0);
    for (int i = 0; i < schedules; ++i)
        first[i] = 1;
    return record.row(8, first).row(20, first).row(32, first);
}

// Peak memory of a running process in kB (0 once it has gone).
qint64 PeakKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

using Rows = std::vector<std::string>;

Rows Prefix(const Rows& rows, qsizetype n) {
    return Rows(rows.begin(), rows.begin() + std::min<qsizetype>(n, static_cast<qsizetype>(rows.size())));
}

// The rows that are records of the sound unload, in the order found; what else a file
// holds is left out.
Rows RecordsOf(const Rows& rows, const Rows& sound) {
    const std::set<std::string> known(sound.begin(), sound.end());
    Rows records;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(records),
                 [&known](const std::string& row) { return known.count(row) > 0; });
    return records;
}

// The address sanitizer holds freed memory back, so a peak says nothing of what is kept.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
#else
constexpr bool kMemoryMeasured = true;
#endif

// What a run may take beyond a sound one: a few chunks as the socket hands them over, in
// bytes and as text. A line of 64 MB held whole would take twice that alone.
constexpr qint64 kPeakMarginKb = 64 * 1024;

class FaultInjection : public ::testing::Test {
protected:
    // The logger with the fault's lines added, on its own link, and the settings naming it.
    std::unique_ptr<LoggerSimProcess> start(Series s, const QByteArray& fault, const QString& description,
                                            int schedules = 1) {
        const bool older = s == Series::Older;
        auto logger =
            std::make_unique<LoggerSimProcess>(home.root(), QStringLiteral("logger%1").arg(++loggers_),
                                               (older ? kOlderLogger : kJobLogger) + fault, older);
        EXPECT_TRUE(logger->started());
        const Record record = older ? SerialRecord(3, QStringLiteral("VX722"), description)
                                    : TcpRecord(QStringLiteral("127.0.0.1:") + logger->endpoint(),
                                                QStringLiteral("VX422"), description);
        if (older)
            home.writeFile(QStringLiteral("comports.ini"), "COM3=" + logger->endpoint().toUtf8() + "\r\n");
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(BaseOptions() + QStringList{QStringLiteral("RunKoHaulOnStartup=True"),
                                                              QStringLiteral("ExitAfterUnload=True")}));
        home.writeFile(QStringLiteral("found.ini"), FoundIni({NewDataToCsv(record, schedules)}));
        return logger;
    }

    // Runs kohaul to its end within the bound, sampling its peak memory; false when it
    // did not end.
    bool run(double boundMs = 60000) {
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        peakKb_ = 0;
        if (!program_.start({}, kohaul.startFolder())) return false;
        const qint64 pid = program_.processId();
        QTimer sample;
        sample.callOnTimeout([&] { peakKb_ = std::max(peakKb_, PeakKb(pid)); });
        sample.start(20);
        return program_.finish(boundMs);
    }

    // Every line of the schedule's CSV files, oldest file first, with its CR LF, but for
    // the header each new file begins with.
    Rows rows(const QString& description, char schedule = 'A') const {
        const QString folder = home.file(QStringLiteral("UnloadAll/") + description + QLatin1Char('/'));
        Rows lines;
        const QString files = QStringLiteral("*%1.csv").arg(QLatin1Char(schedule));
        for (const QString& name : QDir(folder).entryList({files}, QDir::Files, QDir::Name)) {
            const QByteArray bytes = FileBytes(folder + name);
            for (qsizetype from = 0; from < bytes.size();) {
                const qsizetype end = bytes.indexOf("\r\n", from);
                const qsizetype next = end < 0 ? bytes.size() : end + 2;
                const QByteArray line = bytes.mid(from, next - from);
                if (!line.startsWith("Date,Time,")) lines.push_back(line.toStdString());
                from = next;
            }
        }
        return lines;
    }

    // The rows of a sound unload of the series' logger, in a folder of their own.
    Rows reference(Series s) {
        const QString description =
            QStringLiteral("Sound ") + QLatin1String(s == Series::Job ? "Job" : "Older");
        // The older series answers over a pseudo-terminal at the simulated line's rate: on a
        // machine whose every core is busy its replies need longer waits (no fault here).
        const double scale = program_.timeScale();
        if (s == Series::Older) program_.setTimeScale(std::max(scale, 0.1));
        auto logger = start(s, {}, description);
        EXPECT_TRUE(run()) << program_.errors().toStdString();
        program_.setTimeScale(scale);
        referencePeakKb_ = std::max(referencePeakKb_, peakKb_);
        const Rows sound = rows(description);
        EXPECT_EQ(static_cast<qsizetype>(sound.size()), kRecords) << log();
        return sound;
    }

    std::string log() const { return LogMessages(home).join(QLatin1Char('\n')).toStdString(); }
    bool logged(const QString& message) const { return LogMessages(home).contains(message); }

    testenv::TempHome home;
    Kohaul kohaul{home};
    testenv::ProgramRun program_{testenv::ProgramPath(QStringLiteral("kohaul")), home};
    qint64 peakKb_ = 0;
    qint64 referencePeakKb_ = 0;
    int loggers_ = 0;
};

// The stream breaks off or goes wrong: whatever whole records came before the fault are
// kept as the logger sent them, the log says what happened, and the next unload, with
// the fault gone, brings exactly the records still missing.
TEST_F(FaultInjection, WhatCameBeforeTheFaultIsKeptAndTheNextUnloadFetchesTheRest) {
    struct Case {
        const char* name;
        Series series;
        QByteArray fault;
        qsizetype keptFrom, keptTo;  // whole records kept by the run with the fault
        const char* message;         // a line of the log ("%1" the logger), or none
    };
    const char* const incomplete12 = "%1 : Schedule A Incomplete : 12 records received and kept";
    const char* const incomplete0 = "%1 : Schedule A Incomplete : 0 records received and kept";
    const char* const dropped =
        "%1 : Schedule A : a Line of more than 1048576 Characters without a Line End was not Saved";
    const char* const noRecord = "%1 : Schedule A : the Line \"";
    const Case cases[] = {
        {"link dropped mid-record", Series::Job, "fault_drop_mid_record = 12\n", 12, 12, incomplete12},
        {"link dropped mid-record", Series::Older, "fault_drop_mid_record = 12\n", 12, 12, incomplete12},
        {"a line of 10 MB without CR", Series::Job, "fault_long_line = 12 10000000\n", 12, 12, dropped},
        {"a line of 10 MB without CR", Series::Older, "fault_long_line = 12 10000000\n", 12, 12, dropped},
        {"a line without CR that never ends", Series::Job, "fault_long_line = 12 1000000000000\n", 12, 12,
         dropped},
        {"a line without CR that never ends", Series::Older, "fault_long_line = 12 1000000000000\n", 12, 12,
         dropped},
        // Random bytes are no record: the stream counts as cut at them, whatever follows (an
        // "&" among them, the older series' end mark, too).
        {"random bytes in place of records", Series::Job, "fault_garbage = 0 4000 only\n", 0, 0, incomplete0},
        {"random bytes in place of records", Series::Older, "fault_garbage = 0 4000 only\n", 0, 0, noRecord},
        {"random bytes amid the stream", Series::Job, "fault_garbage = 12 4000\n", 12, 12, incomplete12},
        // The older series' record before them may be one they cut short: it comes again.
        {"random bytes amid the stream", Series::Older, "fault_garbage = 12 4000\n", 11, 11, noRecord},
        {"the stream comes after the time-out", Series::Job, "fault_late_from = U 60000\n", 0, 0,
         incomplete0},
        // The older series' unload set-up follows the data details ("UA").
        {"answers after the time-out from the data details on", Series::Older, "fault_late_from = U 60000\n",
         0, 0, "Connection Failed"},
        {"answers after the time-out from the first", Series::Job, "fault_late_from = Q 60000\n", 0, 0,
         "No Reply from %1 at "},
        {"answers after the time-out from the first", Series::Older, "fault_late_from = Q 60000\n", 0, 0,
         "No Reply from %1 on Com 3"},
    };
    const Rows sound[] = {reference(Series::Job), reference(Series::Older)};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + SeriesName(c.series));
        const QString description = QStringLiteral("Site %1").arg(++n);
        const Rows& expected = sound[c.series == Series::Job ? 0 : 1];
        {
            auto faulty = start(c.series, c.fault, description);
            ASSERT_TRUE(run()) << "no hang; " << program_.errors().toStdString();
            const Rows got = rows(description);
            const Rows records = RecordsOf(got, expected);
            EXPECT_EQ(records, Prefix(expected, static_cast<qsizetype>(records.size()))) << log();
            EXPECT_GE(static_cast<qsizetype>(records.size()), c.keptFrom);
            EXPECT_LE(static_cast<qsizetype>(records.size()), c.keptTo);
            EXPECT_EQ(got, records) << "no line but whole records";
            if (c.message) {
                QString message = QString::fromLatin1(c.message);
                if (message.contains(QLatin1String("%1"))) message = message.arg(description);
                EXPECT_FALSE(LogMessages(home).filter(message).isEmpty()) << message.toStdString() << "\n"
                                                                          << log();
            }
        }
        auto mended = start(c.series, {}, description);
        ASSERT_TRUE(run()) << program_.errors().toStdString();
        EXPECT_EQ(RecordsOf(rows(description), expected), expected) << "none lost, none twice\n" << log();
    }
}

// A stream that never ends: records keep coming past every time-out. The run stops it
// within its time-outs, with flat memory, and keeps every record that came; the next unload, from a logger
// that has logged more since, brings exactly the records after the last one kept.
TEST_F(FaultInjection, AStreamThatNeverEndsIsStoppedAndWhatCameIsKept) {
    for (const Series s : {Series::Job, Series::Older}) {
        SCOPED_TRACE(SeriesName(s));
        // The older series answers over a pseudo-terminal at the simulated line's rate: its
        // connection's replies must fit the scaled waits on a machine whose every core is busy
        // (no fault here depends on the time-outs).
        program_.setTimeScale(s == Series::Older ? std::max(platform::TimeScale(), 0.1)
                                                 : platform::TimeScale());
        const Rows sound = reference(s);
        const QString description =
            QStringLiteral("Endless ") + QLatin1String(s == Series::Job ? "Job" : "Older");
        qsizetype kept = 0;
        {
            auto endless = start(s, "fault_endless = on\n", description);
            ASSERT_TRUE(run()) << "no hang; " << program_.errors().toStdString();
            const Rows got = rows(description);
            kept = static_cast<qsizetype>(got.size());
            ASSERT_GT(kept, kRecords) << log();
            EXPECT_EQ(Prefix(got, kRecords), sound);
            EXPECT_EQ(static_cast<qsizetype>(std::set<std::string>(got.begin(), got.end()).size()), kept)
                << "no record twice";
            if (kMemoryMeasured) {
                EXPECT_LT(peakKb_ - referencePeakKb_, kPeakMarginKb) << "peak " << peakKb_ << " kB";
            }
            EXPECT_TRUE(logged(description + QStringLiteral(" : Schedule A Incomplete : ") +
                               QString::number(kept) + QStringLiteral(" records received and kept")))
                << log();
        }
        const QByteArray more = QByteArray::number(kept + 25);
        auto fixed =
            start(s,
                  s == Series::Job ? "data.RIVER.A = " + more + " from 2026-01-05 00:00:00 every 60\n"
                                   : "data.A = " + more + " from 2026-01-04 00:00:00 every 300\n",
                  description);
        const Rows before = rows(description);
        ASSERT_TRUE(run()) << program_.errors().toStdString();
        const Rows after = rows(description);
        EXPECT_EQ(static_cast<qsizetype>(after.size()), kept + 25) << log();
        EXPECT_EQ(Prefix(after, kept), before);
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()).size(), after.size())
            << "no record twice";
    }
}

// A stream that never ends is stopped before the next schedule's unload, so none of it
// reaches that schedule's file: schedule B holds its own records and nothing else.
TEST_F(FaultInjection, AStreamThatNeverEndsReachesNoOtherSchedule) {
    for (const Series s : {Series::Job, Series::Older}) {
        SCOPED_TRACE(SeriesName(s));
        const QByteArray b =
            s == Series::Job ? "channels.B = Level:m\ndata.RIVER.B = 10 from 2026-01-06 00:00:00 every 600\n"
                             : "channels.B = Level:m\ndata.B = 10 from 2026-01-06 00:00:00 every 600\n";
        const QString name = QLatin1String(s == Series::Job ? "Job" : "Older");
        Rows sound;
        {
            auto logger = start(s, b, QStringLiteral("Sound Two ") + name, 2);
            ASSERT_TRUE(run()) << program_.errors().toStdString();
            sound = rows(QStringLiteral("Sound Two ") + name, 'B');
            ASSERT_EQ(sound.size(), 10u) << log();
        }
        const QString description = QStringLiteral("Two ") + name;
        auto logger = start(s, b + "fault_endless = once\n", description, 2);
        ASSERT_TRUE(run()) << "no hang; " << program_.errors().toStdString();
        EXPECT_TRUE(
            logged(description +
                   QStringLiteral(" : Schedule A : More Data came than the veloMiner Announced : it was "
                                  "told to Stop")))
            << log();
        EXPECT_EQ(rows(description, 'B'), sound) << log();
    }
}

// Memory stays flat however much comes: a line of 64 MB without CR costs the program no
// more than a bounded buffer (as the stream that never ends does, above).
TEST_F(FaultInjection, ALineWithoutEndKeepsMemoryFlat) {
    if (!kMemoryMeasured) GTEST_SKIP() << "the address sanitizer keeps freed memory back for a while";
    const Rows sound = reference(Series::Job);
    auto logger = start(Series::Job, "fault_long_line = 12 64000000\n", QStringLiteral("Long"));
    ASSERT_TRUE(run()) << "no hang; " << program_.errors().toStdString();
    EXPECT_EQ(rows(QStringLiteral("Long")), Prefix(sound, 12));
    ASSERT_GT(referencePeakKb_, 0);
    EXPECT_LT(peakKb_ - referencePeakKb_, kPeakMarginKb) << "peak " << peakKb_ << " kB";
}

}  // namespace
