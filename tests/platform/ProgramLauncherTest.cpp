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
#include <ostream>

#include "platform/JobOutcome.h"
#include "platform/ProgramLauncher.h"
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
    const QString refusal = install + QStringLiteral(": ") + install +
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

}  // namespace
