#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ctime>

#include "platform/Clock.h"
#include "platform/Inet.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/FtpPeer.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SilentPeer.h"

using platform::Inet;
using testenv::PumpUntil;

namespace {

// Runs one operation to its end, pumping events as the programs do.
bool RunOp(Inet& inet, const QString& operation) {
    if (!inet.Execute(QString(), operation)) return false;
    EXPECT_TRUE(PumpUntil([&] { return !inet.StillExecuting(); }, 20000)) << operation.toStdString();
    return inet.Succeeded();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

Inet& LoggedIn(Inet& inet, const peers::FtpPeer& ftp) {
    inet.URL = QStringLiteral("ftp://") + ftp.address();
    inet.UserName = ftp.options().user;
    inet.Password = ftp.options().password;
    inet.RequestTimeout = 10;
    return inet;
}

}  // namespace

TEST(Inet, WalksFoldersAndUploadsLikeAnFtpSession) {
    testenv::TempHome home;
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    Inet inet;
    LoggedIn(inet, ftp);

    // A local folder and file with blanks, with bytes that a text transfer would change.
    const QString localDir = home.root() + QStringLiteral("/my data");
    QDir().mkpath(localDir);
    const QString local = localDir + QStringLiteral("/Tank 1 A.csv");
    QByteArray bytes("Date,Time,Temp (C)\r\n2026/12/13,10:00:00,1.5\r\n.\r\n");
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    Write(local, bytes);

    EXPECT_TRUE(RunOp(inet, QStringLiteral("MKDIR North")));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("CD North")));
    EXPECT_EQ(inet.CurrentFolder(), QStringLiteral("/North"));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("MKDIR Tank 1")));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("CD Tank 1")));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("PUT ") + local + QStringLiteral(" Tank 1 A.csv")));
    EXPECT_EQ(inet.ResponseCode(), 226);
    EXPECT_EQ(ReadAll(ftp.root() + QStringLiteral("/North/Tank 1/Tank 1 A.csv")), bytes);

    // The folder exists already: the server refuses, the session stays where it was.
    EXPECT_TRUE(RunOp(inet, QStringLiteral("CD ..")));
    EXPECT_FALSE(RunOp(inet, QStringLiteral("MKDIR Tank 1")));
    EXPECT_EQ(inet.Result(), Inet::Outcome::Refused);
    EXPECT_EQ(inet.ResponseCode(), 550);
    EXPECT_EQ(inet.CurrentFolder(), QStringLiteral("/North"));

    // A missing folder cannot be entered.
    EXPECT_FALSE(RunOp(inet, QStringLiteral("CD Missing")));
    EXPECT_EQ(inet.Result(), Inet::Outcome::Refused);
    EXPECT_EQ(inet.CurrentFolder(), QStringLiteral("/North"));

    // Into the deeper folder and back up two levels, then a second upload replaces the first.
    EXPECT_TRUE(RunOp(inet, QStringLiteral("CD Tank 1")));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("CD ../..")));
    EXPECT_EQ(inet.CurrentFolder(), QStringLiteral("/"));
    Write(local, "second\r\n");
    EXPECT_TRUE(RunOp(inet, QStringLiteral("CD North/Tank 1")));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("PUT ") + local + QStringLiteral(" Tank 1 A.csv")));
    EXPECT_EQ(ReadAll(ftp.root() + QStringLiteral("/North/Tank 1/Tank 1 A.csv")), QByteArray("second\r\n"));

    // Cancel ends the session: the next request starts from the login folder again.
    inet.Cancel();
    EXPECT_EQ(inet.CurrentFolder(), QStringLiteral("/"));
    EXPECT_TRUE(RunOp(inet, QStringLiteral("PUT \"") + local + QStringLiteral("\" top.csv")));
    EXPECT_EQ(ReadAll(ftp.root() + QStringLiteral("/top.csv")), QByteArray("second\r\n"));
}

TEST(Inet, RefusedLoginAndMissingServerAreReportedWithoutThePassword) {
    testenv::TempHome home;
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    Inet inet;
    LoggedIn(inet, ftp);
    inet.Password = QStringLiteral("Wrong-Pass-77");
    EXPECT_FALSE(RunOp(inet, QStringLiteral("MKDIR site")));
    EXPECT_EQ(inet.Result(), Inet::Outcome::LoginFailed);
    EXPECT_EQ(inet.ResponseCode(), 530);
    EXPECT_FALSE(QDir(ftp.root() + QStringLiteral("/site")).exists());
    for (const QString& text : {inet.ErrorDescription(), inet.ResponseInfo(), inet.URL})
        EXPECT_FALSE(text.contains(QStringLiteral("Wrong-Pass-77"))) << text.toStdString();

    Inet down;
    LoggedIn(down, ftp);
    const testenv::RefusingPort nowhere;
    down.URL = QStringLiteral("ftp://127.0.0.1:%1").arg(nowhere.port());
    EXPECT_FALSE(RunOp(down, QStringLiteral("MKDIR site")));
    EXPECT_EQ(down.Result(), Inet::Outcome::CannotConnect);
    EXPECT_FALSE(down.ErrorDescription().isEmpty());
}

TEST(Inet, SilentServerTimesOutWithoutSpinningAndCancelEndsTheWaitAtOnce) {
    peers::SilentPeer silent;
    ASSERT_TRUE(silent.started());
    Inet inet;
    inet.URL = QStringLiteral("ftp://127.0.0.1:%1").arg(silent.port());
    inet.UserName = QStringLiteral("u");
    inet.Password = QStringLiteral("p");
    inet.RequestTimeout = 1;

    const std::clock_t cpuStart = std::clock();
    platform::Stopwatch wall;
    ASSERT_TRUE(inet.Execute(QString(), QStringLiteral("CD x")));
    EXPECT_TRUE(inet.StillExecuting());
    ASSERT_TRUE(PumpUntil([&] { return !inet.StillExecuting(); }, 15000));
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_EQ(inet.Result(), Inet::Outcome::TimedOut);
    EXPECT_GE(wall.elapsedMs(), 900);
    EXPECT_LT(wall.elapsedMs(), 10000);
    // The wait slept in the event pump and in the transfer library, it did not burn a core.
    EXPECT_LT(cpuMs, wall.elapsedMs() / 4) << cpuMs << " ms of CPU in " << wall.elapsedMs() << " ms";

    inet.RequestTimeout = 60;
    ASSERT_TRUE(inet.Execute(QString(), QStringLiteral("MKDIR y")));
    platform::PumpForMs(100);
    platform::Stopwatch cancelWatch;
    inet.Cancel();
    EXPECT_LT(cancelWatch.elapsedMs(), 1000);
    EXPECT_FALSE(inet.StillExecuting());
    EXPECT_EQ(inet.Result(), Inet::Outcome::Cancelled);
    // Nothing of the cancelled request arrives later.
    platform::PumpForMs(50);
    EXPECT_EQ(inet.Result(), Inet::Outcome::Cancelled);
}

// A server that takes an upload and then goes quiet: a small file goes into the
// connection whole and the server's final reply never comes; of a large one the server
// stops reading part of the way through. Either ends at the request's time-out, not the
// transfer library's own minute, and a Cancel during that wait ends it at once.
TEST(Inet, AnUploadTheServerStopsTakingEndsAtTheTimeOutOrACancel) {
    const QTemporaryDir local;
    struct Case {
        const char* what;
        qsizetype bytes;
        bool cancel;
    };
    for (const Case& c : {Case{"silent after the data", 6 * 1024, false},
                          Case{"stalled mid-transfer", 8 * 1024 * 1024, false},
                          Case{"cancelled while silent", 6 * 1024, true}}) {
        SCOPED_TRACE(c.what);
        peers::FtpPeerOptions options;
        options.stallStorAfter = 0;
        peers::FtpPeer ftp(options);
        ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
        const QString file = local.filePath(QStringLiteral("data.csv"));
        Write(file, QByteArray(c.bytes, 'x'));
        Inet inet;
        LoggedIn(inet, ftp).RequestTimeout = c.cancel ? 60 : 1;

        platform::Stopwatch wall;
        ASSERT_TRUE(inet.Execute(QString(), QStringLiteral("PUT ") + file + QStringLiteral(" data.csv")));
        if (c.cancel) {
            // Once the data has gone the wait for the server's reply is what is left.
            ASSERT_TRUE(PumpUntil(
                [&] { return QFileInfo(ftp.root() + QStringLiteral("/data.csv")).size() > 0; }, 10000));
            platform::PumpForMs(200);
            platform::Stopwatch cancelWatch;
            inet.Cancel();
            EXPECT_LT(cancelWatch.elapsedMs(), 2000);
            EXPECT_EQ(inet.Result(), Inet::Outcome::Cancelled);
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return !inet.StillExecuting(); }, 30000)) << "still waiting";
        EXPECT_EQ(inet.Result(), Inet::Outcome::TimedOut) << inet.ErrorDescription().toStdString();
        EXPECT_EQ(inet.ErrorDescription(), QStringLiteral("No answer from the server within 1 s"));
        EXPECT_LT(wall.elapsedMs(), 20000);
        EXPECT_LT(QFileInfo(ftp.root() + QStringLiteral("/data.csv")).size(), c.bytes + 1);
    }
}

TEST(Inet, RequestsThatCannotStartAreRefusedBeforeAnythingIsSent) {
    peers::SilentPeer silent;
    ASSERT_TRUE(silent.started());
    struct Case {
        QString url;
        QString operation;
        Inet::Outcome outcome;
    };
    const QString server = QStringLiteral("ftp://127.0.0.1:%1").arg(silent.port());
    // Local files that are never read: a pipe (its open would wait for a writer) and a link.
    const QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString pipe = local.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString target = local.filePath(QStringLiteral("private.txt"));
    QFile made(target);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    const QString link = local.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(target, link));
    const std::vector<Case> cases = {
        {server, QString(), Inet::Outcome::BadRequest},
        {server, QStringLiteral("DELETE x"), Inet::Outcome::BadRequest},
        {server, QStringLiteral("CD"), Inet::Outcome::BadRequest},
        {server, QStringLiteral("MKDIR a\r\nDELE b"), Inet::Outcome::BadRequest},
        {server, QStringLiteral("PUT /no/such/file.csv file.csv"), Inet::Outcome::LocalFile},
        {server, QStringLiteral("PUT ") + pipe + QStringLiteral(" pipe.csv"), Inet::Outcome::LocalFile},
        {server, QStringLiteral("PUT ") + link + QStringLiteral(" link.csv"), Inet::Outcome::LocalFile},
        {QStringLiteral("127.0.0.1"), QStringLiteral("CD x"), Inet::Outcome::BadRequest},
        {QStringLiteral("http://127.0.0.1/"), QStringLiteral("CD x"), Inet::Outcome::BadRequest},
    };
    for (const Case& c : cases) {
        Inet inet;
        EXPECT_FALSE(inet.Execute(c.url, c.operation)) << c.operation.toStdString();
        EXPECT_FALSE(inet.StillExecuting());
        EXPECT_EQ(inet.Result(), c.outcome) << c.url.toStdString() << " " << c.operation.toStdString();
    }

    Inet busy;
    ASSERT_TRUE(busy.Execute(server, QStringLiteral("CD x")));
    EXPECT_FALSE(busy.Execute(QString(), QStringLiteral("CD y")));
    EXPECT_EQ(busy.Result(), Inet::Outcome::Busy);
    EXPECT_TRUE(busy.StillExecuting());
    busy.Cancel();
}
