// In-process pieces of the data path: the time checks, the output folders and file names
// of a schedule, and the record counts read from a job directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <climits>
#include <functional>

#include "library/Series.h"
#include "tests/common/TestEnv.h"
#include "tests/unload_data/DataTestSupport.h"
#include "unload/engine/frmJob.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modOptions.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
namespace run = modRunState;
namespace sf = modScheduleFiles;
using datatest::Record;
using enginetest::DialupRecord;
using enginetest::SerialRecord;
using enginetest::TcpRecord;

// How a user closes the job chooser without a job.
enum class CloseBy { Cancel, Escape, CloseBox };

// While the data details run: the job chooser, once it shows, gives the jobs it lists and
// its caption, and is closed as the user closes it: Cancel, Esc or its close box.
class ChooserCancelled {
public:
    explicit ChooserCancelled(CloseBy by = CloseBy::Cancel) {
        QObject::connect(&watch_, &QTimer::timeout, [this, by] {
            if (!frmJob::isLoaded() || !frmJob::instance().isVisible()) return;
            watch_.stop();
            frmJob& job = frmJob::instance();
            for (int k = 0; k < job.cbxJobs.count(); ++k)
                listed << job.cbxJobs.itemText(k);
            caption = job.windowTitle();
            if (by == CloseBy::Cancel)
                testenv::Click(&job.cmdCancel);
            else if (by == CloseBy::Escape)
                testenv::Press(&job, Qt::Key_Escape);
            else
                job.close();
            closed = !job.isVisible();
            // A key that did nothing must not hold the test: Cancel ends the wait.
            if (!closed) job.cmdCancel.click();
        });
        watch_.start(5);
    }
    bool closed = false;
    QStringList listed;
    QString caption;

private:
    QTimer watch_;
};

class DataPieces : public enginetest::EngineTest {
protected:
    void slot1(const Record& record) {
        vms::SettingsRecords[1] = record.text();
        vms::ParseVeloMinerSettings(1);
        vms::CurrentVeloMiner = 1;
    }
};

TEST_F(DataPieces, TimeOfTheJobBasedSeries) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"2008/05/05,12:00:00,0.123456", true},
        {"2008/12/31,23:59:59,0.999999", true},
        {"2008/13/05,12:00:00,0.123456", false},
        {"2008/00/05,12:00:00,0.123456", false},
        {"2008/05/32,12:00:00,0.123456", false},
        {"2008/05/05,12:00:00,0,123456", false},
        {"2008/05/05,12:00:00,0.12345", false},
        {"2008/05/05,12:00:00,0.1234567", false},
        {"2008-05-05,12:00:00,0.123456", false},
        {"2008/05/05,12:0a:00,0.123456", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frmSmart::IsValidTime28(QString::fromLatin1(c.text)), c.valid) << c.text;
}

// The check of an older-series time follows the logger's date order, and only a CSV
// schedule's time is checked at all.
TEST_F(DataPieces, TimeOfTheOlderSeriesInTheLoggersDateOrder) {
    frmSmart& window = frmSmart::Load();
    vms::CurrentVeloMiner = 1;
    run::CurrentSchedule = 0;
    vms::CsvOutput[1][0] = 1;
    const struct {
        const char* dateOrder;
        const char* text;
        bool valid;
    } cases[] = {
        {"1", "12:00:00,05/05/2008", true},  {"1", "12:00:00,31/12/2008", true},
        {"1", "12:00:00,05/13/2008", false}, {"1", "12:00:00,32/05/2008", false},
        {"2", "12:00:00,12/31/2008", true},  {"2", "12:00:00,13/05/2008", false},
        {"2", "12:00:00,05/05/2008", true},  {"1", "12:00:00,05/05/2008 ", false},
        {"1", "12:00:00;05/05/2008", false}, {"1", "", false},
    };
    for (const auto& c : cases) {
        window.DateOrder = QString::fromLatin1(c.dateOrder);
        EXPECT_EQ(window.IsValidTime19(QString::fromLatin1(c.text)), c.valid) << c.dateOrder << " " << c.text;
    }
    vms::CsvOutput[1][0] = 0;
    EXPECT_TRUE(window.IsValidTime19(QString())) << "a replay schedule's time is not checked here";
}

TEST_F(DataPieces, FoldersAndNamesOfASchedule) {
    frmSmart& window = frmSmart::Load();
    const QString base = home.appPath() + QStringLiteral("UnloadAll/");
    const QString saves = home.root() + QStringLiteral("/saves/");
    const struct {
        const char* name;
        Record record;
        QString folder;
    } cases[] = {
        {"a TCP logger without a description: its host",
         TcpRecord(QStringLiteral("10.0.0.5:7700"), QStringLiteral("VX422"), QString()),
         base + QStringLiteral("10_0_0_5/VX422/")},
        {"a long address is not cut",
         TcpRecord(QStringLiteral("192.168.100.200:7700"), QStringLiteral("VX422"), QString()),
         base + QStringLiteral("192_168_100_200/VX422/")},
        {"a serial logger without a description", SerialRecord(3, QStringLiteral("VX722"), QString()),
         base + QStringLiteral("ComPort3/VX722/")},
        {"a description keeps its safe characters",
         SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("North Tank #2 (old)")),
         base + QStringLiteral("North Tank 2 old/")},
        {"a description cannot leave the folder",
         TcpRecord(QStringLiteral("10.0.0.5:7700"), QStringLiteral("VX422"),
                   QStringLiteral("../../etc/passwd")),
         base + QStringLiteral("etcpasswd/")},
        {"a description of nothing a folder may hold counts as none",
         SerialRecord(4, QStringLiteral("VX722"), QStringLiteral("#/..")),
         base + QStringLiteral("ComPort4/VX722/")},
        {"a model cannot leave the folder", SerialRecord(3, QStringLiteral("../VX722"), QString()),
         base + QStringLiteral("ComPort3/VX722/")},
        {"the logger's save folder",
         SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("Pump")).set(71, saves),
         saves + QStringLiteral("Pump/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        slot1(c.record);
        sf::ScheduleLetters = series::ScheduleLetters(vms::Model[1]);
        window.PrepareScheduleFiles(1, 0);
        EXPECT_EQ(sf::LoggerDir, c.folder);
        EXPECT_TRUE(QDir(c.folder).exists());
        const QString name = sf::DataFilePath[1][0].mid(c.folder.size());
        EXPECT_TRUE(sf::DataFilePath[1][0].startsWith(c.folder));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6,}A\\.khp$")).match(name).hasMatch())
            << name.toStdString();
        EXPECT_EQ(datatest::FileLines(c.folder + QStringLiteral("filenameA.txt")), QStringList{name});
    }

    // One-file mode: a fixed name per schedule; an HTML page gets its folder.
    modOptions::SaveToOneFile = true;
    slot1(SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("Pump")).row(32, {1, 0}).row(44, {0, 1}));
    sf::ScheduleLetters = series::ScheduleLetters(vms::Model[1]);
    window.PrepareScheduleFiles(1, 1);
    const QString folder = base + QStringLiteral("Pump/");
    EXPECT_EQ(sf::DataFilePath[1][1], folder + QStringLiteral("schedB.khp"));
    EXPECT_EQ(sf::CurrentDataFiles[1], folder + QStringLiteral("schedB.khp"));
    EXPECT_EQ(sf::HtmlFilePath[1][1], folder + QStringLiteral("html/B.htm"));
    EXPECT_TRUE(QDir(folder + QStringLiteral("html")).exists());
    modOptions::SaveToOneFile = false;
}

// The stem of a data file name: the short date's day, month and year in its order, day
// and month always of two digits, so two dates never give the same digits.
TEST(DataFileStem, DayAndMonthTakeTwoDigitsInTheLocalesOrder) {
    const QTime at(9, 3, 7);
    const struct {
        QString format;
        QDate date;
        QString stem;
    } cases[] = {
        {QStringLiteral("M/d/yy"), QDate(2026, 1, 15), QStringLiteral("011526090307")},
        {QStringLiteral("M/d/yy"), QDate(2026, 11, 5), QStringLiteral("110526090307")},
        {QStringLiteral("M/d/yy"), QDate(2026, 1, 5), QStringLiteral("010526090307")},
        {QStringLiteral("dd/MM/yyyy"), QDate(2026, 12, 13), QStringLiteral("13122026090307")},
        {QStringLiteral("d.M.yy"), QDate(2026, 1, 15), QStringLiteral("150126090307")},
        {QStringLiteral("yyyy/M/d"), QDate(2026, 11, 5), QStringLiteral("20261105090307")},
        {QStringLiteral("d MMM yyyy"), QDate(2026, 1, 15), QStringLiteral("15012026090307")},
        {QStringLiteral("dddd, d 'de' MMMM 'de' yyyy"), QDate(2026, 1, 5), QStringLiteral("05012026090307")},
        {QStringLiteral("EEE"), QDate(2026, 1, 5), QStringLiteral("05012026090307")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(frmSmart::DataFileStem(QDateTime(c.date, at), c.format), c.stem);
    }
    // The locale whose short date let two dates meet.
    const QString us = QLocale(QLocale::English, QLocale::UnitedStates).dateFormat(QLocale::ShortFormat);
    EXPECT_NE(frmSmart::DataFileStem(QDateTime(QDate(2026, 1, 15), at), us),
              frmSmart::DataFileStem(QDateTime(QDate(2026, 11, 5), at), us))
        << us.toStdString();
}

// No two loggers of found.ini share a folder: where a logger's folder would meet that of
// a logger listed before it, its own carries its key's digits, in a run of every logger
// and in a run of that logger alone. The same holds for their folders on the FTP server,
// where every logger's folder lies in the one site folder, whatever its save folder, and a
// serial or dial-up logger's is "com" and its port. Two loggers at one host meet there too.
TEST_F(DataPieces, LoggersWhoseFoldersWouldMeetEachKeepTheirOwn) {
    frmSmart& window = frmSmart::Load();
    const QString base = home.appPath() + QStringLiteral("UnloadAll/");
    const QString vx722 = QStringLiteral("VX722");
    const struct {
        Record record;
        QString folder;
        QString remote;  // empty: the folder's own levels
    } loggers[] = {
        {SerialRecord(3, vx722, QString()).set(76, QStringLiteral("::4")), QStringLiteral("ComPort3/VX722/"),
         QStringLiteral("com3/VX722/")},
        {DialupRecord(3, vx722, QString(), QStringLiteral("5551234")).set(76, QStringLiteral("::7")),
         QStringLiteral("ComPort3/VX722_key7/"), QStringLiteral("com3/VX722_key7/")},
        {DialupRecord(3, vx722, QString(), QStringLiteral("5559876")).set(76, QStringLiteral("::9")),
         QStringLiteral("ComPort3/VX722_key9/"), QStringLiteral("com3/VX722_key9/")},
        {DialupRecord(4, vx722, QString(), QStringLiteral("5551234")).set(76, QStringLiteral("::10")),
         QStringLiteral("ComPort4/VX722/"), QStringLiteral("com4/VX722/")},
        {TcpRecord(QStringLiteral("10.0.0.5:7700"), QStringLiteral("VX422"), QStringLiteral("Tank #1"))
             .set(76, QStringLiteral("::11")),
         QStringLiteral("Tank 1/"), QString()},
        {SerialRecord(5, vx722, QStringLiteral("Tank 1")).set(76, QStringLiteral("::12")),
         QStringLiteral("Tank 1_key12/"), QString()},
        {SerialRecord(5, vx722, QStringLiteral("Tank 1"))
             .set(71, home.root() + QStringLiteral("/saves/"))
             .set(76, QStringLiteral("::13")),
         home.root() + QStringLiteral("/saves/Tank 1/"), QStringLiteral("Tank 1_key13/")},
        {TcpRecord(QStringLiteral("10.0.0.5:7700"), QStringLiteral("VX422"), QString())
             .set(76, QStringLiteral("::14")),
         QStringLiteral("10_0_0_5/VX422/"), QString()},
        {TcpRecord(QStringLiteral("10.0.0.5:7701"), QStringLiteral("VX422"), QString())
             .set(76, QStringLiteral("::15")),
         QStringLiteral("10_0_0_5/VX422_key15/"), QString()},
    };
    QList<Record> records;
    for (const auto& logger : loggers)
        records << logger.record;
    writeSettings(records);
    auto folderOf = [&](int slot) {
        const QString& folder = loggers[slot - 1].folder;
        return folder.startsWith(QLatin1Char('/')) ? folder : base + folder;
    };

    modFoundIni::SetProgramArguments(QStringList{});
    ASSERT_TRUE(modFoundIni::LoadLoggerList());
    for (int slot = 1; slot <= static_cast<int>(std::size(loggers)); ++slot) {
        SCOPED_TRACE(slot);
        vms::CurrentVeloMiner = slot;
        sf::ScheduleLetters = series::ScheduleLetters(vms::Model[slot]);
        window.PrepareScheduleFiles(slot, 0);
        EXPECT_EQ(sf::LoggerDir, folderOf(slot));
        EXPECT_TRUE(QDir(sf::LoggerDir).exists());
        const auto& logger = loggers[slot - 1];
        EXPECT_EQ(modLoggerDir::RemoteFolders(slot), (logger.remote.isEmpty() ? logger.folder : logger.remote)
                                                         .split(QLatin1Char('/'), Qt::SkipEmptyParts));
    }

    // A run of one logger alone keeps the folder it has in a run of every logger.
    for (const int slot : {1, 3, 6}) {
        SCOPED_TRACE(slot);
        vms::ResetAllSlots();
        modFoundIni::SetProgramArguments(QStringList{QStringLiteral("::%1").arg(slot == 1   ? 4
                                                                                : slot == 3 ? 9
                                                                                            : 12)});
        ASSERT_TRUE(modFoundIni::LoadLoggerList());
        vms::CurrentVeloMiner = slot;
        sf::ScheduleLetters = series::ScheduleLetters(vms::Model[slot]);
        window.PrepareScheduleFiles(slot, 0);
        EXPECT_EQ(sf::LoggerDir, folderOf(slot));
    }
    modFoundIni::SetProgramArguments(std::nullopt);
}

// Two loggers of one description: each takes the folder whose mark names it (the install
// folder and its key), else the first of its names that is free, or that it had before
// folders were marked (then the first of found.ini took the plain name). A folder another's
// mark names is never taken, nor one whose mark cannot be trusted: a link, a pipe (never
// waited on), a file too large to be a mark.
TEST_F(DataPieces, AFolderGoesToTheLoggerItsMarkNames) {
    const QString base = home.appPath() + QStringLiteral("UnloadAll/");
    writeSettings(
        {SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("Pump")).set(76, QStringLiteral("::4")),
         SerialRecord(5, QStringLiteral("VX722"), QStringLiteral("Pump")).set(76, QStringLiteral("::9"))});
    modFoundIni::SetProgramArguments(QStringList{});
    ASSERT_TRUE(modFoundIni::LoadLoggerList());
    auto mark = [&](const QString& install, const QString& key, const char* lineEnd = "\r\n") {
        return QByteArray("KoHaul keeps this folder") + lineEnd + "Install folder: " + install.toUtf8() +
               lineEnd + "veloMiner: " + key.toUtf8() + lineEnd;
    };
    auto put = [&](const QString& folder, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(base + folder));
        QFile file(base + folder + QStringLiteral("/kohaul-owner.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString install = home.appPath();
    const QString other = home.root() + QStringLiteral("/other-install/");
    const struct {
        const char* name;
        std::function<void()> make;
        QString first, second;
    } cases[] = {
        {"folders of an earlier version",
         [&] {
             QDir().mkpath(base + QStringLiteral("Pump"));
             QDir().mkpath(base + QStringLiteral("Pump_key9"));
         },
         QStringLiteral("Pump"), QStringLiteral("Pump_key9")},
        {"the name taken by another install folder's logger of the key",
         [&] { put(QStringLiteral("Pump"), mark(other, QStringLiteral("::4"))); },
         QStringLiteral("Pump_key4"), QStringLiteral("Pump_key9")},
        {"the name marked for the second",
         [&] { put(QStringLiteral("Pump"), mark(install, QStringLiteral("::9"))); },
         QStringLiteral("Pump_key4"), QStringLiteral("Pump")},
        {"the first's mark at its key's name, the name of neither",
         [&] {
             QDir().mkpath(base + QStringLiteral("Pump"));
             put(QStringLiteral("Pump_key4"), mark(install, QStringLiteral("::4")));
         },
         QStringLiteral("Pump_key4"), QStringLiteral("Pump_key9")},
        {"a mark saved again with other line ends",
         [&] { put(QStringLiteral("Pump"), mark(install, QStringLiteral("::4"), "\n")); },
         QStringLiteral("Pump"), QStringLiteral("Pump_key9")},
        {"a link as the mark",
         [&] {
             put(QStringLiteral("Elsewhere"), mark(install, QStringLiteral("::4")));
             QDir().mkpath(base + QStringLiteral("Pump"));
             QFile::link(base + QStringLiteral("Elsewhere/kohaul-owner.txt"),
                         base + QStringLiteral("Pump/kohaul-owner.txt"));
         },
         QStringLiteral("Pump_key4"), QStringLiteral("Pump_key9")},
        {"a pipe as the mark",
         [&] {
             QDir().mkpath(base + QStringLiteral("Pump"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(base + QStringLiteral("Pump/kohaul-owner.txt")).constData(),
                                0600),
                       0);
         },
         QStringLiteral("Pump_key4"), QStringLiteral("Pump_key9")},
        {"a mark too large to be one",
         [&] { put(QStringLiteral("Pump"), mark(install, QStringLiteral("::4")) + QByteArray(5000, '#')); },
         QStringLiteral("Pump_key4"), QStringLiteral("Pump_key9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(base).removeRecursively();
        c.make();
        EXPECT_EQ(modLoggerDir::LoggerFolder(1, base), base + c.first + QLatin1Char('/'));
        EXPECT_EQ(modLoggerDir::LoggerFolder(2, base), base + c.second + QLatin1Char('/'));
    }
    modFoundIni::SetProgramArguments(std::nullopt);
}

// The record counts come from the job's own line of the directory, found by the job's
// quoted name: a job listed earlier whose name holds it is not taken for it.
TEST_F(DataPieces, RecordCountsFromTheJobDirectory) {
    unloadtest::TcpLogger logger(
        *sim::Scenario::parse(QStringLiteral("model = VX422\njobs = LAKESIDE, LAKE\n"
                                             "data.LAKESIDE.A = 7 from 2026-01-05 00:00:00 every 60\n"
                                             "data.LAKE.A = 3 from 2026-01-05 00:00:00 every 60\n"
                                             "data.LAKE.X = 2 from 2026-01-05 00:00:00 every 60\n")));
    ASSERT_TRUE(unloadtest::ConnectTcp(logger));
    frmSmart& window = frmSmart::Load();
    modOptions::ShowMessages = true;
    run::ScheduleRecords[1].fill(-1);
    ASSERT_TRUE(window.GetDIRJOB(QStringLiteral("LAKE"), 1));
    EXPECT_EQ(run::ScheduleRecords[1][0], 3);
    EXPECT_EQ(run::ScheduleRecords[1][11], 2) << "schedule X";
    EXPECT_EQ(run::ScheduleRecords[1][1], -1) << "a letter the directory does not list keeps its count";

    EXPECT_FALSE(window.GetDIRJOB(QStringLiteral("POND"), 1)) << "a job the logger does not list";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Connection Failed.     "));
}

// An older-series logger's amount of data, whatever number it says, sets a progress bar
// that runs from 0: a negative or huge amount is no number outside what the bar holds.
TEST_F(DataPieces, AnyDataAmountSetsTheProgressBarWithinItsRange) {
    const struct {
        QByteArray amount;
        int maximum;
    } cases[] = {{"5", 5}, {"-1e300", 0}, {"-4", 0}, {"1e300", INT_MAX}, {"2147483648", INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount.toStdString());
        unloadtest::TcpLogger logger(*sim::Scenario::parse(QStringLiteral("model = VX722\n")));
        logger.logger.commands().addWord("2SV", sim::Access::Unlocked, [&c](sim::LoggerSim& l, const auto&) {
            l.reply("2SV:I,0," + c.amount + ":\r\n");
        });
        ASSERT_TRUE(unloadtest::ConnectTcp(logger));
        vms::Model[1] = QStringLiteral("VX722");
        frmSmart& window = frmSmart::Load();
        window.pbStatus.setMaximum(100);
        ASSERT_TRUE(window.GetDataDetails(1));
        EXPECT_EQ(window.pbStatus.minimum(), 0);
        EXPECT_EQ(window.pbStatus.maximum(), c.maximum);
    }
}

// A job name goes back to the logger in one command line: a running job whose name holds a
// line end is said and not unloaded, nothing of its name is sent; a listed one is not
// offered in the chooser.
TEST_F(DataPieces, AJobNameWithALineEndIsNeverSentBack) {
    modOptions::ShowMessages = true;
    {
        SCOPED_TRACE("the running job");
        unloadtest::TcpLogger logger(*sim::Scenario::parse(QStringLiteral("model = VX422\njobs = RIVER\n")));
        logger.logger.commands().addWord("CURJOB", sim::Access::Unlocked, [](sim::LoggerSim& l, const auto&) {
            l.reply("C,1;\"RI\nVER\";\r\n");
        });
        ASSERT_TRUE(unloadtest::ConnectTcp(logger));
        vms::Model[1] = QStringLiteral("VX422");
        frmSmart& window = frmSmart::Load();
        EXPECT_FALSE(window.GetDataDetails(1));
        EXPECT_TRUE(window.JobName.isEmpty());
        EXPECT_FALSE(logger.logger.received().contains("DIRJOB")) << "nothing follows the job's name";
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(
            boxes.boxes()[0].text,
            QStringLiteral("The Name of the Job running in the VX422 holds a Line End : its Data is not "
                           "Unloaded.     "));
        EXPECT_EQ(boxes.boxes()[0].icon(), platform::Dialogs::vbCritical);
    }
    {
        SCOPED_TRACE("the chooser");
        unloadtest::TcpLogger logger(*sim::Scenario::parse(QStringLiteral("model = VX422\njobs = RIVER\n")));
        logger.logger.commands().addWord(
            "DIRJOBS", sim::Access::Unlocked,
            [](sim::LoggerSim& l, const auto&) { l.reply("J,3;\"RIVER\",\"LA\rKE\",\"PO\nND\";\r\n"); });
        ASSERT_TRUE(unloadtest::ConnectTcp(logger));
        vms::Model[1] = QStringLiteral("VX422");
        frmSmart& window = frmSmart::Load();
        const ChooserCancelled chooser;
        EXPECT_FALSE(window.GetDataDetails(1));
        EXPECT_EQ(chooser.listed, QStringList{QStringLiteral("RIVER")});
    }
}

// No job runs: the chooser lists the logger's jobs (not the names of an earlier, longer
// list); closed with Cancel, Esc or its close box, no job is taken and nothing is unloaded,
// without a word.
TEST_F(DataPieces, TheJobChooserClosedWithoutAJob) {
    const struct {
        const char* what;
        CloseBy by;
    } cases[] = {{"Cancel", CloseBy::Cancel}, {"Esc", CloseBy::Escape}, {"the close box", CloseBy::CloseBox}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unloadtest::TcpLogger logger(
            *sim::Scenario::parse(QStringLiteral("model = VX422\njobs = RIVER, LAKE\n")));
        ASSERT_TRUE(unloadtest::ConnectTcp(logger));
        vms::Model[1] = QStringLiteral("VX422");
        modOptions::ShowMessages = true;
        modReply::JobNames[3] = QStringLiteral("GONE");
        frmSmart& window = frmSmart::Load();
        window.JobName = QStringLiteral("EARLIER");
        window.ChosenJob.clear();
        const ChooserCancelled chooser(c.by);
        EXPECT_FALSE(window.GetDataDetails(1));
        EXPECT_TRUE(chooser.closed);
        EXPECT_EQ(chooser.listed, (QStringList{QStringLiteral("RIVER"), QStringLiteral("LAKE")}));
        EXPECT_EQ(chooser.caption, QStringLiteral(" Choose a Job in the VX422 to Unload Data For ..."));
        EXPECT_TRUE(window.JobName.isEmpty());
        EXPECT_TRUE(window.ChosenJob.isEmpty());
        EXPECT_FALSE(frmJob::isLoaded()) << "the chooser starts empty next time";
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_FALSE(logger.logger.received().contains("DIRJOB*")) << "no job, no job directory";
    }
}

}  // namespace
