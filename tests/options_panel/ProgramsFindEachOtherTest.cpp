// kohaul, run as its executable, finds the control panel beside its own executable first,
// then in the install folder; finding neither, it says so and fails. (The first run's
// launchers, pointing at the programs side by side: CommandLineTest.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/SmallFile.h"
#include "tests/options_panel/StartUpTestSupport.h"

namespace {

using namespace startuptest;

void MakeExecutable(const QString& path) {
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A copy of a built program alone in a folder of its own.
QString LoneCopy(const QString& name, const QString& folder) {
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(name);
    EXPECT_TRUE(QFile::copy(testenv::ProgramPath(name), copy));
    MakeExecutable(copy);
    return copy;
}

class ProgramsFindEachOther : public ::testing::Test {
protected:
    testenv::TempHome home;
    const QString start = home.root() + QStringLiteral("/start");
};

// kohaul hands over to the control panel beside it, else to the install folder's; with
// neither it says where it looked, in a box and on standard error. Either way nothing was
// set up to unload, and the exit code says so.
TEST_F(ProgramsFindEachOther, KohaulWithoutAControlPanelSaysSoAndFails) {
    QDir().mkpath(start);
    const QString loneFolder = home.root() + QStringLiteral("/lone");
    testenv::ProgramRun kohaul(LoneCopy(QStringLiteral("kohaul"), loneFolder), home);
    const QString lone = QDir(loneFolder).canonicalPath();
    {
        SCOPED_TRACE("neither beside kohaul nor in the start folder, which stands in for the install folder");
        ASSERT_TRUE(kohaul.run({}, start)) << kohaul.errors().toStdString();
        const QString text = QStringLiteral("The program kohaulop was found neither in ") + lone +
                             QStringLiteral("/ nor in the install folder ") + QDir(start).canonicalPath() +
                             QStringLiteral("/.");
        EXPECT_EQ(kohaul.exitCode(), 3);
        EXPECT_TRUE(kohaul.errors().contains(text)) << kohaul.errors().toStdString();
        ASSERT_EQ(kohaul.boxes().size(), 1);
        EXPECT_TRUE(kohaul.boxes()[0].startsWith(QStringLiteral(" veloMiner KoHaul|") + text));
        EXPECT_TRUE(kohaul.boxes()[0].endsWith(QStringLiteral("|critical")));
        EXPECT_TRUE(kohaul.launches().isEmpty());
    }
    {
        SCOPED_TRACE("a control panel in the start folder");
        WriteFile(start, QStringLiteral("kohaulop"), "#!/bin/sh\n");
        MakeExecutable(QDir(start).filePath(QStringLiteral("kohaulop")));
        ASSERT_TRUE(kohaul.run({}, start)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 3);
        ASSERT_EQ(kohaul.launches().size(), 1);
        EXPECT_EQ(kohaul.launches()[0].value(QStringLiteral("program")).toString(),
                  QDir(start).canonicalPath() + QStringLiteral("/kohaulop"));
        EXPECT_TRUE(kohaul.boxes().isEmpty());
    }
    {
        SCOPED_TRACE("the control panel beside kohaul comes first");
        LoneCopy(QStringLiteral("kohaulop"), loneFolder);
        ASSERT_TRUE(kohaul.run({}, start)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 3);
        ASSERT_EQ(kohaul.launches().size(), 1);
        EXPECT_EQ(kohaul.launches()[0].value(QStringLiteral("program")).toString(),
                  lone + QStringLiteral("/kohaulop"));
    }
}

// The install folder may be one others can write to: a control panel there is handed over to
// only when it is the user's own plain file that no one else may change; any other is passed
// over, and the message says why. Nothing of another user's is ever started.
TEST_F(ProgramsFindEachOther, KohaulStartsNoControlPanelThatOthersMayChange) {
    QDir().mkpath(start);
    const QString loneFolder = home.root() + QStringLiteral("/lone");
    testenv::ProgramRun kohaul(LoneCopy(QStringLiteral("kohaul"), loneFolder), home);
    const QString inFolder = QDir(start).filePath(QStringLiteral("kohaulop"));
    const QString elsewhere = home.root() + QStringLiteral("/elsewhere-kohaulop");
    WriteFile(home.root(), QStringLiteral("elsewhere-kohaulop"), "#!/bin/sh\n");
    MakeExecutable(elsewhere);
    const auto plantFile = [&](mode_t mode) {
        WriteFile(start, QStringLiteral("kohaulop"), "#!/bin/sh\n");
        ASSERT_EQ(::chmod(QFile::encodeName(inFolder).constData(), mode), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> plant;
        QString passedOver;
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"the user's own, that its group may change", [&] { plantFile(0775); },
         QStringLiteral("others may change it (chmod go-w ") + inFolder +
             QStringLiteral(" makes it yours alone)"),
         false},
        {"another user's",
         [&] {
             plantFile(0755);
             ASSERT_TRUE(testenv::GiveToOtherUser(inFolder));
         },
         QStringLiteral("it belongs to ") + platform::UserName(testenv::OtherUser()) +
             QStringLiteral(", not to you"),
         true},
        {"another user's link to a program",
         [&] {
             ASSERT_TRUE(QFile::link(elsewhere, inFolder));
             ASSERT_TRUE(testenv::GiveToOtherUser(inFolder));
         },
         QStringLiteral("Not the user's own plain file, refused"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped: %s: giving a file to another user needs root (the root stage runs it)\n",
                        c.what);
            continue;
        }
        QFile::remove(inFolder);
        ASSERT_NO_FATAL_FAILURE(c.plant());
        ASSERT_TRUE(kohaul.run({}, start)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 3);
        EXPECT_TRUE(kohaul.launches().isEmpty());
        const QString said =
            QStringLiteral("The kohaulop there was passed over: ") + c.passedOver + QLatin1Char('.');
        EXPECT_TRUE(kohaul.errors().contains(said)) << kohaul.errors().toStdString();
        ASSERT_EQ(kohaul.boxes().size(), 1);
        EXPECT_TRUE(kohaul.boxes()[0].contains(said)) << kohaul.boxes()[0].toStdString();
    }
}

// kohaul kept in a folder others may change, or with another user's control panel beside it
// (a shared install folder where the programs are kept): nothing another user may change is
// started, and the message names the file or folder and why. The user's own control panel
// in the install folder is still handed over to, as the file looked at.
TEST_F(ProgramsFindEachOther, KohaulStartsNoControlPanelBesideItThatOthersMayChange) {
    QDir().mkpath(start);
    const QString sharedFolder = home.root() + QStringLiteral("/shared");
    testenv::ProgramRun kohaul(LoneCopy(QStringLiteral("kohaul"), sharedFolder), home);
    const QString shared = QDir(sharedFolder).canonicalPath();
    const QString beside = shared + QStringLiteral("/kohaulop");
    const QString othersFolder = QStringLiteral("others may change the folder ") + shared +
                                 QStringLiteral(" (chmod go-w ") + shared +
                                 QStringLiteral(" makes it yours alone)");
    const QString othersFile = QStringLiteral("it belongs to ") + platform::UserName(testenv::OtherUser()) +
                               QStringLiteral(", not to you or root");
    struct Case {
        const char* what;
        mode_t folderMode;
        bool others;        // the control panel is another user's
        bool startedThere;  // kohaul started in its own folder, the install folder
        QString refused;    // empty: handed over to
    };
    const Case cases[] = {
        {"the user's own, in a folder others may write to", 0777, false, false, othersFolder},
        {"another user's beside kohaul", 0755, true, false, othersFile},
        {"another user's in the install folder kohaul is kept in", 0777, true, true, othersFolder},
        {"the user's own in the install folder kohaul is kept in", 0777, false, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others && testenv::LeftOutWithoutRoot(c.what)) continue;
        QFile::remove(beside);
        WriteFile(shared, QStringLiteral("kohaulop"), "#!/bin/sh\n");
        ASSERT_EQ(::chmod(QFile::encodeName(beside).constData(), 0755), 0);
        if (c.others) {
            ASSERT_TRUE(testenv::GiveToOtherUser(beside));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folderMode), 0);

        ASSERT_TRUE(kohaul.run({}, c.startedThere ? shared : start)) << kohaul.errors().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);

        EXPECT_EQ(kohaul.exitCode(), 3);
        if (c.refused.isEmpty()) {
            ASSERT_EQ(kohaul.launches().size(), 1);
            EXPECT_EQ(kohaul.launches()[0].value(QStringLiteral("program")).toString(), beside);
            EXPECT_TRUE(kohaul.boxes().isEmpty());
            continue;
        }
        EXPECT_TRUE(kohaul.launches().isEmpty()) << "nothing was started";
        const QString said = QStringLiteral("The program ") + beside +
                             QStringLiteral(" could not be started: ") + c.refused + QLatin1Char('.');
        EXPECT_TRUE(kohaul.errors().contains(said)) << kohaul.errors().toStdString();
        ASSERT_EQ(kohaul.boxes().size(), 1);
        EXPECT_TRUE(kohaul.boxes()[0].contains(said)) << kohaul.boxes()[0].toStdString();
    }
}

}  // namespace
