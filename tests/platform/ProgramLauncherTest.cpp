// A program started from a folder others may write to (the install folder, or the folder it
// stands in): it starts in its working folder as that folder is reached a folder at a time,
// and a program found in the install folder is the file that was looked at, whatever takes
// its name before it starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/JobOutcome.h"
#include "platform/ProgramLauncher.h"
#include "platform/SmallFile.h"
#include "tests/common/TestEnv.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProgramLauncher : public ::testing::Test {
protected:
    // A script that writes the folder it runs in, and its name, into `said`.
    QString script(const QString& folder, const QByteArray& name) const {
        const QString path = QDir(folder).filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n{ pwd -P; echo " + name + "; } > '" + QFile::encodeName(said) +
                   ".part'\nmv '" + QFile::encodeName(said) + ".part' '" + QFile::encodeName(said) + "'\n");
        file.close();
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        return path;
    }
    // What the script said once it ran; empty when it did not run within the time.
    QByteArray waitForSaid() const {
        testenv::PumpUntil([&] { return QFile::exists(said); }, 10000);
        return Read(said);
    }

    testenv::TempHome home;
    const QString said = home.root() + QStringLiteral("/said");
    const QString real = home.root() + QStringLiteral("/real");
    const QString shared = home.root() + QStringLiteral("/shared");
};

// The working folder named through a link: the user's own leads to its folder, where the
// program starts; another user's (in a folder others may write to, in place of the install
// folder) is refused, nothing is started, and why names the link.
TEST_F(ProgramLauncher, TheWorkingFolderIsReachedWithoutAnotherUsersLink) {
    ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(shared));
    const QString program = script(home.root(), "ran");
    const QString install = shared + QStringLiteral("/install");
    ASSERT_TRUE(QFile::link(real, install));
    platform::Launch launch;
    launch.program = program;
    launch.workingFolder = install;

    for (const bool detached : {true, false}) {
        SCOPED_TRACE(detached ? "started" : "run for its outcome");
        QFile::remove(said);
        if (detached) {
            QString why;
            ASSERT_TRUE(platform::StartProgram(launch, &why)) << why.toStdString();
        } else {
            const platform::JobOutcome outcome = platform::RunForOutcome(launch);
            ASSERT_TRUE(outcome.started) << outcome.error.toStdString();
        }
        EXPECT_EQ(waitForSaid(), QFile::encodeName(QDir(real).canonicalPath()) + "\nran\n");
    }

    if (::geteuid() != 0) {
        std::printf("skipped: giving a link to another user needs root (the root stage runs it)\n");
        return;
    }
    ASSERT_TRUE(testenv::GiveToOtherUser(install));
    const QString refusal = QStringLiteral("the working folder ") + install + QStringLiteral(": ") + install +
                            QStringLiteral(" on the way is another user's link, refused");
    QFile::remove(said);
    QString why;
    EXPECT_FALSE(platform::StartProgram(launch, &why));
    EXPECT_EQ(why, refusal);
    const platform::JobOutcome outcome = platform::RunForOutcome(launch);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.error, refusal);
    EXPECT_FALSE(QFile::exists(said)) << "nothing was started";
}

// A program of the install folder that is the user's own is started as the file looked at:
// what takes its name meanwhile (another's program renamed over it) is not what runs.
TEST_F(ProgramLauncher, AProgramFoundInTheInstallFolderIsTheFileLookedAt) {
    ASSERT_TRUE(QDir().mkpath(real));
    script(real, "kohaulop");
    const platform::FoundProgram found = platform::LookForProgram(QStringLiteral("kohaulop"), real);
    ASSERT_EQ(found.path, QDir(real).filePath(QStringLiteral("kohaulop"))) << found.passedOver.toStdString();
    ASSERT_TRUE(found.held);
    // Another program takes the name before the start.
    const QString other = script(home.root(), "other");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(found.path).constData()), 0);

    platform::Launch launch;
    launch.program = found.path;
    launch.held = found.held;
    launch.workingFolder = real;
    ASSERT_TRUE(platform::StartProgram(launch));

    EXPECT_EQ(waitForSaid(), QFile::encodeName(QDir(real).canonicalPath()) + "\nkohaulop\n");
}

// The one rule for every program started: a plain file of the user's or root's that no one
// else may change, reached through folders and links no one else may change (a folder with the
// sticky bit may let others add names). Whatever breaks it names the file, folder or link and
// why, nothing is started, and a program that may start is the file looked at.
TEST_F(ProgramLauncher, OnlyAProgramNoOneElseMayChangeIsStarted) {
    const QString folder = home.root() + QStringLiteral("/tools");
    const QString program = folder + QStringLiteral("/post.sh");
    const auto mode = [](const QString& path, mode_t bits) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), bits), 0);
    };
    const QString other = platform::UserName(testenv::OtherUser());
    // The file's first line made "#!" and the interpreter given; an interpreter, a script of
    // /bin/sh in a folder of its own, made first (0755, with the folder's mode given).
    const QString interpreters = home.root() + QStringLiteral("/interpreters");
    const QString interpreter = interpreters + QStringLiteral("/sh");
    const auto headed = [](const QString& path, const QString& named) {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QByteArray body = script.readAll();
        script.close();
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#! " + QFile::encodeName(named) + " -e" + body.mid(body.indexOf('\n')));
    };
    const auto interpreted = [&](const QString& named, mode_t folderMode) {
        ASSERT_TRUE(QDir().mkpath(interpreters));
        QFile shell(interpreter);
        ASSERT_TRUE(shell.open(QIODevice::WriteOnly | QIODevice::Truncate));
        shell.write("#!/bin/sh\nexec /bin/sh \"$@\"\n");
        shell.close();
        mode(interpreter, 0755);
        mode(interpreters, folderMode);
        headed(program, named);
    };
    const QString interpreterMayChange =
        QStringLiteral("its interpreter ") + interpreter +
        QStringLiteral(" may not be started: others may change the folder ") + interpreters +
        QStringLiteral(" (chmod go-w ") + interpreters + QStringLiteral(" makes it yours alone)");
    struct Case {
        const char* what;
        std::function<void()> plant;  // after the program and its folder are made, 0755 each
        QString path;                 // the path started; empty: the program's
        QString refused;              // empty: it starts
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        {"the user's own", [] {}, {}, {}},
        {"in a folder with the sticky bit that others may write to", [&] { mode(folder, 01777); }, {}, {}},
        {"through a link of the user's own on the way",
         [&] { ASSERT_TRUE(QFile::link(folder, home.root() + QStringLiteral("/via"))); },
         home.root() + QStringLiteral("/via/post.sh"),
         {}},
        {"named by a relative path",
         [&] { ASSERT_TRUE(QDir::setCurrent(folder)); },
         QStringLiteral("post.sh"),
         {}},
        {"that its group may change",
         [&] { mode(program, 0775); },
         {},
         QStringLiteral("others may change it (chmod go-w ") + program +
             QStringLiteral(" makes it yours alone)")},
        {"in a folder others may write to",
         [&] { mode(folder, 0777); },
         {},
         QStringLiteral("others may change the folder ") + folder + QStringLiteral(" (chmod go-w ") + folder +
             QStringLiteral(" makes it yours alone)")},
        {"below a folder others may write to",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/deeper")));
             ASSERT_TRUE(QFile::rename(program, folder + QStringLiteral("/deeper/post.sh")));
             mode(folder, 0770);
         },
         folder + QStringLiteral("/deeper/post.sh"),
         QStringLiteral("others may change the folder ") + folder + QStringLiteral(" (chmod go-w ") + folder +
             QStringLiteral(" makes it yours alone)")},
        {"not executable", [&] { mode(program, 0644); }, {}, QStringLiteral("it is not executable")},
        {"a named pipe",
         [&] {
             ASSERT_TRUE(QFile::remove(program));
             ASSERT_EQ(::mkfifo(QFile::encodeName(program).constData(), 0755), 0);
         },
         {},
         QStringLiteral("it is no plain file")},
        {"another user's",
         [&] { ASSERT_TRUE(testenv::GiveToOtherUser(program, 0755)); },
         {},
         QStringLiteral("it belongs to ") + other + QStringLiteral(", not to you or root"),
         true},
        {"in another user's folder",
         [&] { ASSERT_TRUE(testenv::GiveToOtherUser(folder, 0755)); },
         {},
         QStringLiteral("the folder ") + folder + QStringLiteral(" belongs to ") + other +
             QStringLiteral(", not to you or root"),
         true},
        {"in a folder with the sticky bit of another user's",
         [&] { ASSERT_TRUE(testenv::GiveToOtherUser(folder, 01777)); },
         {},
         QStringLiteral("the folder ") + folder + QStringLiteral(" belongs to ") + other +
             QStringLiteral(", not to you or root"),
         true},
        {"a script whose interpreter is a script of the user's own",
         [&] { interpreted(interpreter, 0755); },
         {},
         {}},
        {"a script whose interpreter stands in a folder others may write to",
         [&] { interpreted(interpreter, 0777); },
         {},
         interpreterMayChange},
        {"a script whose interpreter is named without its full path",
         [&] { interpreted(QStringLiteral("sh"), 0755); },
         {},
         QStringLiteral("its interpreter sh is named without its full path, and would be looked for in the "
                        "folder it starts in")},
        {"a script whose interpreter's own interpreter stands in a folder others may write to",
         [&] {
             const QString outer = folder + QStringLiteral("/outer");
             interpreted(outer, 0777);
             ASSERT_TRUE(QFile::copy(interpreter, outer));
             mode(outer, 0755);
             headed(outer, interpreter);
         },
         {},
         QStringLiteral("its interpreter ") + folder + QStringLiteral("/outer may not be started: ") +
             interpreterMayChange},
        {"a script whose interpreter is another user's",
         [&] {
             interpreted(interpreter, 0755);
             ASSERT_TRUE(testenv::GiveToOtherUser(interpreter, 0755));
         },
         {},
         QStringLiteral("its interpreter ") + interpreter +
             QStringLiteral(" may not be started: it belongs to ") + other +
             QStringLiteral(", not to you or root"),
         true},
        {"another user's link at the name",
         [&] {
             ASSERT_TRUE(QFile::link(program, folder + QStringLiteral("/link.sh")));
             ASSERT_TRUE(testenv::GiveToOtherUser(folder + QStringLiteral("/link.sh")));
         },
         folder + QStringLiteral("/link.sh"),
         QStringLiteral("it is another user's link, and only yours or root's is followed"), true},
    };
    const QString start = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && testenv::LeftOutWithoutRoot(c.what)) continue;
        ASSERT_TRUE(QDir(folder).removeRecursively() || !QFileInfo::exists(folder));
        ::chmod(QFile::encodeName(interpreters).constData(), 0755);
        ASSERT_TRUE(QDir(interpreters).removeRecursively() || !QFileInfo::exists(interpreters));
        ASSERT_TRUE(QDir().mkpath(folder));
        mode(folder, 0755);
        script(folder, "post.sh");
        ASSERT_NO_FATAL_FAILURE(c.plant());
        const QString path = c.path.isEmpty() ? program : c.path;
        QFile::remove(said);

        const platform::FoundProgram found = platform::ProgramToStart(path);
        platform::Launch launch;
        launch.program = path;
        QString why;
        const bool started = platform::StartProgram(launch, &why);
        ASSERT_TRUE(QDir::setCurrent(start));

        EXPECT_EQ(found.path, QDir::isAbsolutePath(path) ? path : folder + QStringLiteral("/") + path);
        EXPECT_EQ(found.refused, c.refused);
        EXPECT_EQ(found.runs, c.refused.isEmpty());
        EXPECT_EQ(bool(found.held), c.refused.isEmpty());
        EXPECT_EQ(started, c.refused.isEmpty());
        EXPECT_EQ(why, c.refused);
        if (started)
            EXPECT_EQ(waitForSaid().split('\n').value(1), "post.sh");
        else
            EXPECT_FALSE(QFile::exists(said)) << "nothing was started";
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    SCOPED_TRACE("nothing there");
    const platform::FoundProgram none =
        platform::ProgramToStart(home.root() + QStringLiteral("/none/post.sh"));
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_FALSE(none.held);
}

// The desktop's opener is looked for only in the folders of the PATH that no one else may
// change, and runs in the root folder with those folders alone as its PATH, so that what it
// starts by a bare name (gio, xdg-mime) comes from none that another user may change either.
TEST_F(ProgramLauncher, TheDesktopsOpenerAndWhatItStartsComeFromFoldersNoOneElseMayChange) {
    const QString safe = home.root() + QStringLiteral("/bin");
    const QString writable = home.root() + QStringLiteral("/shared-bin");
    for (const QString& folder : {safe, writable}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString opener = folder + QStringLiteral("/xdg-open");
        QFile file(opener);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n{ echo \"$PATH\"; pwd -P; echo \"$1\"; echo '" + QFile::encodeName(folder) +
                   "'; } > '" + QFile::encodeName(said) + ".part'\nmv '" + QFile::encodeName(said) +
                   ".part' '" + QFile::encodeName(said) + "'\n");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(opener).constData(), 0755), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(writable).constData(), 0777), 0);
    const QByteArray path = qgetenv("PATH");
    const QString opened = home.root() + QStringLiteral("/kohaul.log");
    struct Case {
        const char* what;
        QString path;
        bool opens;
    };
    const Case cases[] = {
        {"a folder others may write to, the current folder and a relative one before the user's",
         writable + QStringLiteral(":.::bin:") + safe + QStringLiteral(":/usr/bin:/bin"), true},
        {"only in a folder others may write to", writable, false},
        {"one others may change, in a folder of the user's", safe, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(said);
        qputenv("PATH", QFile::encodeName(c.path));
        const bool itsOwn = c.path == safe;
        ASSERT_EQ(
            ::chmod(QFile::encodeName(safe + QStringLiteral("/xdg-open")).constData(), itsOwn ? 0775 : 0755),
            0);
        QString why;
        const bool opens = platform::OpenWithDesktop(opened, &why);
        qputenv("PATH", path);
        EXPECT_EQ(opens, c.opens);
        if (!c.opens) {
            const QString opener = (itsOwn ? safe : writable) + QStringLiteral("/xdg-open");
            EXPECT_EQ(why, itsOwn
                               ? QStringLiteral("xdg-open (") + opener +
                                     QStringLiteral(") was not started: others may change it (chmod go-w ") +
                                     opener + QStringLiteral(" makes it yours alone)")
                               : QStringLiteral("xdg-open (") + opener +
                                     QStringLiteral(") was passed over: others may change the folder ") +
                                     writable + QStringLiteral(" (chmod go-w ") + writable +
                                     QStringLiteral(" makes it yours alone)"));
            EXPECT_FALSE(QFile::exists(said)) << "nothing was started";
            continue;
        }
        EXPECT_EQ(waitForSaid().split('\n'),
                  QList<QByteArray>({QFile::encodeName(safe) + ":/usr/bin:/bin", "/",
                                     QFile::encodeName(opened), QFile::encodeName(safe), ""}));
    }
}

// What starts is the file the rule looked at, whatever takes its name before the start.
TEST_F(ProgramLauncher, AProgramIsStartedAsTheFileLookedAt) {
    const QString program = script(home.root(), "looked-at");
    const platform::FoundProgram found = platform::ProgramToStart(program);
    ASSERT_TRUE(found.runs) << found.refused.toStdString();
    const QString other = script(home.root() + QStringLiteral("/home"), "other");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(program).constData()), 0);

    platform::Launch launch;
    launch.program = program;
    launch.held = found.held;
    ASSERT_TRUE(platform::StartProgram(launch));
    EXPECT_EQ(waitForSaid().split('\n').value(1), "looked-at");
}

}  // namespace
