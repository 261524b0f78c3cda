// Loggers and their folders, with the kohaul executable against logger-sim: two install
// folders whose loggers save below one folder, unloading at once; runs of an install
// folder where kohaul.lock cannot be made; and a logger that keeps its folder, its
// last-unload time, its database and its folder on the FTP server while other loggers are
// deleted, moved or added in found.ini.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <map>

#include "platform/UserSetting.h"
#include "tests/peers/FtpPeer.h"
#include "tests/peers/SqliteTool.h"
#include "tests/unload_data/DataTestSupport.h"

namespace {

using namespace datatest;
using enginetest::LoggerSimProcess;
using enginetest::TcpRecord;
using testenv::PumpUntil;
using unloadtest::TcpLogger;

// A job-based logger running JOB1 whose schedule A logs a record a minute from `from`, and
// `grow` more after each complete unload; its stream goes out in chunks of 37 records.
QByteArray JobLogger(int records, const QString& from, int grow) {
    return QStringLiteral(
               "model = VX422\n"
               "jobs = JOB1\n"
               "current_job = JOB1\n"
               "channels.A = Temp:degC, Flow:l/s\n"
               "data.JOB1.A = %1 from %2 every 60 grow %3\n"
               "stream_chunk_records = 37\n"
               "stream_pause_ms = 1500\n")
        .arg(records)
        .arg(from)
        .arg(grow)
        .toUtf8();
}

sim::Scenario Parsed(const QByteArray& text) {
    QString error;
    const auto scenario = sim::Scenario::parse(QString::fromUtf8(text), &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(sim::Scenario());
}

// Schedule A of a job-based logger as CSV, only what is new at each unload, saved below
// the folder, with the key.
enginetest::Record Logger(const QString& address, const QString& description, const QString& saves,
                          const QString& key, int timeout = enginetest::kTimeout) {
    return WithSchedules(TcpRecord(address, QStringLiteral("VX422"), description, timeout),
                         QStringLiteral("ABCDEFGHIJKX"),
                         {QStringLiteral("A"), QStringLiteral("A"), QString(), QStringLiteral("A")})
        .set(71, saves)
        .set(76, key);
}

// The rows are exactly the records from `from` a minute apart, `count` of them, each once.
void ExpectRecords(const QStringList& rows, const QString& from, int count) {
    const QDateTime first = QDateTime::fromString(from, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList times;
    for (int k = 0; k < count; ++k)
        times << first.addSecs(60 * k).toString(QStringLiteral("yyyy/MM/dd,HH:mm:ss"));
    QStringList got;
    for (const QString& row : rows)
        got << row.left(19);
    EXPECT_EQ(got, times);
}

// The messages of an install folder's kohaul.log, without their dates and times.
QStringList LogOf(const QString& installFolder) {
    QFile file(installFolder + QStringLiteral("kohaul.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList messages;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        messages << (colon < 0 ? line : line.mid(colon + 2)).trimmed();
    }
    return messages;
}

// An install folder of its own, recorded for the folder kohaul is started from.
struct Install {
    Install(const testenv::TempHome& home, const QString& name)
        : folder(home.root() + QLatin1Char('/') + name + QLatin1Char('/')),
          start(home.root() + QLatin1Char('/') + name + QStringLiteral("-start")) {
        QDir().mkpath(folder);
        QDir().mkpath(start);
        EXPECT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(start), folder.chopped(1)));
    }
    void settings(const QList<enginetest::Record>& records, const QStringList& options = {}) const {
        Write(QStringLiteral("options.ini"),
              enginetest::OptionsIni(enginetest::BaseOptions() + options +
                                     QStringList{QStringLiteral("RunKoHaulOnStartup=True"),
                                                 QStringLiteral("ExitAfterUnload=True")}));
        Write(QStringLiteral("found.ini"), enginetest::FoundIni(records));
    }
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString folder;
    QString start;
};

// The mark kohaul keeps in a logger's folder names the install folder and the key.
void ExpectMark(const QString& loggerFolder, const QString& installFolder, const QString& key) {
    const QString mark = FileText(loggerFolder + QStringLiteral("kohaul-owner.txt"));
    EXPECT_TRUE(mark.contains(QStringLiteral("\r\nInstall folder: ") + installFolder +
                              QStringLiteral("\r\nveloMiner: ") + key + QStringLiteral("\r\n")))
        << mark.toStdString();
}

class LoggerFolders : public ::testing::Test {
protected:
    QString Kohaul() const { return testenv::ProgramPath(QStringLiteral("kohaul")); }
    testenv::TempHome home;
};

// Two technicians' install folders whose loggers save below one shared folder, unloading
// at once: the second runs whole while the first one's stream is under way. Neither
// shares a working file or a folder with the other, so each logger's CSV file holds every
// record of its own once, and the next unload of each goes on from its own last record.
// Two loggers of one description and key (each the first of its install folder) get a
// folder each: the second the name with its key's digits.
TEST_F(LoggerFolders, TwoInstallFoldersUnloadingBelowOneFolderAtOnceLoseNothing) {
    const Install north(home, QStringLiteral("north")), south(home, QStringLiteral("south"));
    const struct {
        const char* name;
        QString first, second;              // descriptions
        QString firstFolder, secondFolder;  // below the shared folder
    } cases[] = {
        {"loggers of two names", QStringLiteral("Lake"), QStringLiteral("Weir"), QStringLiteral("Lake/"),
         QStringLiteral("Weir/")},
        {"loggers of one name and key", QStringLiteral("Tank"), QStringLiteral("Tank"),
         QStringLiteral("Tank/"), QStringLiteral("Tank_key1/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shared =
            home.root() + QStringLiteral("/share-") + QString::number(&c - cases) + QLatin1Char('/');
        LoggerSimProcess first(home.root(), QStringLiteral("first"),
                               JobLogger(403, QStringLiteral("2026-02-03 00:00:00"), 7), false);
        LoggerSimProcess second(home.root(), QStringLiteral("second"),
                                JobLogger(211, QStringLiteral("2026-04-07 09:00:00"), 5), false);
        ASSERT_TRUE(first.started() && second.started());
        // The first logger's time-out outlasts the second run: its stream only waits.
        north.settings({Logger(QStringLiteral("127.0.0.1:") + first.endpoint(), c.first, shared,
                               QStringLiteral("::1"), 3000)});
        south.settings({Logger(QStringLiteral("127.0.0.1:") + second.endpoint(), c.second, shared,
                               QStringLiteral("::1"))});
        testenv::ProgramRun northRun(Kohaul(), home), southRun(Kohaul(), home);

        ASSERT_TRUE(northRun.start({}, north.start));
        // The first run's stream is under way (in its logger's folder, or where it lay before
        // in the shared folder): its logger holds the rest back while the second run unloads.
        const QString stream = shared + c.firstFolder + QStringLiteral("kohaul-stream.tmp");
        const QString before = shared + QStringLiteral("temp");
        ASSERT_TRUE(
            PumpUntil([&] { return QFileInfo(stream).size() > 0 || QFileInfo(before).size() > 0; }, 30000))
            << northRun.errors().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
        const bool southEnded = southRun.run({}, south.start);
        ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);
        ASSERT_TRUE(southEnded) << southRun.errors().toStdString();
        ASSERT_TRUE(northRun.finish()) << northRun.errors().toStdString();
        EXPECT_EQ(northRun.exitCode(), 0) << LogOf(north.folder).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(southRun.exitCode(), 0) << LogOf(south.folder).join(QLatin1Char('\n')).toStdString();
        ExpectRecords(CsvRows(shared + c.firstFolder, QStringLiteral("*A.csv")),
                      QStringLiteral("2026-02-03 00:00:00"), 403);
        ExpectRecords(CsvRows(shared + c.secondFolder, QStringLiteral("*A.csv")),
                      QStringLiteral("2026-04-07 09:00:00"), 211);
        EXPECT_EQ(FilesIn(shared, QStringLiteral("*")), QStringList()) << "no work file in the shared folder";
        ExpectMark(shared + c.firstFolder, north.folder, QStringLiteral("::1"));
        ExpectMark(shared + c.secondFolder, south.folder, QStringLiteral("::1"));

        // Each goes on from its own last record, in its own folder.
        ASSERT_TRUE(southRun.run({}, south.start)) << southRun.errors().toStdString();
        ASSERT_TRUE(northRun.run({}, north.start)) << northRun.errors().toStdString();
        ExpectRecords(CsvRows(shared + c.firstFolder, QStringLiteral("*A.csv")),
                      QStringLiteral("2026-02-03 00:00:00"), 403 + 7);
        ExpectRecords(CsvRows(shared + c.secondFolder, QStringLiteral("*A.csv")),
                      QStringLiteral("2026-04-07 09:00:00"), 211 + 5);
        EXPECT_EQ(QDir(shared).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList({c.firstFolder.chopped(1), c.secondFolder.chopped(1)}));
    }
}

// An install folder that cannot be written (kohaul.lock cannot be made there; only its
// log can be written): a second run started while the first waits on a logger that never
// answers does not speak to that logger, whose folder the first run holds. It says so,
// unloads the other logger, and ends with the code of a logger not unloaded.
TEST_F(LoggerFolders, WhereKohaulLockCannotBeMadeEachLoggerFolderIsLocked) {
    const QStringList mountNamespace = MountNamespace(home.root());
    if (mountNamespace.isEmpty())
        GTEST_SKIP() << "this machine refuses a mount namespace, to root and in a user namespace";
    auto quiet = sim::Scenario::forModel(QStringLiteral("VX422"));
    quiet.silent = true;
    TcpLogger held(quiet);
    TcpLogger river(Parsed(JobLogger(59, QStringLiteral("2026-05-11 06:00:00"), 3)));
    const QString saves = home.root() + QStringLiteral("/saves/");
    const QString heldAt = QStringLiteral("127.0.0.1:") + held.port();
    const Install install(home, QStringLiteral("install-ro"));
    install.settings({Logger(heldAt, QStringLiteral("Held"), saves, QStringLiteral("::1"), 30000),
                      Logger(QStringLiteral("127.0.0.1:") + river.port(), QStringLiteral("River"), saves,
                             QStringLiteral("::2"))});
    install.Write(QStringLiteral("kohaul.log"), QByteArray());
    const QStringList wrapper =
        mountNamespace + QStringList{QStringLiteral("bash"), QStringLiteral(FAULTY_DISK_SCRIPT),
                                     QStringLiteral("ro"),   install.folder.chopped(1),
                                     QStringLiteral("rw"),   install.folder + QStringLiteral("kohaul.log"),
                                     QStringLiteral("--")};
    testenv::ProgramRun first(Kohaul(), home), second(Kohaul(), home);
    first.setWrapper(wrapper);
    second.setWrapper(wrapper);

    ASSERT_TRUE(first.start({}, install.start));
    const QString heldFolder = saves + QStringLiteral("Held/");
    ASSERT_TRUE(PumpUntil(
        [&] { return QFileInfo::exists(heldFolder + QStringLiteral("kohaul-folder.lock")); }, 20000))
        << "the first run holds the folder of the logger it waits on; " << first.errors().toStdString();
    ASSERT_TRUE(second.run({}, install.start)) << second.errors().toStdString();
    ASSERT_NE(second.exitCode(), 125) << "the faults could not be set up: " << second.errors().toStdString();
    EXPECT_EQ(second.exitCode(), 2);
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    EXPECT_FALSE(first.finish());

    const QStringList log = LogOf(install.folder);
    const QString noLock = QStringLiteral("The Lock File ") + install.folder +
                           QStringLiteral(
                               "kohaul.lock cannot be Made : each veloMiner's Folder is Locked while it is "
                               "Unloaded");
    EXPECT_EQ(log.count(noLock), 2) << log.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression inUse(
        QStringLiteral("^The Folder ") + QRegularExpression::escape(heldFolder) +
        QStringLiteral(" of Held is in use by another KoHaul \\(process [1-9][0-9]*\\) : "
                       "this veloMiner is left for a later Unload$"));
    EXPECT_EQ(log.filter(inUse).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Looking for Held at ") + heldAt + QStringLiteral(" ...")), 1)
        << "only the first run speaks to the logger";
    ExpectRecords(CsvRows(saves + QStringLiteral("River/"), QStringLiteral("*A.csv")),
                  QStringLiteral("2026-05-11 06:00:00"), 59);
    EXPECT_EQ(log.count(QStringLiteral("Unload incomplete")), 1);
    EXPECT_EQ(FilesIn(heldFolder, QStringLiteral("*.ini")), QStringList()) << "no last-unload time";
}

// A pipe at the name of a logger's folder lock: no lock can be made there, so nothing of the
// logger is unloaded into that folder; the run does not wait on the pipe, names it, and ends
// with the code of data that could not be written.
TEST_F(LoggerFolders, AFolderWhereNoLockCanBeMadeTakesNothing) {
    TcpLogger river(Parsed(JobLogger(31, QStringLiteral("2026-05-11 06:00:00"), 3)));
    const QString saves = home.root() + QStringLiteral("/saves/");
    const QString folder = saves + QStringLiteral("River/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("kohaul-folder.lock")).constData(), 0600),
              0);
    const Install install(home, QStringLiteral("install"));
    install.settings({Logger(QStringLiteral("127.0.0.1:") + river.port(), QStringLiteral("River"), saves,
                             QStringLiteral("::2"))});
    testenv::ProgramRun kohaul(Kohaul(), home);
    ASSERT_TRUE(kohaul.run({}, install.start)) << "no wait on the pipe; " << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 1);
    const QStringList log = LogOf(install.folder);
    EXPECT_TRUE(log.contains(QStringLiteral("The Output Folder cannot be Written : ") + folder +
                             QStringLiteral(" (") + folder +
                             QStringLiteral("kohaul-folder.lock is a named pipe, not a lock file)")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FilesIn(folder, QStringLiteral("*")), QStringList()) << "nothing written there";
}

// Two loggers at one address without a description share a folder name: the first
// unloaded takes it, the second its name with its key's digits. Each keeps its folder,
// its last-unload time, its database and its folder on the FTP server when the first is
// deleted from found.ini, when the two swap lines, and when a third of that name is listed
// before both: the third gets a folder of its own and never the first one's.
TEST_F(LoggerFolders, ALoggerKeepsItsFolderWhenOthersAreDeletedMovedOrAdded) {
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    struct Simulated {
        QString key;
        QString from;
        int records;
        int grow;
        QString folder;  // below UnloadAll/127_0_0_1/
        std::unique_ptr<TcpLogger> sim;
        int unloads = 0;
    };
    Simulated loggers[] = {
        {QStringLiteral("::1"), QStringLiteral("2026-06-01 00:00:00"), 23, 3, QStringLiteral("VX422"), {}},
        {QStringLiteral("::2"),
         QStringLiteral("2026-03-02 00:00:00"),
         17,
         4,
         QStringLiteral("VX422_key2"),
         {}},
        {QStringLiteral("::3"),
         QStringLiteral("2025-11-09 00:00:00"),
         13,
         2,
         QStringLiteral("VX422_key3"),
         {}},
    };
    for (auto& l : loggers)
        l.sim = std::make_unique<TcpLogger>(Parsed(JobLogger(l.records, l.from, l.grow)));
    auto record = [&](const Simulated& l) {
        return Logger(QStringLiteral("127.0.0.1:") + l.sim->port(), QString(), QString(), l.key)
            .set(70, QStringLiteral("1"))
            .set(79, QStringLiteral("1"));
    };
    const QStringList servers{
        QStringLiteral("SiteID=North Site"), QStringLiteral("FTPServername=") + ftp.address(),
        QStringLiteral("FTPUserName=") + ftp.options().user,
        QStringLiteral("FTPPassword=") + ftp.options().password, QStringLiteral("FTPTimeout=20")};
    const Install install(home, QStringLiteral("install"));
    const QString installBase = install.folder + QStringLiteral("UnloadAll/127_0_0_1/");

    const struct {
        const char* name;
        QList<int> listed;  // loggers by index, in found.ini's order
    } runs[] = {
        {"both listed", {0, 1}},
        {"the first deleted", {1}},
        {"the two swapped", {1, 0}},
        {"a third of the name listed first", {2, 0, 1}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        QList<enginetest::Record> records;
        for (const int k : r.listed)
            records << record(loggers[k]);
        install.settings(records, servers);
        QFile::remove(install.folder + QStringLiteral("kohaul.log"));
        testenv::ProgramRun kohaul(Kohaul(), home);
        ASSERT_TRUE(kohaul.run({}, install.start)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << LogOf(install.folder).join(QLatin1Char('\n')).toStdString();

        for (const int k : r.listed) {
            Simulated& l = loggers[k];
            SCOPED_TRACE(l.key.toStdString());
            ++l.unloads;
            const QString folder = installBase + l.folder + QLatin1Char('/');
            const QStringList rows = CsvRows(folder, QStringLiteral("*A.csv"));
            ExpectRecords(rows, l.from, l.records + l.grow * (l.unloads - 1));
            ExpectMark(folder, install.folder, l.key);
            // Asked only for what came after its own last record.
            const QStringList asked = [&] {
                QStringList lines;
                for (const QByteArray& line : l.sim->logger.commandsReceived())
                    if (line.startsWith("U\"")) lines << QString::fromLatin1(line);
                return lines;
            }();
            ASSERT_EQ(asked.size(), l.unloads);
            if (l.unloads > 1) {
                const QString last = rows.value(rows.size() - l.grow - 1).left(19);
                EXPECT_EQ(asked.last(), QStringLiteral("U\"JOB1\"A[") + last + QStringLiteral(",0.000001]"));
            }
            EXPECT_EQ(peers::Sqlite3(folder + QStringLiteral("VX422.mdb"),
                                     QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
                      QString::number(rows.size()));
        }
        // On the FTP server each logger's folder is named as its own on the disk, and holds
        // its data files.
        std::map<QString, QByteArray> local;
        for (const auto& l : loggers) {
            const QString folder = installBase + l.folder + QLatin1Char('/');
            for (const QString& name : FilesIn(folder, QStringLiteral("*A.csv")))
                local[QStringLiteral("NorthSite/127_0_0_1/") + l.folder + QLatin1Char('/') + name] =
                    FileText(folder + name).toUtf8();
        }
        std::map<QString, QByteArray> served;
        QDirIterator it(ftp.root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            served[path.mid(ftp.root().size() + 1)] = FileText(path).toUtf8();
        }
        EXPECT_EQ(served, local);
    }
    EXPECT_EQ(loggers[0].unloads, 3);
}

}  // namespace
