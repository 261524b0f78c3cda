// The settings files of an install folder that other users may write to, as the control
// panel and kohaul-config write them: a symbolic link at a file's name that another user
// made is never written through (nor read), made before the program starts or while its
// window is open; a link of the user's own leads to its file. A language file or a COM port
// map far larger than any real one is said, never read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

#include "library/modAppPath.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modStartUp.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "platform/OutputFolder.h"
#include "platform/PathWalk.h"
#include "platform/TextFile.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/options_panel/StartUpTestSupport.h"

namespace {

using startuptest::FoundIni;
using startuptest::LoggerRecord;
using startuptest::OptionsIni;
using startuptest::WriteFile;

// Whose link stands at a settings file's name.
enum class Owner { User, Other };

std::string OwnerName(const ::testing::TestParamInfo<Owner>& info) {
    return info.param == Owner::User ? "TheUsersOwn" : "AnotherUsers";
}

constexpr uid_t kOtherUser = 65534;

// What the user keeps outside the install folder, which a link at a settings file's name
// leads to.
const QByteArray kUsersFile = "# the user's own file\nexport PATH=$HOME/bin:$PATH\n";

class SharedInstallFolder : public ::testing::TestWithParam<Owner> {
protected:
    void SetUp() override {
        if (GetParam() == Owner::Other && ::geteuid() != 0)
            GTEST_SKIP() << "giving a link to another user needs root (the root stage runs it)";
        ASSERT_TRUE(QDir().mkpath(outside));
    }
    // A link at the install folder's file to a file of the user's outside it, holding
    // `bytes`: the user's own, or given to another user as one they made would be.
    void plantLink(const QString& name, const QByteArray& bytes) {
        const QString target = usersFile(name);
        WriteFile(outside, QFileInfo(target).fileName(), bytes);
        const QString link = install + name;
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        if (GetParam() == Owner::Other) {
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kOtherUser, kOtherUser), 0);
        }
    }
    QString usersFile(const QString& name) const { return outside + QStringLiteral("/") + name + ".kept"; }
    // What the user's file a link leads to holds.
    QByteArray kept(const QString& name) const {
        QFile file(usersFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The link is still there as it was planted.
    void expectLinkStands(const QString& name) const {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(install + name).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name.toStdString();
        EXPECT_EQ(st.st_uid, GetParam() == Owner::Other ? kOtherUser : ::geteuid());
    }
    // Nothing of a write is left in the folder.
    QStringList leftovers() const {
        return QDir(install).entryList({QStringLiteral(".*kohaul-new*")}, QDir::Files | QDir::Hidden);
    }

    testenv::TempHome home;
    const QString install = home.appPath();
    const QString outside = home.root() + QStringLiteral("/documents");
};

// ---- kohaul-config

using ConfigToolLinks = SharedInstallFolder;

// Each settings file kohaul-config writes, with a link at its name: the user's own leads
// to its file, which takes what was asked; another user's is refused, naming the file,
// and what it leads to stays as it was.
TEST_P(ConfigToolLinks, EachFileItWritesFollowsOnlyTheUsersOwnLink) {
    struct Case {
        const char* file;
        QStringList arguments;
        QString written;  // a line the file holds once written
        QByteArray before = kUsersFile;
    };
    const QString start = home.root() + QStringLiteral("/start");
    ASSERT_TRUE(QDir().mkpath(start));
    const QString logger = QStringLiteral("link=127.0.0.1:7713;model=VX422;description=Weir_3");
    const Case cases[] = {
        {"options.ini",
         {QStringLiteral("--option"), QStringLiteral("SiteID=Marsh_7")},
         QStringLiteral("SiteID=Marsh_7")},
        {"found.ini",
         {QStringLiteral("--logger"), logger},
         QStringLiteral("1veloMinerSettings=127.0.0.1:7713,VX422,")},
        // The list of the first logger of a new folder, whose key is "::2".
        {"emaillist2.ini",
         {QStringLiteral("--logger"), logger + QStringLiteral(";mailto=ops@weir.example")},
         QStringLiteral("0:ops@weir.example")},
        // An empty file: a folder whose stamp it takes is stamped.
        {"install.ini",
         {QStringLiteral("--register"), start},
         QStringLiteral("KoHaul was installed on "),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QDir(install).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install));
        const QString name = QLatin1String(c.file);
        ASSERT_NO_FATAL_FAILURE(plantLink(name, c.before));

        testenv::ProgramRun config(QStringLiteral(KOHAUL_CONFIG_PATH), home);
        ASSERT_TRUE(config.run(QStringList{QStringLiteral("--install"), install} + c.arguments, home.root()));
        expectLinkStands(name);
        const QString kept = QString::fromUtf8(this->kept(name));
        if (GetParam() == Owner::User) {
            EXPECT_EQ(config.exitCode(), 0) << config.errors().toStdString();
            EXPECT_TRUE(kept.startsWith(c.written) || kept.contains(QStringLiteral("\r\n") + c.written))
                << kept.toStdString();
        } else {
            EXPECT_EQ(config.exitCode(), 2);
            EXPECT_TRUE(config.errors().contains(install + name)) << config.errors().toStdString();
            EXPECT_TRUE(config.errors().contains(platform::kNotOwnRefused)) << config.errors().toStdString();
            EXPECT_EQ(kept.toUtf8(), c.before) << "what the link leads to stays as it was";
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, ConfigToolLinks, ::testing::Values(Owner::User, Owner::Other), OwnerName);

// A link on the way to a settings file: a folder of the install folder that the user's own
// link at options.ini leads through, replaced by a link; or the install folder itself
// replaced by a link, where the folder it stands in is shared. The user's own link there
// leads on; another user's refuses the file as one at its name does, naming the link, and
// what it leads to stays as it was.
TEST_P(ConfigToolLinks, ALinkOnTheWayIsFollowedOnlyWhenItIsTheUsersOwn) {
    struct Case {
        const char* what;
        QString link;    // the link on the way
        QString folder;  // the folder it leads to, which gets options.ini
    };
    const QString shared = home.root() + QStringLiteral("/shared");
    const Case cases[] = {
        {"a folder the user's own link at the name leads through", install + QStringLiteral("cfg"),
         outside + QStringLiteral("/other-app")},
        {"the install folder itself", shared + QStringLiteral("/install"),
         outside + QStringLiteral("/moved")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(c.folder));
        ASSERT_TRUE(QDir().mkpath(shared));
        WriteFile(c.folder, QStringLiteral("options.ini"), kUsersFile);
        const bool throughCfg = c.link.startsWith(install);
        QString installArgument = install;
        if (throughCfg) {
            QFile::remove(install + QStringLiteral("options.ini"));
            ASSERT_TRUE(
                QFile::link(QStringLiteral("cfg/options.ini"), install + QStringLiteral("options.ini")));
        } else {
            installArgument = c.link;
        }
        ASSERT_TRUE(QFile::link(c.folder, c.link));
        if (GetParam() == Owner::Other) {
            ASSERT_TRUE(testenv::GiveToOtherUser(c.link));
        }

        testenv::ProgramRun config(QStringLiteral(KOHAUL_CONFIG_PATH), home);
        ASSERT_TRUE(config.run({QStringLiteral("--install"), installArgument, QStringLiteral("--option"),
                                QStringLiteral("SiteID=Marsh_7")},
                               home.root()));
        QFile file(c.folder + QStringLiteral("/options.ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        if (GetParam() == Owner::User) {
            EXPECT_EQ(config.exitCode(), 0) << config.errors().toStdString();
            EXPECT_TRUE(now.contains("SiteID=Marsh_7\r\n")) << now.constData();
        } else {
            EXPECT_EQ(config.exitCode(), 2);
            EXPECT_TRUE(config.errors().contains(platform::OthersLinkOnTheWay(c.link)))
                << config.errors().toStdString();
            EXPECT_EQ(now, kUsersFile) << "what the link leads to stays as it was";
        }
        EXPECT_EQ(QDir(c.folder).entryList({QStringLiteral(".*kohaul-new*")}, QDir::Files | QDir::Hidden),
                  QStringList());
        QFile::remove(c.link);
    }
}

// ---- What the writer leaves

using ConfigToolModes = SharedInstallFolder;

// A settings file replaced whole keeps the permissions of the user's own file it replaces,
// never a set-id or sticky bit; another user's file (in a shared folder, that they made
// set-id and world-writable) gives the user's new file the usual permissions of a new file.
TEST_P(ConfigToolModes, AFileReplacedKeepsTheModeOfTheUsersOwnFileAlone) {
    const QString options = install + QStringLiteral("options.ini");
    WriteFile(install, QStringLiteral("options.ini"), OptionsIni({QStringLiteral("SiteID=Weir_3")}));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t expected = 0;
    if (GetParam() == Owner::User) {
        ASSERT_EQ(::chmod(QFile::encodeName(options).constData(), 07751), 0);
        expected = 0751;
    } else {
        ASSERT_TRUE(testenv::GiveToOtherUser(options, 06777));
        expected = 0666 & ~mask;
    }

    testenv::ProgramRun config(QStringLiteral(KOHAUL_CONFIG_PATH), home);
    ASSERT_TRUE(config.run(
        {QStringLiteral("--install"), install, QStringLiteral("--option"), QStringLiteral("SiteID=Marsh_7")},
        home.root()));
    EXPECT_EQ(config.exitCode(), 0) << config.errors().toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(options).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid()) << "the user's own file now";
    EXPECT_EQ(st.st_mode & 07777, expected);
    EXPECT_TRUE(home.readFile(QStringLiteral("options.ini")).contains("\r\nSiteID=Marsh_7\r\n"));
}

INSTANTIATE_TEST_SUITE_P(, ConfigToolModes, ::testing::Values(Owner::User, Owner::Other), OwnerName);

// A writer ended midway (killed) leaves the new file of a settings file in the install
// folder: the next start of any of the programs removes the user's own such files that no
// writer holds, and nothing else: not one a writer holds now, not one just made, not another
// user's, not the new file of a file that is no settings file, not a name of the user's.
TEST(LeftNewFiles, TheNextStartOfAnyProgramRemovesTheUsersOwnAlone) {
    testenv::TempHome home;
    const QString install = home.appPath();
    const QString start = startuptest::InstalledStartFolder(home);
    struct Program {
        const char* name;
        QString path;
        QStringList arguments;
        QString folder;
    };
    const Program programs[] = {
        {"kohaul-config",
         QStringLiteral(KOHAUL_CONFIG_PATH),
         {QStringLiteral("--install"), install, QStringLiteral("--option"), QStringLiteral("SiteID=Marsh_7")},
         home.root()},
        // A command line for a logger no record has ends the control panel once it has started.
        {"kohaulop", testenv::ProgramPath(QStringLiteral("kohaulop")), {QStringLiteral("::9")}, start},
        {"kohaul", testenv::ProgramPath(QStringLiteral("kohaul")), {}, start},
    };
    const QStringList removed{
        QStringLiteral(".found.ini.kohaul-new-1a2b3c4d"), QStringLiteral(".options.ini.kohaul-new-0f0f0f0f"),
        QStringLiteral(".emaillist12.ini.kohaul-new-00c0ffee"),
        QStringLiteral(".smart.ini.kohaul-new-aaaaaaaa"), QStringLiteral(".install.ini.kohaul-new-12345678")};
    const QString held = QStringLiteral(".found.ini.kohaul-new-9e9e9e9e");
    const QString fresh = QStringLiteral(".options.ini.kohaul-new-77777777");
    const QString others = QStringLiteral(".found.ini.kohaul-new-55555555");
    const QStringList usersOwn{
        QStringLiteral(".notes.txt.kohaul-new-1a2b3c4d"), QStringLiteral(".found.ini.kohaul-new-1a2b3c4"),
        QStringLiteral("found.ini.bak"), QStringLiteral(".found.ini.kohaul-new-1A2B3C4D"),
        // no program writes a flash work file into the install folder
        QStringLiteral(".temp.bin.kohaul-new-0badf00d")};
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        WriteFile(install, QStringLiteral("options.ini"), OptionsIni({}));
        WriteFile(install, QStringLiteral("found.ini"),
                  FoundIni({LoggerRecord(QStringLiteral("127.0.0.1:7713"), QStringLiteral("::4"))}));
        for (const QString& name : removed + usersOwn + QStringList{held, fresh, others}) {
            WriteFile(install, name, "1veloMinerSettings=left,\r\n");
            if (name != fresh) {
                ASSERT_TRUE(testenv::Age(install + name, 60));
            }
        }
        // Another user's is theirs, wherever it stands (only root can give one to them).
        const bool othersPlanted = ::geteuid() == 0 && testenv::GiveToOtherUser(install + others);
        if (!othersPlanted) QFile::remove(install + others);
        // A writer at work holds its new file.
        const int writer = ::open(QFile::encodeName(install + held).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::flock(writer, LOCK_EX), 0);

        testenv::ProgramRun program(p.path, home);
        ASSERT_TRUE(program.run(p.arguments, p.folder, 30000)) << program.errors().toStdString();
        ::close(writer);
        const QStringList there =
            QDir(install).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : removed)
            EXPECT_FALSE(there.contains(name)) << name.toStdString();
        for (const QString& name : usersOwn + QStringList{held, fresh})
            EXPECT_TRUE(there.contains(name)) << name.toStdString();
        EXPECT_EQ(there.contains(others), othersPlanted);
        for (const QString& name : there)
            if (name.contains(QStringLiteral("kohaul-new")) || name == QStringLiteral("found.ini.bak"))
                QFile::remove(install + name);
    }
}

// ---- The control panel's options window

// The control panel started in this process from a folder registered for the install
// folder, its options window open; OK writes options.ini and found.ini and ends it.
class OptionsWindowLinks : public SharedInstallFolder {
protected:
    void SetUp() override {
        SharedInstallFolder::SetUp();
        if (IsSkipped()) return;
        platform::FakeSerialHub::instance().install();
        linktest::ResetProgram();
        platform::SetEndHandler([this](int code) { ended = code; });
        ASSERT_TRUE(QDir().mkpath(start));
        startuptest::RegisterInstall(start, install);
        startuptest::StampInstall(install);
    }
    void TearDown() override {
        linktest::ResetProgram();
        platform::SetEndHandler(nullptr);
        platform::FakeSerialHub::instance().removeAll();
        platform::FakeSerialHub::instance().uninstall();
    }
    void startUp() {
        testenv::CurrentFolder here(start);
        modStartUp::SetProgramArguments(QStringList{});
        modStartUp::Form_Load();
    }

    const QString start = home.root() + QStringLiteral("/start");
    platform::Dialogs::ScriptedResponder responder;
    std::optional<int> ended;
};

// options.ini or found.ini with a link at its name, made before the control panel starts
// or while its options window is open, and the window's OK: the user's own link leads to
// its file, which takes the window's settings; another user's link is never followed, the
// box names the file, and what the link leads to stays as it was.
TEST_P(OptionsWindowLinks, OkFollowsOnlyTheUsersOwnLink) {
    const QByteArray options = OptionsIni({QStringLiteral("SiteID=Weir_3")});
    const QByteArray found =
        FoundIni({LoggerRecord(QStringLiteral("127.0.0.1:7713"), QStringLiteral("::4"))});
    struct Case {
        const char* file;
        bool beforeStart;
    };
    const Case cases[] = {
        {"options.ini", true},
        {"options.ini", false},
        {"found.ini", true},
        {"found.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) +
                     (c.beforeStart ? ", before the start" : ", while the window is open"));
        linktest::ResetProgram();
        responder.clear();
        ended.reset();
        const QString name = QLatin1String(c.file);
        const QByteArray settings = name == QLatin1String("options.ini") ? options : found;
        // Plain files again, not written through the last case's link.
        for (const char* file : {"options.ini", "found.ini"})
            QFile::remove(install + QLatin1String(file));
        WriteFile(install, QStringLiteral("options.ini"), options);
        WriteFile(install, QStringLiteral("found.ini"), found);
        // What the link leads to holds the settings the folder's file held.
        if (c.beforeStart) {
            ASSERT_NO_FATAL_FAILURE(plantLink(name, settings));
        }
        // No search for loggers when none could be read.
        responder.onBox = [](const platform::Dialogs::Box& box) -> std::optional<platform::Dialogs::Answer> {
            if (box.buttons() == platform::Dialogs::vbYesNo)
                return platform::Dialogs::Answer{platform::Dialogs::vbNo, QString(), false};
            return std::nullopt;
        };

        startUp();
        frmOptions& window = frmOptions::instance();
        ASSERT_TRUE(window.isVisible());
        if (!c.beforeStart) {
            ASSERT_NO_FATAL_FAILURE(plantLink(name, settings));
        }
        window.txtSMTPSiteID->setText(QStringLiteral("Marsh_7"));
        responder.clear();
        ASSERT_TRUE(testenv::Click(window.cmdOk));

        EXPECT_EQ(ended, 0);
        expectLinkStands(name);
        const QByteArray kept = this->kept(name);
        QStringList texts;
        for (const auto& box : responder.boxes())
            texts << box.text;
        if (GetParam() == Owner::User) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
            if (name == QLatin1String("options.ini")) {
                EXPECT_TRUE(kept.contains("\r\nSiteID=Marsh_7\r\n")) << kept.constData();
            } else
                EXPECT_TRUE(kept.startsWith("1veloMinerSettings=127.0.0.1:7713,VX422,")) << kept.constData();
        } else {
            EXPECT_EQ(kept, settings) << "what the link leads to stays as it was";
            ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
            EXPECT_TRUE(texts[0].contains(install + name)) << texts[0].toStdString();
            // A found.ini that could not be read at the start is not written at all.
            if (!(c.beforeStart && name == QLatin1String("found.ini"))) {
                EXPECT_TRUE(texts[0].contains(platform::kNotOwnRefused)) << texts[0].toStdString();
            }
            if (name == QLatin1String("found.ini")) {
                EXPECT_TRUE(home.readFile(QStringLiteral("options.ini")).contains("\r\nSiteID=Marsh_7\r\n"));
            }
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, OptionsWindowLinks, ::testing::Values(Owner::User, Owner::Other), OwnerName);

// ---- Files that are refused

// Each settings or language file the control panel reads at its start, with a pipe (FIFO)
// or another user's link at its name: never waited on, never followed, and said in a box
// that names the file and the reason, as a file too large is.
TEST(ControlPanelReads, EachFileThatIsRefusedIsSaidInABox) {
    testenv::TempHome home;
    const QString install = home.appPath();
    const QString start = startuptest::InstalledStartFolder(home);
    const QString elsewhere = home.root() + QStringLiteral("/documents");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Case {
        const char* file;
        bool othersLink;  // else a FIFO
    };
    const Case cases[] = {
        {"options.ini", false}, {"found.ini", false},  {"Deutsch.txt", false}, {"comports.ini", false},
        {"install.ini", false}, {"options.ini", true}, {"found.ini", true},    {"Deutsch.txt", true},
        {"comports.ini", true}, {"install.ini", true},
    };
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.file);
        SCOPED_TRACE(name.toStdString() + (c.othersLink ? ": another user's link" : ": a FIFO"));
        if (c.othersLink && ::geteuid() != 0)
            GTEST_SKIP() << "giving a link to another user needs root (the root stage runs it)";
        startuptest::RegisterInstall(start, install);
        startuptest::StampInstall(install);
        WriteFile(install, QStringLiteral("options.ini"),
                  OptionsIni({QStringLiteral("UseLangFile=True"), QStringLiteral("Language=Deutsch")}));
        WriteFile(install, QStringLiteral("found.ini"),
                  FoundIni({LoggerRecord(QStringLiteral("127.0.0.1:7713"), QStringLiteral("::4"))}));
        WriteFile(install, QStringLiteral("Deutsch.txt"), "907:1:10:Keine Daten\r\n");
        WriteFile(install, QStringLiteral("comports.ini"), "COM3=/dev/ttyUSB0\r\n");
        const QString path = install + name;
        // What another user's link leads to: a file of the user's with what the name held.
        QFile::remove(elsewhere + QStringLiteral("/kept"));
        ASSERT_TRUE(QFile::rename(path, elsewhere + QStringLiteral("/kept")));
        if (c.othersLink) {
            ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/kept"), path));
            ASSERT_TRUE(testenv::GiveToOtherUser(path));
        } else {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        testenv::ProgramRun kohaulop(testenv::ProgramPath(QStringLiteral("kohaulop")), home);
        ASSERT_TRUE(kohaulop.run({QStringLiteral("::9")}, start, 30000)) << "the start waits on no FIFO";
        const QString said = path + QStringLiteral(" could not be read (") +
                             (c.othersLink ? platform::kNotOwnRefused : platform::NotRegularReason()) +
                             QLatin1Char(')');
        EXPECT_EQ(kohaulop.boxes().filter(said).size(), 1) << kohaulop.boxes().join('\n').toStdString();
        QFile::remove(path);
    }
}

// ---- Files past the bound

// A language file or a COM port map of gigabytes (a sparse file): the control panel says it
// could not be read, at once and without taking it into memory, which a limit on its
// address space holds it to. A language file so ends the start, as a missing one does.
TEST(ControlPanelReads, ALanguageFileOrPortMapPastAnyRealSizeIsSaidAndNeverRead) {
    testenv::TempHome home;
    const QString install = home.appPath();
    const QString start = startuptest::InstalledStartFolder(home);
    struct Case {
        const char* file;
        QStringList options;
        QStringList arguments;
        int exitCode;
        QStringList boxes;
    };
    const QString tooLarge = platform::TooLargeReason();
    const Case cases[] = {
        {"Deutsch.txt",
         {QStringLiteral("UseLangFile=True"), QStringLiteral("Language=Deutsch")},
         {},
         3,
         {QStringLiteral(" KoHaul|The file ") + install + QStringLiteral("Deutsch.txt could not be read (") +
          tooLarge + QStringLiteral(").     |OK|critical")}},
        {"comports.ini",
         {},
         {QStringLiteral("::9")},
         2,
         {QStringLiteral(" veloMiner KoHaul|The COM port map ") + install +
              QStringLiteral("comports.ini could not be read (") + tooLarge +
              QStringLiteral("), so COM ports 1 to 16 are /dev/ttyS0 to /dev/ttyS15 until it can be.     "
                             "|OK|exclamation"),
          QStringLiteral(" veloMiner KoHaul|No veloMiner in ") + install +
              QStringLiteral(
                  "found.ini has the ID ::9 (a desktop icon of a veloMiner that was deleted, say), so "
                  "the command line \"::9\" was not carried out.     |OK|critical")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(install, QStringLiteral("options.ini"), OptionsIni(c.options));
        WriteFile(install, QStringLiteral("found.ini"),
                  FoundIni({LoggerRecord(QStringLiteral("127.0.0.1:7713"), QStringLiteral("::4"))}));
        {
            QFile file(install + QLatin1String(c.file));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.write("COM3=/dev/ttyUSB0\r\n"));
            ASSERT_TRUE(file.resize(3LL * 1024 * 1024 * 1024 + 521));
        }
        testenv::ProgramRun kohaulop(testenv::ProgramPath(QStringLiteral("kohaulop")), home);
        kohaulop.setWrapper(testenv::AddressSpaceLimit());
        ASSERT_TRUE(kohaulop.run(c.arguments, start, 30000)) << kohaulop.errors().toStdString();
        EXPECT_EQ(kohaulop.exitCode(), c.exitCode) << kohaulop.errors().toStdString();
        EXPECT_EQ(kohaulop.boxes(), c.boxes);
        QFile::remove(install + QLatin1String(c.file));
    }
}

}  // namespace
