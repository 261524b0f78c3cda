// The kohaul executable in an install folder that other users may write to: a symbolic link
// at a settings file's name that another user made is never read through, and smart.ini is
// never written through it, made before kohaul starts or while it runs; a link of the
// user's own leads to its file. A settings or language file far larger than any real one
// is said in the log, and the run goes on without it where it can.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/OutputFolder.h"
#include "platform/TextFile.h"
#include "tests/common/TestEnv.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using unloadtest::TcpLogger;

const QString kSummaryNoData = QStringLiteral("No Data was Found to Unload");
constexpr uid_t kOtherUser = 65534;

// What stands at a settings file's name: a link to a file of the user's outside the install
// folder, the user's own or another user's; or a file of gigabytes (sparse).
enum class Planted { OwnLink, OthersLink, Huge };

class KohaulSettings : public ::testing::TestWithParam<Planted> {
protected:
    void SetUp() override {
        if (GetParam() == Planted::OthersLink && ::geteuid() != 0)
            GTEST_SKIP() << "giving a link to another user needs root (the root stage runs it)";
        ASSERT_TRUE(QDir().mkpath(outside));
    }
    // One logger that holds no data, a run at the start that ends the program, the unload
    // window shown, and the language file in use.
    void settings(const TcpLogger& logger) {
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(BaseOptions() + QStringList{QStringLiteral("ShowKoHaulOnStartup=True"),
                                                              QStringLiteral("RunKoHaulOnStartup=True"),
                                                              QStringLiteral("ExitAfterUnload=True"),
                                                              QStringLiteral("UseLangFile=True"),
                                                              QStringLiteral("Language=Deutsch")}));
        home.writeFile(QStringLiteral("found.ini"),
                       FoundIni({TcpRecord(QStringLiteral("127.0.0.1:") + logger.port(),
                                           QStringLiteral("VX722"), QStringLiteral("Alpha"))}));
        home.writeFile(QStringLiteral("Deutsch.txt"), "907:1:10:Keine Daten zum Entladen gefunden\r\n");
    }
    // The install folder's file moved out of it to the user's own folder, and at its name
    // what the test's parameter plants.
    void plant(const QString& name) {
        const QString path = home.file(name);
        const QString target = usersFile(name);
        QFile::remove(target);
        if (QFileInfo::exists(path)) {
            ASSERT_TRUE(QFile::rename(path, target));
        }
        if (GetParam() == Planted::Huge) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.write("SmartTop=1500\r\n"));
            ASSERT_TRUE(file.resize(3LL * 1024 * 1024 * 1024 + 333));
            return;
        }
        ASSERT_TRUE(QFile::link(target, path));
        if (GetParam() == Planted::OthersLink) {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0);
        }
    }
    QString usersFile(const QString& name) const { return outside + QLatin1Char('/') + name; }
    QByteArray kept(const QString& name) const {
        QFile file(usersFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Why the file at the name is not used; empty for the user's own link.
    QString reason() const {
        switch (GetParam()) {
            case Planted::OwnLink:
                return QString();
            case Planted::OthersLink:
                return platform::kNotOwnRefused;
            case Planted::Huge:
                return platform::TooLargeReason();
        }
        return QString();
    }
    QStringList messages() const { return LogMessages(home); }

    testenv::TempHome home;
    const QString outside = home.root() + QStringLiteral("/documents");
    Kohaul kohaul{home};
};

// The options file, the logger list, the language file and the COM port map with a link or
// a huge file at their names: the user's own link is read through; anything else is said in
// the log, and the run goes on in English and with the default ports, or (the options and
// the loggers) is handed over to the control panel, as a missing file is. No file is taken into memory: a
// limit on its address space holds kohaul to that.
TEST_P(KohaulSettings, EachFileItReadsIsReadThroughTheUsersOwnLinkAlone) {
    struct Case {
        const char* file;
        QString said;  // the log's line, with %1 the path and %2 the reason
    };
    const Case cases[] = {
        {"options.ini",
         QStringLiteral("The options file %1 could not be read (%2) : KoHaul Options is started to "
                        "set the options")},
        {"found.ini",
         QStringLiteral("The logger list %1 could not be read (%2) : KoHaul Options is started to set the "
                        "loggers up")},
        {"Deutsch.txt",
         QStringLiteral("The language file %1 could not be read (%2); English texts are used")},
        {"comports.ini",
         QStringLiteral("The COM port map %1 could not be read (%2), so COM ports 1 to 16 are "
                        "/dev/ttyS0 to /dev/ttyS15 until it can be")},
    };
    kohaul.setWrapper(testenv::AddressSpaceLimit());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
        settings(logger);
        home.writeFile(QStringLiteral("comports.ini"), "COM3=/dev/ttyUSB7\r\n");
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        const QString name = QLatin1String(c.file);
        ASSERT_NO_FATAL_FAILURE(plant(name));

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QStringList log = messages();
        // Without its options or its loggers kohaul hands over to the control panel.
        const bool options = name == QLatin1String("options.ini") || name == QLatin1String("found.ini");
        if (reason().isEmpty()) {
            EXPECT_EQ(kohaul.exitCode(), 0);
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last(), kSummaryNoData);
            EXPECT_TRUE(log.filter(QStringLiteral("could not be read")).isEmpty())
                << log.join('\n').toStdString();
            // The language file's text, which the link led to.
            EXPECT_TRUE(kohaul.boxes().last().contains(QStringLiteral("Keine Daten zum Entladen gefunden")))
                << kohaul.boxes().join('\n').toStdString();
        } else {
            EXPECT_TRUE(log.contains(c.said.arg(home.file(name), reason()))) << log.join('\n').toStdString();
            if (options) {
                ASSERT_EQ(kohaul.launches().size(), 1);
                EXPECT_TRUE(kohaul.launches()[0][QStringLiteral("program")].toString().endsWith(
                    QStringLiteral("/kohaulop")));
            } else {
                EXPECT_EQ(kohaul.exitCode(), 0);
                EXPECT_EQ(log.last(), kSummaryNoData) << "the run goes on";
            }
        }
        QFile::remove(home.file(name));
    }
}

INSTANTIATE_TEST_SUITE_P(, KohaulSettings,
                         ::testing::Values(Planted::OwnLink, Planted::OthersLink, Planted::Huge),
                         [](const ::testing::TestParamInfo<Planted>& test) -> std::string {
                             switch (test.param) {
                                 case Planted::OwnLink:
                                     return "TheUsersOwnLink";
                                 case Planted::OthersLink:
                                     return "AnotherUsersLink";
                                 case Planted::Huge:
                                     return "AFileOfGigabytes";
                             }
                             return "";
                         });

using KohaulWindowPosition = KohaulSettings;

// smart.ini, which kohaul writes as its window closes, with a link at its name made before
// kohaul starts or while its run goes on: the user's own link leads to its file, which
// gives the window its place and takes it back; another user's is never followed, the log
// says why the place was not kept, and what the link leads to stays as it was.
TEST_P(KohaulWindowPosition, SmartIniFollowsOnlyTheUsersOwnLink) {
    const QString name = QStringLiteral("smart.ini");
    const QByteArray place = "SmartTop=1500\r\nSmartLeft=210\r\n";
    const QByteArray elsewhere = "SmartTop=2400\r\nSmartLeft=45\r\n";
    for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(beforeStart ? "made before kohaul starts" : "made while the run goes on");
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
        settings(logger);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QFile::remove(home.file(name));
        home.writeFile(name, place);
        if (beforeStart) {
            ASSERT_NO_FATAL_FAILURE(plant(name));
        }

        ASSERT_TRUE(kohaul.start()) << kohaul.errors().toStdString();
        if (!beforeStart) {
            ASSERT_TRUE(PumpUntil([&] { return !logger.logger.commandsReceived().isEmpty(); }, 30000));
            ASSERT_NO_FATAL_FAILURE(plant(name));
            // The user's file the link leads to holds another place: what the window
            // closing writes shows.
            QFile target(usersFile(name));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(target.write(elsewhere));
        }
        ASSERT_TRUE(kohaul.finish()) << kohaul.errors().toStdString();

        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.file(name)).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
        const QStringList log = messages();
        const QString refused = QStringLiteral("The settings file ") + home.file(name) +
                                QStringLiteral(" could not be written (") + platform::kNotOwnRefused +
                                QStringLiteral(")");
        if (GetParam() == Planted::OwnLink) {
            // The place read at the start (through the link when it stood there) is kept.
            EXPECT_EQ(kept(name), place);
            EXPECT_TRUE(log.filter(refused).isEmpty()) << log.join('\n').toStdString();
        } else {
            EXPECT_EQ(kept(name), beforeStart ? place : elsewhere)
                << "what the link leads to stays as it was";
            EXPECT_EQ(log.filter(refused).size(), 1) << log.join('\n').toStdString();
        }
        EXPECT_TRUE(QDir(home.appPath())
                        .entryList({QStringLiteral(".*kohaul-new*")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
    }
}

// kohaul.log, which kohaul adds lines to, with a link at its name: the user's own link leads
// to its file, which gets the run's lines; another user's is never written through, and the
// box says the log could not be written.
TEST_P(KohaulWindowPosition, TheLogIsWrittenThroughTheUsersOwnLinkAlone) {
    const QString name = QStringLiteral("kohaul.log");
    const QByteArray before = "16/12/2026 07:41:09: kept\r\n";
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    settings(logger);
    home.writeFile(name, before);
    ASSERT_NO_FATAL_FAILURE(plant(name));

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0);
    const QString failure = QStringLiteral("Log File Failure : ") + home.file(name);
    if (GetParam() == Planted::OwnLink) {
        EXPECT_TRUE(kept(name).startsWith(before));
        EXPECT_TRUE(kept(name).contains(kSummaryNoData.toUtf8())) << kept(name).toStdString();
        EXPECT_TRUE(kohaul.boxes().filter(failure).isEmpty()) << kohaul.boxes().join('\n').toStdString();
    } else {
        EXPECT_EQ(kept(name), before) << "what the link leads to stays as it was";
        EXPECT_EQ(kohaul.boxes().filter(failure).size(), 1) << kohaul.boxes().join('\n').toStdString();
    }
}

// The install folder replaced by a link, where the folder it stands in is shared (the folder
// moved away, the link made in its place): the user's own link leads to the folder, where
// the run goes on and logs; another user's is never followed, so nothing is read or written
// where it leads (no log, no window place), and kohaul hands over to the control panel.
TEST_P(KohaulWindowPosition, TheInstallFolderReplacedByALinkIsFollowedOnlyWhenItIsTheUsersOwn) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    settings(logger);
    const QString install = home.appPath().chopped(1);
    const QString moved = home.root() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(install, moved));
    ASSERT_TRUE(QFile::link(moved, install));
    if (GetParam() == Planted::OthersLink) {
        ASSERT_TRUE(testenv::GiveToOtherUser(install));
    }
    const QStringList before = QDir(moved).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QStringList after = QDir(moved).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (GetParam() == Planted::OwnLink) {
        EXPECT_EQ(kohaul.exitCode(), 0);
        EXPECT_EQ(messages().value(messages().size() - 1), kSummaryNoData);
    } else {
        EXPECT_EQ(after, before) << "nothing is written where the link leads";
        EXPECT_TRUE(kohaul.boxes().isEmpty()) << kohaul.boxes().join('\n').toStdString();
        ASSERT_EQ(kohaul.launches().size(), 1);
        EXPECT_TRUE(
            kohaul.launches()[0][QStringLiteral("program")].toString().endsWith(QStringLiteral("/kohaulop")));
    }
    QFile::remove(install);
    ASSERT_TRUE(QDir().rename(moved, install));
}

// kohaul.log past its size moves to kohaul.log.bak in one step, in the install folder, and
// keeps its permissions; another user's file or link at either name (or a folder at the
// backup's) is never moved, replaced or written through: the box and the log itself say the
// log could not be kept so, and the run's lines still go to the log as it stands.
TEST(KohaulLog, MovesToItsBackupOnlyFromAndOverTheUsersOwnFiles) {
    testenv::TempHome home;
    Kohaul kohaul{home};
    const QString log = home.file(QStringLiteral("kohaul.log"));
    const QString backup = home.file(QStringLiteral("kohaul.log.bak"));
    const QString usersFile = home.root() + QStringLiteral("/notes.txt");
    const QByteArray old = "16/12/2026 07:41:09: " + QByteArray(2000, 'o') + "\r\n";
    enum class At { Nothing, UsersOwn, OthersFile, OthersLink, Folder };
    struct Case {
        const char* what;
        At log;
        At backup;
    };
    const Case cases[] = {
        {"the user's own log and backup", At::UsersOwn, At::UsersOwn},
        {"a folder at the backup's name", At::UsersOwn, At::Folder},
        {"another user's link at the backup's name", At::UsersOwn, At::OthersLink},
        {"another user's file at the backup's name", At::UsersOwn, At::OthersFile},
        {"another user's log, open to all", At::OthersFile, At::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.log != At::UsersOwn || (c.backup != At::UsersOwn && c.backup != At::Folder)) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "giving a file to another user needs root (the root stage runs it)";
        }
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni({QStringLiteral("ShowMessages=True"), QStringLiteral("SaveLogFile=True"),
                                   QStringLiteral("LogFileSize=1"), QStringLiteral("RunKoHaulOnStartup=True"),
                                   QStringLiteral("ExitAfterUnload=True")}));
        home.writeFile(QStringLiteral("found.ini"),
                       FoundIni({TcpRecord(QStringLiteral("127.0.0.1:") + logger.port(),
                                           QStringLiteral("VX722"), QStringLiteral("Alpha"))}));
        for (const QString& path : {log, backup, usersFile})
            QFile::remove(path);
        QDir(backup).removeRecursively();
        home.writeFile(QStringLiteral("kohaul.log"), old);
        ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), c.log == At::OthersFile ? 0666 : 0640), 0);
        if (c.log == At::OthersFile) {
            ASSERT_TRUE(testenv::GiveToOtherUser(log, 0666));
        }
        home.writeFile(QStringLiteral("../notes.txt"), "the user's notes\r\n");
        if (c.backup == At::UsersOwn || c.backup == At::OthersFile) {
            home.writeFile(QStringLiteral("kohaul.log.bak"), "an older backup\r\n");
        }
        if (c.backup == At::OthersFile) {
            ASSERT_TRUE(testenv::GiveToOtherUser(backup, 0644));
        }
        if (c.backup == At::OthersLink) {
            ASSERT_TRUE(QFile::link(usersFile, backup));
            ASSERT_TRUE(testenv::GiveToOtherUser(backup));
        }
        if (c.backup == At::Folder) {
            ASSERT_TRUE(QDir().mkpath(backup));
        }

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0);
        const QByteArray now = home.readFile(QStringLiteral("kohaul.log"));
        EXPECT_TRUE(now.contains(kSummaryNoData.toUtf8())) << "the run's lines are logged";
        EXPECT_EQ(home.readFile(QStringLiteral("../notes.txt")), "the user's notes\r\n");
        const QStringList failures = kohaul.boxes().filter(QStringLiteral("Log File Failure"));
        struct stat st {};
        if (c.log == At::UsersOwn && c.backup == At::UsersOwn) {
            EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
            EXPECT_EQ(home.readFile(QStringLiteral("kohaul.log.bak")), old);
            ASSERT_EQ(::lstat(QFile::encodeName(backup).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << "the log keeps its permissions as the backup";
            EXPECT_FALSE(now.startsWith(old));
            continue;
        }
        // Said once, naming the log and the name that stood in the way.
        const QString in = c.log == At::OthersFile ? QString() : QStringLiteral("kohaul.log.bak: ");
        ASSERT_EQ(failures.size(), 1) << kohaul.boxes().join('\n').toStdString();
        const QString failure = QStringLiteral("Log File Failure : ") + log + QStringLiteral(" (") + in +
                                platform::kNotOwnRefused + QLatin1Char(')');
        EXPECT_TRUE(failures[0].contains(failure)) << failures[0].toStdString();
        EXPECT_EQ(now.count(failure.toUtf8()), 1) << "the log that still takes lines says it once too";
        EXPECT_TRUE(now.startsWith(old)) << "the log was not moved";
        ASSERT_EQ(::lstat(QFile::encodeName(backup).constData(), &st), c.backup == At::Nothing ? -1 : 0);
        if (c.backup == At::Folder) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            continue;
        }
        if (c.backup != At::Nothing) {
            EXPECT_EQ(st.st_uid, testenv::OtherUser()) << "another user's stays theirs";
            EXPECT_EQ(S_ISLNK(st.st_mode), c.backup == At::OthersLink);
        }
        if (c.backup == At::OthersFile) {
            EXPECT_EQ(home.readFile(QStringLiteral("kohaul.log.bak")), "an older backup\r\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, KohaulWindowPosition, ::testing::Values(Planted::OwnLink, Planted::OthersLink),
                         [](const ::testing::TestParamInfo<Planted>& test) -> std::string {
                             return test.param == Planted::OwnLink ? "TheUsersOwnLink" : "AnotherUsersLink";
                         });

}  // namespace
