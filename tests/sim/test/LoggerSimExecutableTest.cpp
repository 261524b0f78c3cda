/*
 * Runs the built logger-sim executable as a child process and talks to it as the program would.
 * The fixture writes a scenario file into a temporary directory and starts the process. It then
 * reads the key=value lines the process prints to learn its TCP port and pseudo-terminal path, and
 * kills it at teardown if it is still running. The tests cover a normal start and clean shutdown,
 * argument sets that are refused with their exit codes, and full unload sessions against two
 * fixture files. Those sessions run over a socket link and a serial-port link, both built on
 * simtest::Link.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "tests/sim/test/SimTestSupport.h"
#include "tests/sim/test/UnloadReader.h"

namespace {

using simtest::WaitUntil;

class LoggerSimProcess : public ::testing::Test {
protected:
    // The file closes when f leaves scope, so the text is on disk before the process is started to
    // read it.
    void writeScenario(const QByteArray& text) {
        QFile f(scenarioPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Lines the process printed on stdout, read until every key has appeared or
    // the time is up.
    QMap<QString, QString> readAnnouncements(const QStringList& keys) {
        // Keys are distinct map entries, so a repeated announcement overwrites its value instead
        // of counting twice; lines with no '=' after a non-empty key, or with keys not asked for,
        // are skipped.
        QMap<QString, QString> values;
        platform::Stopwatch watch;
        while (values.size() < keys.size() && watch.elapsedMs() < 10000) {
            // Each wait lasts at most one second so the 10 second limit and the process state are
            // rechecked; a stopped process with nothing buffered ends the loop early, and callers
            // then see fewer keys than asked.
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
        // Kills only a process that has not finished, then waits up to five seconds for it to end.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // dir is declared before scenarioPath because members initialise in declaration order and
    // scenarioPath's initialiser calls dir.filePath.
    QTemporaryDir dir;
    QString scenarioPath = dir.filePath(QStringLiteral("logger.scenario"));
    QProcess process;
};

TEST_F(LoggerSimProcess, ServesTcpAndPtyUntilTerminated) {
    const QString logPath = dir.filePath(QStringLiteral("received.log"));
    const QString linkPath = dir.filePath(QStringLiteral("ttyLOGGER"));
    // The scenario's log path cannot be written; the --log option below replaces it, as the final
    // log check shows.
    writeScenario(
        "# older series logger\nmodel = VX727\nident = :5366,4\nfirmware = 3.02\n"
        "log = /nonexistent/ignored-because-of-the-option.log\n");
    process.start(QStringLiteral(LOGGER_SIM_PATH),
                  {QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--tcp"), QStringLiteral("0"),
                   QStringLiteral("--pty"), linkPath, QStringLiteral("--log"), logPath});
    ASSERT_TRUE(process.waitForStarted(5000));
    // "--tcp 0" makes the process pick a free port and announce it as tcp-port; on failure, stderr
    // is printed for diagnosis.
    const auto values = readAnnouncements({QStringLiteral("tcp-port"), QStringLiteral("pty")});
    ASSERT_EQ(values.size(), 2) << process.readAllStandardError().toStdString();
    // The --pty path must be a symlink to the pseudo-terminal the process announced.
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), values[QStringLiteral("pty")]);

    QTcpSocket socket;
    QByteArray in;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { in += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, values[QStringLiteral("tcp-port")].toUShort());
    socket.write("TEST0\r\n");
    // WaitUntil polls until the bytes between "T," and "\r" have arrived, so the reply below is
    // complete.
    ASSERT_TRUE(WaitUntil([&] { return simtest::Between(in, "T,", "\r").has_value(); }));
    const QByteArray reply = *simtest::Between(in, "T,", "\r");
    // The identification must lie within the first 25 characters, with the firmware in characters
    // 25 to 28.
    EXPECT_TRUE(reply.left(25).contains(":5366,4")) << reply.toStdString();
    EXPECT_EQ(reply.mid(25, 4), "3.02");

    // After terminate, the process must exit normally with code 0, remove its symlink, and have
    // logged exactly the bytes it was sent.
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
        // One QProcess is reused; each case waits for it to finish before the next start.
        process.start(QStringLiteral(LOGGER_SIM_PATH), c.args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_TRUE(process.readAllStandardError().contains(c.stderrHas));
    }
}

// The program's end of a line to the logger-sim process: a socket or a serial port.
class SocketLink : public simtest::Link {
public:
    // readyRead is connected first, so every byte goes into received; the constructor then blocks
    // in WaitUntil until the socket reports ConnectedState.
    explicit SocketLink(quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received += socket_.readAll(); });
        socket_.connectToHost(QHostAddress::LocalHost, port);
        WaitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    void write(const QByteArray& bytes) override { socket_.write(bytes); }

private:
    QTcpSocket socket_;
};

class PortLink : public simtest::Link {
public:
    // Opens the path through the termios serial device with default line settings; a constructor
    // cannot return failure, so opened records whether open gave kCommErrNone, and tests must
    // check it.
    explicit PortLink(const QString& path) : device_(platform::MakeTermiosSerialDevice()) {
        QObject::connect(device_.get(), &platform::SerialDevice::readyRead,
                         [this] { received += device_->readAll(); });
        opened = device_->open(path, platform::LineSettings{}) == platform::kCommErrNone;
    }
    // Closes the device before the unique_ptr destroys it.
    ~PortLink() override { device_->close(); }
    void write(const QByteArray& bytes) override { device_->write(bytes); }
    bool opened = false;

private:
    std::unique_ptr<platform::SerialDevice> device_;
};

// The data details and two unloads, the second with ULAST, as the unload utility runs
// them against the job-based fixture the README's demo serves over TCP.
TEST_F(LoggerSimProcess, JobBasedFixtureOverTcp) {
    process.start(QStringLiteral(LOGGER_SIM_PATH),
                  {QStringLiteral("--scenario"), QStringLiteral(SIM_FIXTURE_DIR "/job-tcp.scenario"),
                   QStringLiteral("--tcp"), QStringLiteral("0")});
    const auto values = readAnnouncements({QStringLiteral("tcp-port")});
    ASSERT_EQ(values.size(), 1) << process.readAllStandardError().toStdString();
    SocketLink link(values[QStringLiteral("tcp-port")].toUShort());

    EXPECT_TRUE(link.ask("/H STATUS1", "S,", "\r\n"));
    EXPECT_EQ(simtest::ChannelList(link.ask("STATUS10", ",", "\r").value_or(""), 'A'),
              "Temp (degC),Flow (l/s),");
    EXPECT_TRUE(link.ask("STATUS14", "S,", "\r\n").value_or("").startsWith("000000,14,\"RIVER\","));
    // The CURJOB answer is split on ';', and its second field is the quoted job name.
    EXPECT_EQ(link.ask("CURJOB", "", "\r").value_or("").split(';').value(1), "\"RIVER\"");
    link.received.clear();
    // Old replies are cleared first, so the directory is read only from DIRJOB*'s answer up to its
    // "99;;" end; RIVER must count 1440 under A and 3 under B.
    link.write("DIRJOB*\r\n");
    ASSERT_TRUE(link.waitFor("99;;"));
    const auto counts = simtest::JobDirectoryCounts(link.received, "RIVER");
    EXPECT_EQ(counts.value('A'), "1440");
    EXPECT_EQ(counts.value('B'), "3");

    EXPECT_TRUE(link.ask("/H/E/u/n/m/r/z STATUS1", "S,", "\r\n"));
    simtest::UnloadReader all(simtest::UnloadReader::Series::JobBased);
    ASSERT_TRUE(simtest::Collect(link, "U\"RIVER\"A", all));
    // The day runs from 00:00:00 to 23:59:00, so 1440 lines is one record per minute (24 × 60).
    ASSERT_EQ(all.lines().size(), 1440);
    // The schedule line opens the stream: the schedule's letter and channels, length and CRC.
    EXPECT_TRUE(all.scheduleLine().startsWith("D,1,0,2026/01/05,00:00:00,0.000000,4;A,2,Temp,Flow;"))
        << all.scheduleLine().toStdString();
    EXPECT_TRUE(simtest::LengthFieldMatches(all.scheduleLine()));
    EXPECT_EQ(simtest::JobRecordTime(all.lines().last()), "2026/01/05,23:59:00,0.000000");
    simtest::UnloadReader since(simtest::UnloadReader::Series::JobBased);
    // The bracketed time is one microsecond after the last record of the first unload, so only
    // later records come back: 10, starting at midnight the next day.
    ASSERT_TRUE(simtest::Collect(link, "U\"RIVER\"A[2026/01/05,23:59:00,0.000001]", since));
    ASSERT_EQ(since.lines().size(), 10);
    EXPECT_EQ(simtest::JobRecordTime(since.lines().first()), "2026/01/06,00:00:00,0.000000");
}

// The same for the older-series fixture on a pseudo-terminal: probes, CSV lines by date
// order, and the unload after the last record's time plus one second.
TEST_F(LoggerSimProcess, OlderSeriesFixtureOverPty) {
    const QString linkPath = dir.filePath(QStringLiteral("ttyLOGGER"));
    process.start(QStringLiteral(LOGGER_SIM_PATH),
                  {QStringLiteral("--scenario"), QStringLiteral(SIM_FIXTURE_DIR "/older-serial.scenario"),
                   QStringLiteral("--pty"), linkPath});
    ASSERT_EQ(readAnnouncements({QStringLiteral("pty")}).size(), 1)
        << process.readAllStandardError().toStdString();
    PortLink link(linkPath);
    // No ask is attempted unless the port opened.
    ASSERT_TRUE(link.opened);

    // ':' is turned into ',' so the P31 answer splits on one separator; its fourth field must be
    // "1".
    EXPECT_EQ(link.ask("P31", ",", "\r").value_or("").replace(':', ',').split(',').value(3), "1");
    // With the time counted as a value, 576 × 3 + 48 × 2 = 1728 + 96 = 1824.
    EXPECT_EQ(link.ask("2SV", ":I,0,", ":\r"), "1824") << "576 records of 2 values and 48 of 1, with times";
    EXPECT_TRUE(link.ask("/M/r STATUS1", "S,", "\r\n"));
    // value_or substitutes the refusal text, so a missing answer fails the check just as a refusal
    // does.
    EXPECT_FALSE(link.ask("UB", "", "\r").value_or("no data found").toLower().contains("no data found"));
    EXPECT_TRUE(link.ask("/m STATUS1", "S,", "\r\n"));

    EXPECT_TRUE(link.ask("/h/D/T/e/u/n/m/r/z P39=0 P40=58 P22=44 P25=38 P25", "38", "\r\n"));
    simtest::UnloadReader all(simtest::UnloadReader::Series::Older);
    ASSERT_TRUE(simtest::Collect(link, "UA", all));
    // 576 lines from 04/01 00:00 to 05/01 23:55 are two days of 288 lines each.
    ASSERT_EQ(all.lines().size(), 576);
    EXPECT_TRUE(all.lines().first().startsWith("04/01/2026,00:00:00,")) << all.lines().first().toStdString();
    EXPECT_TRUE(all.lines().last().startsWith("05/01/2026,23:55:00,")) << all.lines().last().toStdString();
    simtest::UnloadReader since(simtest::UnloadReader::Series::Older);
    // The time in parentheses is one second after the last line's 23:55:00, so only the 12 lines
    // from 06/01 onward come back.
    ASSERT_TRUE(simtest::Collect(link, "UA(23:55:01,05/01/2026)", since));
    ASSERT_EQ(since.lines().size(), 12);
    EXPECT_TRUE(since.lines().first().startsWith("06/01/2026,00:00:00,"));
}

}  // namespace
