// The last-unload files: the time just after the last record written, stored per model
// and schedule letter, read back before the next unload command.

#include <QDir>
#include <QFile>

#include "platform/OutputFile.h"
#include "tests/sim/RecordFormat.h"
#include "tests/unload_convert/ConvertFixture.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace converttest;
namespace vms = modVeloMinerSettings;
namespace run = modRunState;
namespace sf = modScheduleFiles;

// Calls SaveUlastTime, SaveUlastTimeVX722, ReadUlastTime and ReadUlastTimeVX722 on the frmSmart
// instance directly. Before a save, Written sets the transfer state that those calls expect the
// receive path to have left, so no real transfer is run.
class LastUnload : public ConvertTest {
protected:
    // The window is a single shared instance, so fields set on it here, such as DateOrder and
    // JobName, stay set from one case of a loop to the next unless a case sets them again.
    frmSmart& window() { return frmSmart::instance(); }
    // The receive path wrote these lines of schedule A to the data file in this transfer.
    static void Written(const QStringList& lines) {
        // StartTransfer comes first, so the counters and newest time set below are the ones this
        // transfer uses; the sound-time test relies on this when it calls Written twice.
        modReceive::StartTransfer();
        // Each line counts as both one record and one line, so an empty list gives zero records;
        // with zero records the no-data test expects nothing to be stored.
        modReceive::RecordsWritten = lines.size();
        modReceive::LinesWritten = lines.size();
        for (const QString& line : lines) {
            // Times are read for logger 1, schedule index 0 (letter A); a line without a readable
            // time, such as "Invalid time", gives no value and is passed over.
            const auto time = frmSmart::RecordTimeOf(line, 1, 0);
            // With >= a later line that has the same time replaces an earlier one, so LatestRecord
            // is the last line that holds the newest time, not simply the last line written.
            if (time && (!modReceive::LatestTime || *time >= *modReceive::LatestTime)) {
                modReceive::LatestTime = time;
                modReceive::LatestRecord = line;
            }
        }
    }
    // A job record for schedule A with a single value "1"; the sound-time test edits its ",1;A"
    // text to make a record whose time must not be taken.
    static QString Record(const QString& time) { return JobRecord(time, u'A', {QStringLiteral("1")}); }
    // A job-based replay schedule: its time is stored as soon as it is known.
    void JobLogger() {
        Logger(QStringLiteral("VX422"));
        // With CsvOutput cleared for logger 1 schedule A, SaveUlastTime writes the ini file at
        // once. With the value Logger sets, as in the CSV test, nothing is written until
        // ConvertToCsv succeeds.
        vms::CsvOutput[1][0] = 0;
    }
};

// The stored time is one microsecond past the newest record, and the carry runs through seconds,
// minutes, hours, days, months and years. The cases cover 2008 (a leap year), 2009, and 2100
// (divisible by 100 but not by 400, so February has 28 days).
TEST_F(LastUnload, AJobBasedTimeMovesOnByOneMicrosecondWithEveryCarry) {
    JobLogger();
    // Each pair is the newest record's time and the time expected in the file; for example,
    // 12:00:59,0.999999 becomes 12:01:00,0.000000.
    const QStringList cases[] = {
        {QStringLiteral("2008/05/05,12:00:00,0.123456"), QStringLiteral("2008/05/05,12:00:00,0.123457")},
        {QStringLiteral("2008/05/05,12:00:00,0.100000"), QStringLiteral("2008/05/05,12:00:00,0.100001")},
        {QStringLiteral("2008/05/05,12:00:59,0.999999"), QStringLiteral("2008/05/05,12:01:00,0.000000")},
        {QStringLiteral("2008/05/05,12:59:59,0.999999"), QStringLiteral("2008/05/05,13:00:00,0.000000")},
        {QStringLiteral("2008/02/28,23:59:59,0.999999"), QStringLiteral("2008/02/29,00:00:00,0.000000")},
        {QStringLiteral("2009/02/28,23:59:59,0.999999"), QStringLiteral("2009/03/01,00:00:00,0.000000")},
        {QStringLiteral("2100/02/28,23:59:59,0.999999"), QStringLiteral("2100/03/01,00:00:00,0.000000")},
        {QStringLiteral("2008/04/30,23:59:59,0.999999"), QStringLiteral("2008/05/01,00:00:00,0.000000")},
        {QStringLiteral("2008/12/31,23:59:59,0.999999"), QStringLiteral("2009/01/01,00:00:00,0.000000")},
    };
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c[0].toStdString());
        // Every no-data flag is set to true first, so the checks below show that SaveUlastTime
        // clears the overall flag and only schedule 0's flag, leaving schedule 1's flag true.
        run::NoDataFound = true;
        run::ScheduleNoData.fill(true);
        // The first record has an earlier date, so the newest one, c[0], decides the stored time
        // whatever the order of the lines.
        Written({Record(QStringLiteral("2008/01/01,00:00:00,0.000000")), Record(c[0])});
        // The returned string is the same text that goes into VX422A.ini.
        EXPECT_EQ(window().SaveUlastTime(1, 0), c[1]);
        EXPECT_EQ(read(path(QStringLiteral("VX422A.ini"))), CrLf({c[1]}));
        EXPECT_FALSE(run::NoDataFound);
        EXPECT_FALSE(run::ScheduleNoData[0]);
        EXPECT_TRUE(run::ScheduleNoData[1]);
        // The logger takes the time back in its unload command.
        EXPECT_TRUE(sim::ParseJobTime(c[1].toLatin1()).has_value());
        // The log gets the model, the schedule letter and the new time as a single CRLF-ended
        // entry.
        EXPECT_TRUE(log().contains(QStringLiteral(": VX422,A,") + c[1] + QStringLiteral("\r\n")));
    }
}

TEST_F(LastUnload, OneRecordIsDataAndMovesTheTime) {
    JobLogger();
    // A single record is enough to count as data; its time plus one microsecond is stored.
    Written({Record(QStringLiteral("2026/01/05,00:00:00,0.000000"))});
    window().SaveUlastTime(1, 0);
    EXPECT_FALSE(run::NoDataFound);
    EXPECT_EQ(read(path(QStringLiteral("VX422A.ini"))),
              CrLf({QStringLiteral("2026/01/05,00:00:00,0.000001")}));
}

TEST_F(LastUnload, WithoutRecordsNothingIsStoredAndNoDataCame) {
    JobLogger();
    // A time stored by an earlier unload must survive a transfer that brought nothing.
    write(path(QStringLiteral("VX422A.ini")), {QStringLiteral("2026/01/05,00:00:00,0.000001")});
    Written({});
    // With no records, the call returns an empty string, sets both no-data flags and leaves the
    // file as it was.
    EXPECT_EQ(window().SaveUlastTime(1, 0), QString());
    EXPECT_TRUE(run::NoDataFound);
    EXPECT_TRUE(run::ScheduleNoData[0]);
    EXPECT_EQ(read(path(QStringLiteral("VX422A.ini"))),
              CrLf({QStringLiteral("2026/01/05,00:00:00,0.000001")}));
}

TEST_F(LastUnload, TheTimeComesFromTheNewestRecordWithASoundTime) {
    JobLogger();
    // This record's time, 00:09, is later than the other one, yet the expected result comes from
    // 00:01, so a record edited this way is never the source of the time.
    const QString four = QString(Record(QStringLiteral("2026/01/05,00:09:00,0.000000")))
                             .replace(QStringLiteral(",1;A"), QStringLiteral(",4;A"));
    Written({Record(QStringLiteral("2026/01/05,00:01:00,0.000000")), four});
    EXPECT_EQ(window().SaveUlastTime(1, 0), QStringLiteral("2026/01/05,00:01:00,0.000001"));
    Written({Record(QStringLiteral("2026/01/05,00:02:00,0.000000")),
             Record(QStringLiteral("2026/13/05,00:03:00"))});
    EXPECT_EQ(window().SaveUlastTime(1, 0), QStringLiteral("2026/01/05,00:02:00,0.000001"));
}

TEST_F(LastUnload, AStoppedTransferKeepsItsTime) {
    JobLogger();
    // A stop request made during the transfer does not keep the records already written from
    // moving the time.
    modUnloadState::StopRequested = true;
    Written({Record(QStringLiteral("2026/01/05,00:00:00,0.000000"))});
    window().SaveUlastTime(1, 0);
    EXPECT_EQ(read(path(QStringLiteral("VX422A.ini"))),
              CrLf({QStringLiteral("2026/01/05,00:00:00,0.000001")}));
    EXPECT_FALSE(run::NoDataFound);
}

// On a job-based CSV schedule the raw stream is only a work file: the time moves when the
// CSV file holds the records.
TEST_F(LastUnload, ACsvScheduleStoresItsTimeOnceTheCsvFileHoldsTheRecords) {
    // Logger's default CsvOutput makes schedule A a CSV schedule, so the ini file waits for the
    // conversion.
    Logger(QStringLiteral("VX422"));
    const QString ini = path(QStringLiteral("VX422A.ini"));
    const QString record = JobRecord(QStringLiteral("2026/01/05,00:00:00,0.000000"), u'A',
                                     {QStringLiteral("1"), QStringLiteral("2")});
    // The raw stream file must hold the record, or ConvertToCsv has nothing to put into A.csv.
    write(sf::RawStreamFile(), {record});
    Written({record});
    // The time is computed and returned now, but the file stays absent until the CSV holds the
    // records.
    EXPECT_EQ(window().SaveUlastTime(1, 0), QStringLiteral("2026/01/05,00:00:00,0.000001"));
    EXPECT_FALSE(exists(ini));
    window().ConvertToCsv(1, 0);
    EXPECT_EQ(read(ini), CrLf({QStringLiteral("2026/01/05,00:00:00,0.000001")}));

    // A CSV file that cannot be written leaves the time where it was.
    QDir().mkpath(path(QStringLiteral("B.csv")));
    // This uses schedule B (index 1), whose CSV path is blocked by the folder made just above.
    const QString recordB =
        JobRecord(QStringLiteral("2026/01/06,00:00:00,0.000000"), u'B', {QStringLiteral("1")});
    write(sf::RawStreamFile(), {recordB});
    Written({recordB});
    window().SaveUlastTime(1, 1);
    window().ConvertToCsv(1, 1);
    EXPECT_FALSE(exists(path(QStringLiteral("VX422B.ini"))));
}

// Older-series times move on by one second. Date order "1" is day/month and "2" is month/day, and
// the stored text puts the time before the date. With CSV off, replay lines "R,A,…" are stored in
// the Af file as two numbers.
TEST_F(LastUnload, AnOlderSeriesTimeMovesOnByOneSecondInTheLoggersDateOrder) {
    Logger(QStringLiteral("VX722"));
    struct Case {
        const char* dateOrder;
        int csv;
        const char* line;
        const char* file;
        const char* stored;
    };
    const Case cases[] = {
        {"1", 1, "05/05/2008,12:00:00,1.5", "VX722A.ini", "12:00:01,05/05/2008"},
        {"1", 1, "31/12/2008,23:59:59,1.5", "VX722A.ini", "00:00:00,01/01/2009"},
        {"1", 1, "28/02/2008,23:59:59,1.5", "VX722A.ini", "00:00:00,29/02/2008"},
        {"1", 1, "28/02/2009,23:59:59,1.5", "VX722A.ini", "00:00:00,01/03/2009"},
        {"1", 1, "30/04/2009,10:59:59,1.5", "VX722A.ini", "11:00:00,30/04/2009"},
        {"2", 1, "12/31/2008,23:59:59,1.5", "VX722A.ini", "00:00:00,01/01/2009"},
        {"2", 1, "02/28/2009,23:59:59,1.5", "VX722A.ini", "00:00:00,03/01/2009"},
        {"1", 0, "R,A,100000000,1.5,0", "VX722Af.ini", "1157,35201"},
        {"1", 0, "R,A,820886399,1.5,0", "VX722Af.ini", "9501,0"},
        {"1", 0, "R,A,820800000,1.5,0", "VX722Af.ini", "9500,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString file = path(QString::fromLatin1(c.file));
        // DateOrder is set on every case because it stays on the shared window.
        window().DateOrder = QString::fromLatin1(c.dateOrder);
        vms::CsvOutput[1][0] = c.csv;
        Written({QString::fromLatin1(c.line)});
        window().SaveUlastTimeVX722(1, 0);
        EXPECT_EQ(read(file), CrLf({QString::fromLatin1(c.stored)}));
        // The logger takes the time back in its unload command.
        const QByteArray sent(c.stored);
        // The stored text must parse as the unload command's time in the form the logger expects:
        // older form in that date order, or replay form.
        EXPECT_TRUE(c.csv ? sim::ParseOlderTime(sent, QByteArray(c.dateOrder).toInt()).has_value()
                          : sim::ParseReplayTime(sent).has_value());
        // Removed so the next case shows only what it wrote itself.
        QFile::remove(file);
    }
}

TEST_F(LastUnload, AnOlderSeriesTimeComesFromTheNewestReadableRecord) {
    Logger(QStringLiteral("VX722"));
    // "Invalid time" has no readable time, so the earlier record decides the time.
    Written({QStringLiteral("05/05/2008,12:00:00,1.5"), QStringLiteral("Invalid time")});
    window().SaveUlastTimeVX722(1, 0);
    EXPECT_EQ(read(path(QStringLiteral("VX722A.ini"))), CrLf({QStringLiteral("12:00:01,05/05/2008")}));

    write(path(QStringLiteral("VX722B.ini")), {QStringLiteral("12:00:01,05/05/2008")});
    // A "No Data Found" line gives no time, so the B file stored earlier must stay as it was.
    Written({QStringLiteral("No Data Found")});
    window().SaveUlastTimeVX722(1, 1);
    EXPECT_EQ(read(path(QStringLiteral("VX722B.ini"))), CrLf({QStringLiteral("12:00:01,05/05/2008")}));
}

// Only the first 28 characters, exactly "yyyy/mm/dd,hh:mm:ss,0.ffffff", are read, so trailing text
// is ignored. A bad month, a comma in the fraction, a short fraction or an empty file gives no
// time and a refusal.
TEST_F(LastUnload, AJobBasedFileIsReadByItsFirst28Characters) {
    JobLogger();
    const QString ini = path(QStringLiteral("VX422A.ini"));
    const QStringList cases[] = {
        {QStringLiteral("2008/05/05,12:00:00,0.123456"), QStringLiteral("2008/05/05,12:00:00,0.123456")},
        {QStringLiteral("2008/05/05,12:00:00,0.123456 and more"),
         QStringLiteral("2008/05/05,12:00:00,0.123456")},
        {QStringLiteral("2008/13/05,12:00:00,0.123456"), QString()},
        {QStringLiteral("2008/05/05,12:00:00,0,123456"), QString()},
        {QStringLiteral("2008/05/05,12:00:00,0.12345"), QString()},
        {QString(), QString()},
    };
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c[0].toStdString());
        write(ini, {c[0]});
        // UlastTime carries the time read, the reason for a refusal, and the path it looked at.
        const frmSmart::UlastTime read = window().ReadUlastTime(1, 0);
        EXPECT_EQ(read.time, c[1]);
        // A file that stands but holds no time is refused, never taken for a first unload.
        EXPECT_EQ(read.refused.isEmpty(), !c[1].isEmpty()) << read.refused.toStdString();
    }
    // With no file at all, the reader gives no time and no refusal, which is how a first unload is
    // told apart from a bad file.
    QFile::remove(ini);
    EXPECT_EQ(window().ReadUlastTime(1, 0).time, QString());
    EXPECT_EQ(window().ReadUlastTime(1, 0).refused, QString());
}

// Older-series files are checked as a whole line, so a trailing space is refused. The date must
// also fit the date order: 05/13 is refused under order "1" and 31/12 under order "2".
TEST_F(LastUnload, AnOlderSeriesFileIsReadWholeInTheLoggersDateOrder) {
    Logger(QStringLiteral("VX722"));
    struct Case {
        const char* dateOrder;
        int csv;
        const char* file;
        const char* line;
        const char* read;
    };
    const Case cases[] = {
        {"1", 1, "VX722A.ini", "12:00:00,05/05/2008", "12:00:00,05/05/2008"},
        {"1", 1, "VX722A.ini", "12:00:00,05/05/2008 ", ""},
        {"1", 1, "VX722A.ini", "12:00:00,05/13/2008", ""},
        {"2", 1, "VX722A.ini", "12:00:00,12/31/2008", "12:00:00,12/31/2008"},
        {"2", 1, "VX722A.ini", "12:00:00,31/12/2008", ""},
        {"1", 0, "VX722Af.ini", "11574,3601", "11574,3601"},
        {"1", 0, "VX722Af.ini", "11574;3601", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString file = path(QString::fromLatin1(c.file));
        window().DateOrder = QString::fromLatin1(c.dateOrder);
        vms::CsvOutput[1][0] = c.csv;
        write(file, {QString::fromLatin1(c.line)});
        const frmSmart::UlastTime read = window().ReadUlastTimeVX722(1, 0);
        EXPECT_EQ(read.time, QString::fromLatin1(c.read));
        // A refusal is reported exactly when no time comes back.
        EXPECT_EQ(read.refused.isEmpty(), *c.read != '\0') << read.refused.toStdString();
        QFile::remove(file);
    }
    EXPECT_EQ(window().ReadUlastTimeVX722(1, 0).time, QString());
    EXPECT_EQ(window().ReadUlastTimeVX722(1, 0).refused, QString());
}

// Something that stands at a last-unload file's name but is not read (a link to a copy, a
// folder) is refused with its reason, never read as no time, in each form of the file; a job's
// main file refused is never passed over for the job's own file.
TEST_F(LastUnload, AFileThatStandsButIsNotReadIsRefusedNeverNone) {
    struct Case {
        const char* what;
        const char* model;
        int csv;
        const char* name;      // what stands there is refused
        const char* mainLine;  // a readable main file of another job beside it, when set
        const char* line;      // the copy a link leads to (none: a folder stands at the name)
        QString refused;
    };
    const Case cases[] = {
        {"job-based, a link to a copy naming another job", "VX422", 0, "VX422A.ini", nullptr,
         "2026/01/05,00:00:00,0.000001\nLAKE", platform::kSymbolicLinkRefused},
        {"the job's own file a link, the main one another job's", "VX422", 0, "VX422A-RIVER.ini",
         "2026/01/05,00:00:00,0.000001\nLAKE", "2026/01/05,00:00:00,0.000001\nRIVER",
         platform::kSymbolicLinkRefused},
        {"older series, a folder", "VX722", 1, "VX722A.ini", nullptr, nullptr, platform::kNotAFileRefused},
        {"older series replay form, a link", "VX722", 0, "VX722Af.ini", nullptr, "11574,3601",
         platform::kSymbolicLinkRefused},
    };
    // The copy that each link leads to; it holds a readable time, so a link is refused for being a
    // link and not for its contents.
    const QString copy = path(QStringLiteral("copy"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Logger(QString::fromLatin1(c.model));
        vms::CsvOutput[1][0] = c.csv;
        // JobName gives the job's own file its name, VX422A-RIVER.ini, which the second case puts
        // a link at.
        window().JobName = QStringLiteral("RIVER");
        const QString at = path(QString::fromLatin1(c.name));
        const bool jobBased = c.model == QByteArrayView("VX422");
        auto readTime = [&] {
            return jobBased ? window().ReadUlastTime(1, 0) : window().ReadUlastTimeVX722(1, 0);
        };
        // The second case places a readable main file beside the refused job file, to show the
        // reader never falls back on it.
        if (c.mainLine)
            write(path(QStringLiteral("VX422A.ini")), QString::fromLatin1(c.mainLine).split(u'\n'));
        if (c.line) {
            write(copy, QString::fromLatin1(c.line).split(u'\n'));
            // The link is made at the name the reader looks at.
            ASSERT_TRUE(QFile::link(copy, at));
        } else {
            ASSERT_TRUE(QDir().mkpath(at));
        }
        const frmSmart::UlastTime read = readTime();
        // The path reported is the name looked at, even when what stands there is refused.
        EXPECT_EQ(read.path, at);
        EXPECT_EQ(read.refused, c.refused);
        EXPECT_EQ(read.time, QString());

        // Nothing at the name is a file not made yet: no time, and nothing refused.
        ASSERT_TRUE(QFile::remove(at) || QDir().rmdir(at));
        const frmSmart::UlastTime none = readTime();
        EXPECT_EQ(none.path, at);
        EXPECT_EQ(none.refused, QString());
        EXPECT_EQ(none.time, QString());
        // The main file is removed so a later case does not find it.
        QFile::remove(path(QStringLiteral("VX422A.ini")));
    }
}

TEST_F(LastUnload, AFileThatCannotBeWrittenIsReported) {
    JobLogger();
    const QString ini = path(QStringLiteral("VX422A.ini"));
    // A folder at the ini's name makes the write fail.
    QDir().mkpath(ini);  // a folder where the file should be
    Written({Record(QStringLiteral("2026/01/05,00:00:00,0.000000"))});
    window().SaveUlastTime(1, 0);
    EXPECT_TRUE(modMessages::ErrorShown);
    // The failure is logged exactly once, with the target path, and the error flag is set.
    EXPECT_EQ(log().count(QStringLiteral("The Last Unload Time could not be Saved to ") + ini), 1)
        << log().toStdString();

    // The same failure for the older series' replay file.
    Logger(QStringLiteral("VX722"));
    vms::CsvOutput[1][0] = 0;
    const QString replayIni = path(QStringLiteral("VX722Af.ini"));
    QDir().mkpath(replayIni);
    Written({QStringLiteral("R,A,100000000,1.5,0")});
    window().SaveUlastTimeVX722(1, 0);
    EXPECT_EQ(log().count(QStringLiteral("The Last Unload Time could not be Saved to ") + replayIni), 1)
        << log().toStdString();
}

TEST_F(LastUnload, AModelNeverLeadsTheFileOutOfTheLoggersFolder) {
    // The model holds a separator and dots, yet the file is written and read as VX422A.ini inside
    // the logger's folder.
    Logger(QStringLiteral("VX4/../22"));
    vms::CsvOutput[1][0] = 0;
    Written({Record(QStringLiteral("2026/01/05,00:00:00,0.000000"))});
    window().SaveUlastTime(1, 0);
    EXPECT_EQ(read(path(QStringLiteral("VX422A.ini"))),
              CrLf({QStringLiteral("2026/01/05,00:00:00,0.000001")}));
    EXPECT_EQ(window().ReadUlastTime(1, 0).time, QStringLiteral("2026/01/05,00:00:00,0.000001"));
}

}  // namespace
