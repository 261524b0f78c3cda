#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::WaitUntil;

class LoggerSimProcess : public ::testing::Test {
protected:
    void writeScenario(const QByteArray& text) {
        QFile f(scenarioPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Lines the process printed on stdout, read until every key has appeared or
    // the time is up.
    QMap<QString, QString> readAnnouncements(const QStringList& keys) {
        QMap<QString, QString> values;
        platform::Stopwatch watch;
        while (values.size() < keys.size() && watch.elapsedMs() < 10000) {
            if (!process.canReadLine() && !process.waitForReadyRead(1000)) {
                if (process.state() != QProcess::Running) break;
                continue;
            }
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0 && keys.contains(line.left(eq))) values.insert(line.left(eq), line.mid(eq + 1));
            }
        }
        return values;
    }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir dir;
    QString scenarioPath = dir.filePath(QStringLiteral("logger.scenario"));
    QProcess process;
};

TEST_F(LoggerSimProcess, ServesTcpAndPtyUntilTerminated) {
    const QString logPath = dir.filePath(QStringLiteral("received.log"));
    const QString linkPath = dir.filePath(QStringLiteral("ttyLOGGER"));
    writeScenario(
        "# older series logger\nmodel = VX727\nident = :5366,4\nfirmware = 3.02\n"
        "log = /nonexistent/ignored-because-of-the-option.log\n");
    process.start(QStringLiteral(LOGGER_SIM_PATH),
                  {QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--tcp"), QStringLiteral("0"),
                   QStringLiteral("--pty"), linkPath, QStringLiteral("--log"), logPath});
    ASSERT_TRUE(process.waitForStarted(5000));
    const auto values = readAnnouncements({QStringLiteral("tcp-port"), QStringLiteral("pty")});
    ASSERT_EQ(values.size(), 2) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), values[QStringLiteral("pty")]);

    QTcpSocket socket;
    QByteArray in;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { in += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, values[QStringLiteral("tcp-port")].toUShort());
    socket.write("TEST0\r\n");
    ASSERT_TRUE(WaitUntil([&] { return simtest::Between(in, "T,", "\r").has_value(); }));
    const QByteArray reply = *simtest::Between(in, "T,", "\r");
    EXPECT_TRUE(reply.left(25).contains(":5366,4")) << reply.toStdString();
    EXPECT_EQ(reply.mid(25, 4), "3.02");

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "TEST0\r\n");
}

TEST_F(LoggerSimProcess, RefusesBadInvocations) {
    writeScenario("model = VX422\nspeed = 9600\n");
    struct Case {
        QStringList args;
        int exitCode;
        const char* stderrHas;
    };
    const Case cases[] = {
        {{QStringLiteral("--tcp"), QStringLiteral("0")}, 2, "--scenario"},
        {{QStringLiteral("--scenario"), scenarioPath}, 2, "--tcp"},
        {{QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--tcp"), QStringLiteral("0")},
         1,
         "line 2: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        process.start(QStringLiteral(LOGGER_SIM_PATH), c.args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_TRUE(process.readAllStandardError().contains(c.stderrHas));
    }
}

}  // namespace
