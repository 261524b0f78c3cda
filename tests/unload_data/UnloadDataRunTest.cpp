// The kohaul executable unloads simulated loggers (the logger-sim executable over TCP and
// a pseudo-terminal), and the tests read what a user would open: the CSV and replay
// files, the HTML page, the last-unload files, the desktop copy, the lost-record report,
// the log and the boxes; and what the loggers were asked.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "tests/unload_data/DataTestSupport.h"

namespace {

using namespace datatest;
using enginetest::Kohaul;
using enginetest::LoggerSimProcess;
using enginetest::SerialRecord;
using enginetest::TcpRecord;

const QString kJobLetters = QStringLiteral("ABCDEFGHIJKX");
const QString kOlderLetters = QStringLiteral("ABCDX");

// A job-based logger running RIVER: schedule A logs a record a minute and four more after
// every complete unload; schedule B holds two listed records, the last at .999999 s.
const QByteArray kRiver =
    "model = VX422\n"
    "jobs = RIVER, LAKE\n"
    "current_job = RIVER\n"
    "channels.A = Temp:degC, Flow:l/s\n"
    "channels.B = Level:m\n"
    "data.RIVER.A = 30 from 2026-01-05 00:00:00 every 60 grow 4\n"
    "record.RIVER.B = 2026-01-05 06:00:00.250000; 1.25\n"
    "record.RIVER.B = 2026-01-05 12:00:00.999999; 1.50\n";

// An older-series logger that writes dates month first; schedule A runs over the turn of
// the year with its next records, schedule C holds nothing.
const QByteArray kHill =
    "model = VX722\n"
    "ident = :526,5\n"
    "baud = 9600\n"
    "date_order = 2\n"
    "channels.A = Temp:degC, Humidity:%RH\n"
    "channels.B = Rain:mm\n"
    "data.A = 20 from 2026-12-31 23:00:00 every 180 grow 3\n"
    "data.B = 5 from 2026-01-04 00:00:00 every 3600 grow 1\n";

QString JobTimeOf(const QString& csvRow) {
    return csvRow.left(19);
}

// The rows' times ("yyyy/MM/dd,HH:mm:ss" or "MM/dd/yyyy,HH:mm:ss" at their start) are
// each exactly `step` seconds after the one before.
void ExpectEvenlySpaced(const QStringList& rows, const QString& format, int step) {
    for (qsizetype k = 1; k < rows.size(); ++k) {
        const QDateTime before = QDateTime::fromString(rows[k - 1].left(19), format);
        const QDateTime after = QDateTime::fromString(rows[k].left(19), format);
        ASSERT_TRUE(before.isValid() && after.isValid()) << rows[k].toStdString();
        EXPECT_EQ(before.secsTo(after), step) << "row " << k << ": " << rows[k].toStdString();
    }
}

class UnloadDataRun : public ::testing::Test {
protected:
    void settings(const QList<Record>& records, const QStringList& options = {}) {
        home.writeFile(QStringLiteral("options.ini"),
                       enginetest::OptionsIni(enginetest::BaseOptions() + options +
                                              QStringList{QStringLiteral("RunKoHaulOnStartup=True"),
                                                          QStringLiteral("ExitAfterUnload=True")}));
        home.writeFile(QStringLiteral("found.ini"), enginetest::FoundIni(records));
    }
    QString loggerDir(const QString& folder) const {
        return home.appPath() + QStringLiteral("UnloadAll/") + folder + QLatin1Char('/');
    }
    QStringList messages() const { return enginetest::LogMessages(home); }
    // The run's exit code: 0 when every logger was unloaded whole, 2 when one was cut off.
    bool run(int exitCode = 0) {
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        const bool ended = kohaul.run();
        EXPECT_EQ(kohaul.exitCode(), exitCode);
        return ended;
    }

    testenv::TempHome home;
    Kohaul kohaul{home};
};

TEST_F(UnloadDataRun, JobBasedLoggerCsvReplayPageAndTheNextUnloadFetchesOnlyNewRecords) {
    LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
    ASSERT_TRUE(river.started());
    const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
    settings({WithSchedules(
        TcpRecord(at, QStringLiteral("VX422"), QStringLiteral("River Station")), kJobLetters,
        {QStringLiteral("AB"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("AB"), 10})});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QString dir = loggerDir(QStringLiteral("River Station"));

    const QStringList csvFiles = FilesIn(dir, QStringLiteral("*A.csv"));
    ASSERT_EQ(csvFiles.size(), 1) << QDir(dir).entryList().join(QLatin1Char(' ')).toStdString();
    const QStringList csv = FileLines(dir + csvFiles[0]);
    ASSERT_EQ(csv.size(), 31);
    EXPECT_EQ(csv[0], QStringLiteral("Date,Time,uSec,Temp (degC),Flow (l/s)"));
    EXPECT_TRUE(csv[1].startsWith(QLatin1String("2026/01/05,00:00:00,0.000000,"))) << csv[1].toStdString();
    EXPECT_EQ(csv[1].count(QLatin1Char(',')), 4);
    ExpectEvenlySpaced(csv.mid(1), QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
    EXPECT_EQ(FileLines(dir + QStringLiteral("filenameA.txt")), QStringList{csvFiles[0]});

    const QStringList replayFiles = FilesIn(dir, QStringLiteral("*B.khp"));
    ASSERT_EQ(replayFiles.size(), 1);
    const QStringList replay = FileLines(dir + replayFiles[0]);
    ASSERT_GE(replay.size(), 4);
    EXPECT_EQ(replay.first(), QStringLiteral("<Descriptor>"));
    EXPECT_TRUE(replay.contains(QStringLiteral("<Site>River Station</Site>")));
    EXPECT_TRUE(replay.contains(QStringLiteral("<File>") + dir + replayFiles[0] + QStringLiteral("</File>")));
    EXPECT_TRUE(replay.contains(QStringLiteral("<IDATA_MAP type=\"vx4xx\">")));
    EXPECT_EQ(replay[replay.size() - 5], QStringLiteral("<ALL_DATA>"));
    // The stream as the logger sent it: its schedule line first.
    EXPECT_TRUE(
        replay[replay.size() - 4].startsWith(QLatin1String("D,1,0,2026/01/05,06:00:00,0.250000,4;B,")));
    EXPECT_TRUE(replay[replay.size() - 3].startsWith(QLatin1String("D,1,1,2026/01/05,06:00:00,0.250000,")));
    EXPECT_TRUE(replay[replay.size() - 2].startsWith(QLatin1String("D,1,2,2026/01/05,12:00:00,0.999999,")));
    EXPECT_EQ(replay.last(), QStringLiteral("</ALL_DATA>"));

    // Just after the last record written: one microsecond on, carried into the second; the
    // job the time belongs to on the next line.
    EXPECT_EQ(FileLines(dir + QStringLiteral("VX422A.ini")),
              (QStringList{QStringLiteral("2026/01/05,00:29:00,0.000001"), QStringLiteral("RIVER")}));
    EXPECT_EQ(FileLines(dir + QStringLiteral("VX422B.ini")),
              (QStringList{QStringLiteral("2026/01/05,12:00:01,0.000000"), QStringLiteral("RIVER")}));

    // The page shows the header and the last ten rows.
    const QStringList page = FileLines(dir + QStringLiteral("html/A.htm"));
    ASSERT_EQ(page.size(), 13) << page.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(page[1].contains(QLatin1String("<td>Temp (degC)</td>")));
    EXPECT_TRUE(page[2].contains(QLatin1String("<td>00:20:00</td>")));
    EXPECT_TRUE(page[11].contains(QLatin1String("<td>00:29:00</td>")));

    QStringList log = messages();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Unload from River Station at ") + at + QStringLiteral(" Complete")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("Unload completed"));

    // The next unload asks for what came after the stored times and gets just that.
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QByteArray asked = river.received();
    EXPECT_TRUE(asked.contains("U\"RIVER\"A[2026/01/05,00:29:00,0.000001]\r\n")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("U\"RIVER\"B[2026/01/05,12:00:01,0.000000]\r\n")) << asked.toStdString();
    const QStringList rows = CsvRows(dir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 34) << "none lost, none twice";
    ExpectEvenlySpaced(rows, QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
    EXPECT_EQ(JobTimeOf(rows.last()), QStringLiteral("2026/01/05,00:33:00"));
    EXPECT_EQ(FileLines(dir + QStringLiteral("VX422A.ini")),
              (QStringList{QStringLiteral("2026/01/05,00:33:00,0.000001"), QStringLiteral("RIVER")}));
    EXPECT_EQ(FilesIn(dir, QStringLiteral("*B.khp")), replayFiles) << "nothing new in B: no second file";
    const QStringList nextPage = FileLines(dir + QStringLiteral("html/A.htm"));
    ASSERT_EQ(nextPage.size(), 13);
    EXPECT_TRUE(nextPage[11].contains(QLatin1String("<td>00:33:00</td>")));
}

TEST_F(UnloadDataRun, OlderSeriesLoggerOnASerialLine) {
    LoggerSimProcess hill(home.root(), QStringLiteral("hill"), kHill, true);
    ASSERT_TRUE(hill.started());
    home.writeFile(QStringLiteral("comports.ini"), "COM3=" + hill.endpoint().toUtf8() + "\r\n");
    settings(
        {WithSchedules(SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("Hill Farm")), kOlderLetters,
                       {QStringLiteral("ABC"), QStringLiteral("A"), QString(), QStringLiteral("AB"), 0})});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QString dir = loggerDir(QStringLiteral("Hill Farm"));

    QStringList rows = CsvRows(dir, QStringLiteral("*A.csv"));
    const QStringList csvFiles = FilesIn(dir, QStringLiteral("*A.csv"));
    ASSERT_EQ(csvFiles.size(), 1);
    EXPECT_EQ(FileLines(dir + csvFiles[0]).value(0), QStringLiteral("Date,Time,Temp (degC),Humidity (%RH)"));
    ASSERT_EQ(rows.size(), 20);
    EXPECT_TRUE(rows.first().startsWith(QLatin1String("12/31/2026,23:00:00,"))) << rows.first().toStdString();
    ExpectEvenlySpaced(rows, QStringLiteral("MM/dd/yyyy,HH:mm:ss"), 180);
    // Month first, as the logger writes its dates: a day above 12 is still a valid time.
    EXPECT_EQ(FileLines(dir + QStringLiteral("VX722A.ini")),
              QStringList{QStringLiteral("23:57:01,12/31/2026")});

    const QStringList replayFiles = FilesIn(dir, QStringLiteral("*B.khp"));
    ASSERT_EQ(replayFiles.size(), 1);
    const QStringList replay = FileLines(dir + replayFiles[0]);
    const qsizetype map = replay.indexOf(QStringLiteral("<IDATA_MAP type=\"vx7xx\">"));
    ASSERT_GE(map, 0);
    EXPECT_TRUE(replay.value(map + 1).startsWith(QLatin1String("S,")));
    const QStringList records = replay.filter(QRegularExpression(QStringLiteral("^R,B,\\d{9},")));
    EXPECT_EQ(records.size(), 5);
    EXPECT_EQ(replay.last(), QStringLiteral("</ALL_DATA>"));
    // Day number and the second after the last record (04/01/2026 04:00:00).
    const QString day = QString::number(QDate(2000, 1, 1).daysTo(QDate(2026, 1, 4)));
    EXPECT_EQ(FileLines(dir + QStringLiteral("VX722Bf.ini")), QStringList{day + QStringLiteral(",14401")});

    // C holds nothing: it is probed and left out.
    EXPECT_TRUE(FilesIn(dir, QStringLiteral("*C.csv")).isEmpty());
    const QStringList log = messages();
    EXPECT_TRUE(log.contains(QStringLiteral("Hill Farm : Schedule A")));
    EXPECT_FALSE(log.contains(QStringLiteral("Hill Farm : Schedule C")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unload from Hill Farm on Com 3 Complete")))
        << log.join(QLatin1Char('\n')).toStdString();

    // The next unload: the records after the turn of the year, one more of B.
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QByteArray asked = hill.received();
    EXPECT_TRUE(asked.contains("UA(23:57:01,12/31/2026)\r\n")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("UB(" + day.toLatin1() + ",14401)\r\n")) << asked.toStdString();
    rows = CsvRows(dir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 23) << "none lost, none twice";
    ExpectEvenlySpaced(rows, QStringLiteral("MM/dd/yyyy,HH:mm:ss"), 180);
    EXPECT_TRUE(rows.last().startsWith(QLatin1String("01/01/2027,00:06:00,")));
    EXPECT_EQ(FileLines(dir + QStringLiteral("VX722A.ini")),
              QStringList{QStringLiteral("00:06:01,01/01/2027")});
    QSet<QString> replayRecords;
    for (const QString& name : FilesIn(dir, QStringLiteral("*B.khp")))
        for (const QString& line : FileLines(dir + name))
            if (line.startsWith(QLatin1String("R,B,"))) replayRecords.insert(line);
    EXPECT_EQ(replayRecords.size(), 6);
}

// Two loggers whose descriptions come to the same folder name: each keeps its own folder
// and last-unload time, so the next unload fetches only each one's new records.
TEST_F(UnloadDataRun, LoggersWhoseFoldersWouldMeetEachKeepTheirOwn) {
    auto tank = [](int records, const char* from) {
        return QByteArray("model = VX422\njobs = TANK\ncurrent_job = TANK\nchannels.A = Level:m\n") +
               "data.TANK.A = " + QByteArray::number(records) + " from " + from + " every 60 grow 2\n";
    };
    LoggerSimProcess first(home.root(), QStringLiteral("first"), tank(3, "2026-01-05 00:00:00"), false);
    LoggerSimProcess second(home.root(), QStringLiteral("second"), tank(5, "2026-03-01 12:00:00"), false);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    auto logger = [](const LoggerSimProcess& sim, const QString& description, const QString& key) {
        return WithSchedules(
            TcpRecord(QStringLiteral("127.0.0.1:") + sim.endpoint(), QStringLiteral("VX422"), description)
                .set(76, key),
            kJobLetters, {QStringLiteral("A"), QStringLiteral("A"), QString(), QStringLiteral("A"), 0});
    };
    settings({logger(first, QStringLiteral("Tank #1"), QStringLiteral("::1")),
              logger(second, QStringLiteral("Tank 1"), QStringLiteral("::2"))});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QString firstDir = loggerDir(QStringLiteral("Tank 1"));
    const QString secondDir = loggerDir(QStringLiteral("Tank 1_key2"));
    QStringList rows = CsvRows(firstDir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 3) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.first().startsWith(QLatin1String("2026/01/05,00:00:00"))) << rows.first().toStdString();
    rows = CsvRows(secondDir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows.first().startsWith(QLatin1String("2026/03/01,12:00:00"))) << rows.first().toStdString();
    const QStringList firstStamp = FileLines(firstDir + QStringLiteral("VX422A.ini"));
    const QStringList secondStamp = FileLines(secondDir + QStringLiteral("VX422A.ini"));
    ASSERT_EQ(firstStamp.size(), 2);
    ASSERT_EQ(secondStamp.size(), 2);
    EXPECT_NE(firstStamp[0], secondStamp[0]);

    // The next unload: each logger is asked from its own last time, and gets its two new
    // records.
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    EXPECT_EQ(CsvRows(firstDir, QStringLiteral("*A.csv")).size(), 5);
    EXPECT_EQ(CsvRows(secondDir, QStringLiteral("*A.csv")).size(), 7);
}

// A record whose last value is exactly 4 holds ",4;" before its length field, as the
// schedule line does after its time: it is a record like any other, so the last-unload
// time moves past it and the unloads that follow fetch nothing again. A as CSV (its time
// waits for the CSV conversion), B as a replay file (its time is stored at once).
TEST_F(UnloadDataRun, ARecordEndingInFourMovesTheLastUnloadTime) {
    LoggerSimProcess pump(home.root(), QStringLiteral("pump"),
                          "model = VX422\n"
                          "jobs = PUMP\n"
                          "current_job = PUMP\n"
                          "channels.A = Temp:degC, Flow:l/s\n"
                          "channels.B = Level:m\n"
                          "record.PUMP.A = 2026-03-05 08:00:00.000100; 21.5, 3\n"
                          "record.PUMP.A = 2026-03-05 08:01:00.000100; 21.75, 4\n"
                          "record.PUMP.B = 2026-03-13 10:00:00.500000; 4\n"
                          "record.PUMP.B = 2026-03-28 10:00:00.500000; 4\n",
                          false);
    ASSERT_TRUE(pump.started());
    settings({WithSchedules(
        TcpRecord(QStringLiteral("127.0.0.1:") + pump.endpoint(), QStringLiteral("VX422"),
                  QStringLiteral("Pump")),
        kJobLetters, {QStringLiteral("AB"), QStringLiteral("A"), QString(), QStringLiteral("AB"), 0})});
    const QString dir = loggerDir(QStringLiteral("Pump"));
    for (const int unload : {1, 2, 3}) {
        SCOPED_TRACE(unload);
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        EXPECT_EQ(FileLines(dir + QStringLiteral("VX422A.ini")).value(0),
                  QStringLiteral("2026/03/05,08:01:00,0.000101"))
            << messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(FileLines(dir + QStringLiteral("VX422B.ini")).value(0),
                  QStringLiteral("2026/03/28,10:00:00,0.500001"));
        // Every record once, in the files of the first unload only.
        EXPECT_EQ(FilesIn(dir, QStringLiteral("*A.csv")).size(), 1);
        EXPECT_EQ(CsvRows(dir, QStringLiteral("*A.csv")).size(), 2);
        const QStringList replays = FilesIn(dir, QStringLiteral("*B.khp"));
        ASSERT_EQ(replays.size(), 1);
        EXPECT_EQ(FileLines(dir + replays[0]).filter(QRegularExpression(QStringLiteral("^D,1,\\d+,"))).size(),
                  3)
            << "the schedule line and the two records";
    }
    const QByteArray asked = pump.received();
    EXPECT_EQ(asked.count("U\"PUMP\"A[2026/03/05,08:01:00,0.000101]\r\n"), 2) << asked.toStdString();
    EXPECT_EQ(asked.count("U\"PUMP\"B[2026/03/28,10:00:00,0.500001]\r\n"), 2) << asked.toStdString();
}

// One file per schedule that every unload appends to, and a copy of it on the desktop.
TEST_F(UnloadDataRun, SaveToOneFileAndTheDesktopCopy) {
    LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
    ASSERT_TRUE(river.started());
    const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
    settings(
        {WithSchedules(TcpRecord(at, QStringLiteral("VX422"), QStringLiteral("River Station")), kJobLetters,
                       {QStringLiteral("AB"), QStringLiteral("A"), QString(), QStringLiteral("AB"), 0})},
        {QStringLiteral("SaveToOneFile=True"), QStringLiteral("SaveToDesktop=True"),
         QStringLiteral("DesktopDir=Logger_Data"), QStringLiteral("ShowDir=True")});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QString dir = loggerDir(QStringLiteral("River Station"));

    EXPECT_EQ(FilesIn(dir, QStringLiteral("*.csv")), QStringList{QStringLiteral("schedA.csv")});
    EXPECT_EQ(FilesIn(dir, QStringLiteral("*.khp")), QStringList{QStringLiteral("schedB.khp")});
    const QStringList csv = FileLines(dir + QStringLiteral("schedA.csv"));
    ASSERT_EQ(csv.size(), 35) << "one header, then both unloads";
    EXPECT_EQ(csv.filter(QStringLiteral("Date,Time,")).size(), 1);
    ExpectEvenlySpaced(csv.mid(1), QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
    const QStringList replay = FileLines(dir + QStringLiteral("schedB.khp"));
    EXPECT_EQ(replay.filter(QStringLiteral("<Descriptor>")).size(), 1);
    EXPECT_EQ(replay.filter(QRegularExpression(QStringLiteral("^D,"))).size(), 3)
        << "the schedule line and the two records, once: the second unload brought nothing";
    EXPECT_FALSE(replay.contains(QStringLiteral("</ALL_DATA>"))) << "the one file stays open for more";
    EXPECT_EQ(FileLines(dir + QStringLiteral("filenameA.txt")), QStringList{QStringLiteral("schedA.csv")});

    // The folder is opened for each schedule prepared.
    const auto launches = kohaul.launches();
    ASSERT_EQ(launches.size(), 2);
    for (const QJsonObject& launch : launches)
        EXPECT_EQ(launch[QStringLiteral("open")].toString(), dir);

    const QString desktop = home.desktop() + QStringLiteral("/Logger_Data/");
    EXPECT_EQ(FileText(desktop + QStringLiteral("schedA.csv")), FileText(dir + QStringLiteral("schedA.csv")));
    EXPECT_EQ(FileText(desktop + QStringLiteral("schedB.khp")), FileText(dir + QStringLiteral("schedB.khp")));
}

// DesktopDir as another writer may have put it into options.ini (the options window takes
// one folder name of letters, digits and "_"): a path that leads out of the desktop, or
// below it, gets no copy, and the log says why; the data is unloaded all the same.
TEST_F(UnloadDataRun, ADesktopFolderThatIsNoPlainNameGetsNoCopy) {
    LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
    ASSERT_TRUE(river.started());
    const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
    for (const QString& named :
         {QStringLiteral("../loot"), QStringLiteral("Logger/Data"), QStringLiteral("..")}) {
        SCOPED_TRACE(named.toStdString());
        settings(
            {WithSchedules(TcpRecord(at, QStringLiteral("VX422"), QStringLiteral("River Station")),
                           kJobLetters, {QStringLiteral("A"), QStringLiteral("A"), QString(), QString(), 0})},
            {QStringLiteral("SaveToDesktop=True"), QStringLiteral("DesktopDir=") + named});
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();

        const QString dir = loggerDir(QStringLiteral("River Station"));
        EXPECT_FALSE(FilesIn(dir, QStringLiteral("*A.csv")).isEmpty()) << "the data was unloaded";
        EXPECT_EQ(kohaul.exitCode(), 0);
        EXPECT_TRUE(QDir(home.desktop()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(home.root() + QStringLiteral("/home/loot")));
        EXPECT_TRUE(
            messages().contains(QStringLiteral("No Copy was Made on the Desktop : DesktopDir=") + named +
                                QStringLiteral(" in options.ini is no Folder Name (the letters A to Z "
                                               "and a to z, the digits 0 to 9 and \"_\" alone)")))
            << messages().join(QLatin1Char('\n')).toStdString();
    }
}

// A desktop that cannot show the unload directory (no file manager, nothing to open it
// with): the status line and the log say, once for the logger, which folder it was, and the
// unload goes straight on: no box holds it until someone clicks (a scheduled run has nobody).
// The desktop's opener is never one in a folder of the PATH that another user may change.
TEST_F(UnloadDataRun, AFolderTheDesktopCannotShowIsNamedOnce) {
    const QString nothing = home.root() + QStringLiteral("/no-programs");
    const QString shared = home.root() + QStringLiteral("/shared-bin");
    const QString mark = home.root() + QStringLiteral("/opened");
    QDir().mkpath(nothing);
    QDir().mkpath(shared);
    {
        QFile opener(shared + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(shared + QStringLiteral("/xdg-open")).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0775), 0);
    struct Case {
        const char* what;
        QString path;  // the PATH kohaul is given
        QString why;   // what the message adds
    };
    const Case cases[] = {
        {"no program to open it with", nothing, QString()},
        {"an opener in a folder its group may write to", shared + QStringLiteral(":") + nothing,
         QStringLiteral(" (xdg-open (") + shared +
             QStringLiteral("/xdg-open) was passed over: others may change the folder ") + shared +
             QStringLiteral(" (chmod go-w ") + shared + QStringLiteral(" makes it yours alone))")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
        ASSERT_TRUE(river.started());
        const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
        settings({WithSchedules(TcpRecord(at, QStringLiteral("VX422"), QStringLiteral("River Station")),
                                kJobLetters,
                                {QStringLiteral("AB"), QStringLiteral("A"), QString(), QString(), 0})},
                 {QStringLiteral("ShowDir=True")});
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        // Each case's unload makes its files anew.
        QDir(loggerDir(QStringLiteral("River Station"))).removeRecursively();
        // Nothing records the opening.
        kohaul.setVariable(QStringLiteral("KOHAUL_LAUNCH_LOG"), QString());
        kohaul.setVariable(QStringLiteral("PATH"), c.path);
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();

        const QString dir = loggerDir(QStringLiteral("River Station"));
        const QString text = QStringLiteral("The unload directory ") + dir +
                             QStringLiteral(" could not be shown: the desktop has no program to open it") +
                             c.why + QLatin1Char('.');
        EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("could not be shown")).size(), 0)
            << kohaul.boxes().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(messages().filter(text).size(), 1) << messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(QFile::exists(mark)) << "the opener in the shared folder was started";
        EXPECT_EQ(FilesIn(dir, QStringLiteral("*.csv")).size(), 1) << "the unload went on";
        EXPECT_EQ(FilesIn(dir, QStringLiteral("*.khp")).size(), 1);
    }
}

// The logger's folder may be one others can write to: a symbolic link planted there under
// the name of an output file is never written through (here at a file of the user's);
// the file is not written, and the log says why. First the files written whole or beside
// the data, then the data files themselves.
TEST_F(UnloadDataRun, ASymbolicLinkInTheLoggersFolderIsNeverWrittenThrough) {
    LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
    ASSERT_TRUE(river.started());
    const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
    const QString dir = loggerDir(QStringLiteral("River Station"));
    const QString victim = home.file(QStringLiteral("precious.txt"));
    const QByteArray kept = "the user's own file\r\n";
    // The names planted for one run: a file refused stops the logger's unload, so each run
    // plants what it meets before that (a last-unload time refused keeps no record, so no
    // page either).
    const QStringList cases[] = {
        {QStringLiteral("filenameA.txt"), QStringLiteral("html/A.htm")},
        {QStringLiteral("VX422A.ini")},
        {QStringLiteral("html/htmlwindowA.txt")},
        {QStringLiteral("schedA.csv")},
        {QStringLiteral("html/htmldataA.txt")},
        {QStringLiteral("schedB.khp")},
        {QStringLiteral("filenameB.txt"), QStringLiteral("VX422B.ini")},
    };
    for (const QStringList& names : cases) {
        SCOPED_TRACE(names.join(QLatin1Char(' ')).toStdString());
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("html")));
        home.writeFile(QStringLiteral("precious.txt"), kept);
        for (const QString& name : names)
            ASSERT_TRUE(QFile::link(victim, dir + name)) << name.toStdString();
        settings(
            {WithSchedules(
                TcpRecord(at, QStringLiteral("VX422"), QStringLiteral("River Station")), kJobLetters,
                {QStringLiteral("AB"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("AB"), 10})},
            {QStringLiteral("SaveToOneFile=True")});
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();

        EXPECT_EQ(FileText(victim), QString::fromLatin1(kept));
        for (const QString& name : names)
            EXPECT_EQ(QFileInfo(dir + name).symLinkTarget(), victim) << name.toStdString();
        // One message for each file refused, and the run ends as one with a file it could not
        // write.
        const QStringList refused = messages().filter(QStringLiteral("Symbolic link refused"));
        EXPECT_EQ(refused.size(), names.size()) << messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(kohaul.exitCode(), 1);
    }
}

// A folder below the save folder replaced by a symbolic link to another folder (the html
// folder, the logger's own folder, the model's folder below its address) is never written
// through: the logger is let go with a message that says why, nothing reaches the other
// folder, and once the link is gone the next unload brings every record once.
TEST_F(UnloadDataRun, AFolderReplacedByALinkIsNeverWrittenThrough) {
    LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
    ASSERT_TRUE(river.started());
    const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    const struct {
        const char* what;
        QString description;
        QString link;  // below UnloadAll/
    } cases[] = {
        {"the html folder", QStringLiteral("River Station"), QStringLiteral("River Station/html")},
        {"the logger's folder", QStringLiteral("River Station"), QStringLiteral("River Station")},
        {"the model's folder below the address", QString(), QStringLiteral("127_0_0_1/VX422")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home.file(QStringLiteral("UnloadAll"))).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString link = loggerDir(c.link);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link.chopped(1)).path()));
        ASSERT_TRUE(QFile::link(elsewhere, link.chopped(1)));
        settings({WithSchedules(
            TcpRecord(at, QStringLiteral("VX422"), c.description), kJobLetters,
            {QStringLiteral("AB"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("AB"), 10})});
        ASSERT_TRUE(run(1)) << kohaul.errors().toStdString();
        EXPECT_TRUE(messages().contains(QStringLiteral("The Output Folder cannot be Written : ") + link +
                                        QStringLiteral(" (Symbolic link refused)")))
            << messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(QFileInfo(link.chopped(1)).symLinkTarget(), elsewhere);

        ASSERT_TRUE(QFile::remove(link.chopped(1)));
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        const QString dir =
            loggerDir(c.description.isEmpty() ? QStringLiteral("127_0_0_1/VX422") : c.description);
        const QStringList rows = CsvRows(dir, QStringLiteral("*A.csv"));
        EXPECT_EQ(rows.size(), 30 + 4 * (&c - cases)) << "every record once";
        ExpectEvenlySpaced(rows, QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("html/A.htm")));
    }
}

// A pipe planted in the logger's folder at the name of a file the unload writes or reads
// (its one data file, its pages and their work files, the database's work file) is refused
// and logged, never waited on: the run ends, the pipe stays as it was, and once it is gone
// the next unload brings on the records, none twice and none missing.
TEST_F(UnloadDataRun, APipeAtAnOutputNameIsRefusedWithoutWaiting) {
    LoggerSimProcess river(home.root(), QStringLiteral("river"), kRiver, false);
    ASSERT_TRUE(river.started());
    const QString at = QStringLiteral("127.0.0.1:") + river.endpoint();
    const QString dir = loggerDir(QStringLiteral("River Station"));
    settings({WithSchedules(
                  TcpRecord(at, QStringLiteral("VX422"), QStringLiteral("River Station")), kJobLetters,
                  {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), 10})
                  .set(79, QStringLiteral("1"))},
             {QStringLiteral("SaveToOneFile=True")});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    for (const QString& name : {QStringLiteral("html/htmldataA.txt"), QStringLiteral("html/htmlwindowA.txt"),
                                QStringLiteral("html/A.htm"), QStringLiteral("filenameA.txt"),
                                QStringLiteral("schedA.csv"), QStringLiteral("temp0")}) {
        SCOPED_TRACE(name.toStdString());
        // A file the unloads made is put aside while the pipe stands in its place.
        const QString pipe = dir + name;
        const QString aside = pipe + QStringLiteral(".aside");
        const bool made = QFileInfo::exists(pipe);
        if (made) {
            ASSERT_TRUE(QFile::rename(pipe, aside));
        }
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(kohaul.run()) << "no hang; " << kohaul.errors().toStdString();
        EXPECT_FALSE(messages().filter(QStringLiteral("Not a regular file, refused")).isEmpty())
            << messages().join(QLatin1Char('\n')).toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));

        ASSERT_TRUE(QFile::remove(pipe));
        if (made) {
            ASSERT_TRUE(QFile::rename(aside, pipe));
        }
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        QStringList rows = CsvRows(dir, QStringLiteral("*A.csv"));
        rows.sort();
        ASSERT_GE(rows.size(), 30);
        EXPECT_TRUE(rows.first().startsWith(QLatin1String("2026/01/05,00:00:00")))
            << rows.first().toStdString();
        ExpectEvenlySpaced(rows, QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
        EXPECT_TRUE(QFileInfo(dir + QStringLiteral("html/A.htm")).isFile());
    }
}

// A logger whose job directory names its jobs without quotes still unloads: its job's entry
// is the one its bare name starts, never that of a job whose name begins with it (RIVER2
// holds nothing of A).
TEST_F(UnloadDataRun, AJobDirectoryWithoutQuotesStillUnloads) {
    LoggerSimProcess bare(home.root(), QStringLiteral("bare"),
                          "model = VX422\n"
                          "jobs = RIVER2, RIVER\n"
                          "current_job = RIVER\n"
                          "directory_quotes = off\n"
                          "channels.A = Level:m\n"
                          "data.RIVER2.B = 3 from 2026-02-01 00:00:00 every 60\n"
                          "data.RIVER.A = 4 from 2026-01-05 00:00:00 every 60\n",
                          false);
    ASSERT_TRUE(bare.started());
    settings(
        {WithSchedules(TcpRecord(QStringLiteral("127.0.0.1:") + bare.endpoint(), QStringLiteral("VX422"),
                                 QStringLiteral("Bare")),
                       kJobLetters, {QStringLiteral("A"), QStringLiteral("A"), QString(), QString(), 0})});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QStringList rows = CsvRows(loggerDir(QStringLiteral("Bare")), QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 4) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.first().startsWith(QLatin1String("2026/01/05,00:00:00"))) << rows.first().toStdString();
    EXPECT_TRUE(bare.received().contains("U\"RIVER\"A\r\n"));
}

// A record whose length field is wrong is no whole record: the stream counts as cut there,
// the records before it are kept and the log names the line. A stream that stops before
// its end keeps what came, says so, and the next unload fetches the rest. A TCP logger
// without a description has a folder of its host and model.
TEST_F(UnloadDataRun, WrongRecordLengthAndAStreamCutOffMidway) {
    LoggerSimProcess bad(
        home.root(), QStringLiteral("bad"),
        "model = VX422\ncurrent_job = RUN1\ndata.RUN1.A = 30 from 2026-01-05 00:00:00 every 60\n"
        "fault_bad_length = 3\n",
        false);
    LoggerSimProcess cut(
        home.root(), QStringLiteral("cut"),
        "model = VX422\ncurrent_job = RUN1\ndata.RUN1.A = 30 from 2026-01-05 00:00:00 every 60\n"
        "fault_cut_after = 12 once\n",
        false);
    ASSERT_TRUE(bad.started() && cut.started());
    const QString cutAt = QStringLiteral("127.0.0.1:") + cut.endpoint();
    const Schedules a{QStringLiteral("A"), QStringLiteral("A"), QString(), QStringLiteral("A"), 0};
    settings({WithSchedules(TcpRecord(QStringLiteral("127.0.0.1:") + bad.endpoint(), QStringLiteral("VX422"),
                                      QStringLiteral("Bad Line")),
                            kJobLetters, a),
              WithSchedules(TcpRecord(cutAt, QStringLiteral("VX422"), QString()), kJobLetters, a)});
    ASSERT_TRUE(run(2)) << kohaul.errors().toStdString();

    const QString badDir = loggerDir(QStringLiteral("Bad Line"));
    QStringList rows = CsvRows(badDir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.last().startsWith(QLatin1String("2026/01/05,00:01:00,"))) << rows.last().toStdString();
    EXPECT_EQ(FileLines(badDir + QStringLiteral("VX422A.ini")).value(0),
              QStringLiteral("2026/01/05,00:01:00,0.000001"));
    EXPECT_FALSE(QFile::exists(badDir + QStringLiteral("LostVX422CSV.txt")));
    QStringList log = messages();
    EXPECT_EQ(
        log.filter(QStringLiteral("Bad Line : Schedule A : the Line \"D,1,3,2026/01/05,00:02:00,")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Bad Line : Schedule A Incomplete : 2 records received and kept")));

    const QString cutDir = loggerDir(QStringLiteral("127_0_0_1/VX422"));
    rows = CsvRows(cutDir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 12) << QDir(cutDir).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(FileLines(cutDir + QStringLiteral("VX422A.ini")).value(0),
              QStringLiteral("2026/01/05,00:11:00,0.000001"));
    const QString name = QStringLiteral("VX422 at ") + cutAt + QStringLiteral(" : A");
    EXPECT_TRUE(log.contains(name + QStringLiteral(" Incomplete : 12 records received and kept")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Unload from the VX422 at ") + cutAt + QStringLiteral(" Incomplete")));
    EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("Unload incomplete"));
    EXPECT_TRUE(
        kohaul.boxes().contains(QStringLiteral(" veloMiner KoHaul|Unload incomplete.     |OK|information")));

    // The bad line comes again as the third record of every stream: each unload brings the
    // two records before it, none twice.
    ASSERT_TRUE(run(2)) << kohaul.errors().toStdString();
    rows = CsvRows(cutDir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 30) << "none lost, none twice";
    ExpectEvenlySpaced(rows, QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
    rows = CsvRows(badDir, QStringLiteral("*A.csv"));
    ASSERT_EQ(rows.size(), 4);
    ExpectEvenlySpaced(rows, QStringLiteral("yyyy/MM/dd,HH:mm:ss"), 60);
    log = messages();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Unload from the VX422 at ") + cutAt + QStringLiteral(" Complete")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("Unload incomplete"));
}

// No job runs: the user picks one in the chooser (here answered with its default, the
// first job listed) and its data is unloaded.
TEST_F(UnloadDataRun, TheJobChooserPicksTheJobWhenNoneRuns) {
    LoggerSimProcess idle(home.root(), QStringLiteral("idle"),
                          "model = VX422\njobs = RIVER, LAKE\n"
                          "data.RIVER.A = 3 from 2026-01-05 00:00:00 every 60\n"
                          "data.LAKE.A = 5 from 2026-01-05 00:00:00 every 60\n",
                          false);
    ASSERT_TRUE(idle.started());
    settings(
        {WithSchedules(TcpRecord(QStringLiteral("127.0.0.1:") + idle.endpoint(), QStringLiteral("VX422"),
                                 QStringLiteral("Idle")),
                       kJobLetters, {QStringLiteral("A"), QStringLiteral("A"), QString(), QString(), 0})});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    const QString windows = FileText(home.root() + QStringLiteral("/dialogs.log"));
    const QString chooser = QStringLiteral(
        "Window| Choose a Job in the VX422 to Unload Data For ...|No Jobs are currently running in the "
        "VX422.\\n\\nSelect a Job from the list and click Ok to unload Data for that Job, or click "
        "Cancel to exit.|RIVER/LAKE");
    EXPECT_TRUE(windows.contains(chooser)) << windows.toStdString();
    EXPECT_TRUE(idle.received().contains("U\"RIVER\"A\r\n"));
    EXPECT_EQ(CsvRows(loggerDir(QStringLiteral("Idle")), QStringLiteral("*A.csv")).size(), 3);
}

}  // namespace
