// The settings files of an install folder that other users may write to, as the control
// panel and kohaul-config write them: a symbolic link at a file's name that another user
// made is never written through (nor read), made before the program starts or while its
// window is open; a link of the user's own leads to its file. A language file or a COM port
// map far larger than any real one is said, never read.

#include <gtest/gtest.h>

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
