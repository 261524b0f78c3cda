#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <ctime>

#include "platform/ProgramLock.h"
#include "tests/common/TestEnv.h"

namespace {

using Outcome = platform::ProgramLock::Outcome;

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A lock a live process holds is never taken over, whatever its file holds and however old
// it is. One that no process holds and that names no process (a power cut right after it was
// made) is taken over once it is older than making a lock takes, never while it may be being
// made.
TEST(ProgramLock, HeldByAProcessNeverTakenOverAndANamelessOneOnlyOnceOld) {
    testenv::TempHome home;
    const QString path = home.file(QStringLiteral("unload.lock"));
    platform::ProgramLock first(path);
    ASSERT_EQ(first.tryLock(), Outcome::Taken);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid());
    written.close();

    ASSERT_TRUE(Write(path, QByteArray(37, '\0')));
    ASSERT_TRUE(testenv::Age(path, 3 * 3600 + 17));
    platform::ProgramLock second(path);
    EXPECT_EQ(second.tryLock(), Outcome::HeldElsewhere);
    EXPECT_EQ(second.holderProcessId(), 0);
    EXPECT_TRUE(second.refusal().isEmpty()) << second.refusal().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path)) << "the held lock is left alone";
    first.unlock();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(second.tryLock(), Outcome::Taken);
    second.unlock();

    ASSERT_TRUE(Write(path, QByteArray()));
    platform::ProgramLock third(path);
    EXPECT_EQ(third.tryLock(), Outcome::HeldElsewhere) << "made just now: it may be being written";
    EXPECT_EQ(third.holderProcessId(), 0);
    ASSERT_TRUE(testenv::Age(path, 11));
    EXPECT_EQ(third.tryLock(), Outcome::Taken);
    EXPECT_TRUE(third.isLocked());
}

}  // namespace
