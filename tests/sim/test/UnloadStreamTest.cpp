#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include "platform/Clock.h"
#include "platform/FakeSerial.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/LoggerSim.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/PtyTransport.h"
#include "tests/sim/ScheduleStore.h"
#include "tests/sim/TcpTransport.h"
#include "tests/sim/test/SimTestSupport.h"
#include "tests/sim/test/UnloadReader.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer runtime's count of live heap bytes (gcc ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using simtest::Collect;
using simtest::Rig;
using simtest::UnloadReader;
using simtest::Via;
using simtest::WaitUntil;

sim::Scenario Load(const QString& text) {
    QString error;
    auto s = sim::Scenario::parse(text, &error);
    EXPECT_TRUE(s) << error.toStdString();
    return s.value_or(sim::Scenario());
}

// A job-based logger with one generated schedule of n records, plus extra fixture lines.
sim::Scenario JobLogger(qint64 n, const QString& extra = {}) {
    return Load(QStringLiteral("model = VX422\ncurrent_job = RUN1\nreply_delay_ms = 0\n"
                               "data.RUN1.A = %1 from 2008-05-05 00:00:00 every 1\n")
                    .arg(n) +
                extra);
}

sim::Scenario OlderLogger(qint64 n, const QString& extra = {}) {
    return Load(QStringLiteral("model = VX727\nreply_delay_ms = 0\n"
                               "data.A = %1 from 2008-05-05 00:00:00 every 1\n")
                    .arg(n) +
                extra);
}

// The record number of a job-based record (its third field).
qint64 RecordNumber(QByteArrayView line) {
    return line.toByteArray().split(',').value(2).toLongLong();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitized build holds freed blocks back in a quarantine, so the resident size grows with
// no block alive: the memory in use there is the allocator's count of live bytes.
qint64 ResidentKb() {
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes() / 1024);
}
#else
// VmRSS of this process in kB.
qint64 ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
#endif

class EachLine : public ::testing::TestWithParam<Via> {};

// Many small chunks: every record arrives once, whole and in order, and the end record
// closes the stream, on every kind of line.
TEST_P(EachLine, ChunksArriveWholeAndInOrder) {
    Rig rig(GetParam(), JobLogger(20000, QStringLiteral("stream_chunk_records = 300\n")));
    ASSERT_TRUE(rig.ok());
    UnloadReader reader(UnloadReader::Series::JobBased, false);
    qint64 expected = 1;
    qint64 bad = 0;
    reader.onLine = [&](QByteArrayView line) {
        if (RecordNumber(line) != expected++ || !simtest::LengthFieldMatches(line)) ++bad;
    };
    ASSERT_TRUE(Collect(*rig.link, "U\"RUN1\"A", reader, 20000));
    EXPECT_EQ(reader.lineCount(), 20000);
    EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Sim, EachLine, ::testing::Values(Via::Tcp, Via::Pty, Via::FakeSerial),
                         simtest::ViaTestName);

// A logger served on a network interface and a serial line at once answers on the line
// the program spoke on: a serial line that nobody reads does not hold the stream back.
TEST(UnloadStream, AnswersGoOnTheLineLastHeard) {
    sim::LoggerSim logger(JobLogger(30000));
    sim::PtyTransport pty(&logger);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    QTcpSocket socket;
    UnloadReader reader(UnloadReader::Series::JobBased, false);
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reader.feed(socket.readAll()); });
    socket.connectToHost(QHostAddress::LocalHost, tcp.port());
    ASSERT_TRUE(WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("U\"RUN1\"A\r\n");
    ASSERT_TRUE(WaitUntil([&] { return reader.ended(); }, 20000)) << reader.lineCount() << " records";
    EXPECT_EQ(reader.lineCount(), 30000);
}

TEST(UnloadStream, QuitLineStopsTheStream) {
    Rig rig(Via::Tcp, JobLogger(100000, QStringLiteral("stream_chunk_records = 10\nstream_pause_ms = 20\n")));
    ASSERT_TRUE(rig.ok());
    UnloadReader reader(UnloadReader::Series::JobBased);
    rig.link->write("U\"RUN1\"A\r\n");
    ASSERT_TRUE(WaitUntil([&] {
        reader.feed(rig.link->received);
        rig.link->received.clear();
        return reader.lineCount() >= 20;
    }));
    rig.link->write("Q STATUS1\r\n");
    ASSERT_TRUE(rig.link->waitFor("S,"));
    EXPECT_FALSE(rig.logger.schedules().stream().running());
    EXPECT_FALSE(reader.ended());
    EXPECT_LT(rig.logger.schedules().stream().sent(), 100000);
}

// A stream cut after N records: N records and no end mark; the logger still answers, and
// with "once" the next unload runs to its end.
TEST(UnloadFaults, CutStreamStopsAfterNRecordsAndTheLoggerStaysAnswering) {
    struct Case {
        const char* name;
        sim::Scenario scenario;
        UnloadReader::Series series;
        QByteArray command;
        bool once;
    };
    const Case cases[] = {
        {"job-based", JobLogger(500, QStringLiteral("fault_cut_after = 40\nstream_chunk_records = 7\n")),
         UnloadReader::Series::JobBased, "U\"RUN1\"A", false},
        {"job-based once", JobLogger(500, QStringLiteral("fault_cut_after = 40 once\n")),
         UnloadReader::Series::JobBased, "U\"RUN1\"A", true},
        {"older", OlderLogger(500, QStringLiteral("fault_cut_after = 40\n")), UnloadReader::Series::Older,
         "UA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Via::Tcp, c.scenario);
        ASSERT_TRUE(rig.ok());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const bool cut = round == 0 || !c.once;
            rig.link->received.clear();
            rig.link->write(c.command + "\r\n");
            ASSERT_TRUE(WaitUntil([&] {
                return rig.logger.commandsReceived().count(c.command) == round + 1 &&
                       !rig.logger.schedules().stream().running();
            }));
            // The logger answers, and its answer comes after all that the stream sent.
            rig.link->write("STATUS1\r\n");
            ASSERT_TRUE(rig.link->waitFor("S,veloMiner"));
            UnloadReader reader(c.series);
            reader.feed(rig.link->received.left(rig.link->received.indexOf("S,veloMiner")));
            EXPECT_EQ(reader.lineCount(), cut ? 40 : 500);
            EXPECT_EQ(reader.ended(), !cut);
        }
    }
}

// From the named command on, nothing answers, not even the attention prompt.
TEST(UnloadFaults, SilenceFromTheNamedCommand) {
    struct Case {
        sim::Scenario scenario;
        QByteArray silencer;
    };
    const Case cases[] = {
        {JobLogger(5, QStringLiteral("fault_silent_from = U\n")), "U\"RUN1\"A"},
        {JobLogger(5, QStringLiteral("fault_silent_from = STATUS10\n")), "STATUS10"},
        {OlderLogger(5, QStringLiteral("fault_silent_from = UA\n")), "UA(00:00:00,05/05/2008)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silencer.toStdString());
        Rig rig(Via::Tcp, c.scenario);
        ASSERT_TRUE(rig.ok());
        EXPECT_TRUE(rig.link->ask("Q STATUS1", "S,", "\r\n"));
        rig.link->received.clear();
        const QByteArray sent = c.silencer + "\r\n\x7f\x7f\r\nQ STATUS1\r\n";
        rig.link->write(sent);
        ASSERT_TRUE(WaitUntil([&] { return rig.logger.received().endsWith(sent); }));
        // Answers are queued as lines arrive: nothing queued is nothing sent.
        EXPECT_TRUE(rig.logger.schedules().silenced());
        EXPECT_FALSE(rig.logger.hasPendingOutput());
        EXPECT_FALSE(rig.logger.schedules().stream().running());
        EXPECT_TRUE(rig.link->received.isEmpty()) << rig.link->received.toStdString();
    }
}

TEST(UnloadFaults, BadLengthRecordsFailTheLengthCheckOnly) {
    Rig rig(Via::Tcp, JobLogger(8, QStringLiteral("fault_bad_length = 2, 5\n")));
    ASSERT_TRUE(rig.ok());
    for (int round = 0; round < 2; ++round) {
        UnloadReader reader(UnloadReader::Series::JobBased);
        ASSERT_TRUE(Collect(*rig.link, "U\"RUN1\"A", reader));
        ASSERT_EQ(reader.lines().size(), 8);
        for (int i = 0; i < 8; ++i) {
            const QByteArray& line = reader.lines()[i];
            EXPECT_EQ(simtest::LengthFieldMatches(line), i != 1 && i != 4) << line.toStdString();
            EXPECT_EQ(RecordNumber(line), i + 1);
        }
    }
}

TEST(UnloadFaults, DroppedLinkClosesTheConnectionAfterNRecords) {
    sim::LoggerSim logger(
        JobLogger(300, QStringLiteral("fault_drop_after = 25\nstream_chunk_records = 10\n")));
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    QTcpSocket socket;
    UnloadReader reader(UnloadReader::Series::JobBased);
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reader.feed(socket.readAll()); });
    socket.connectToHost(QHostAddress::LocalHost, tcp.port());
    ASSERT_TRUE(WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("U\"RUN1\"A\r\n");
    ASSERT_TRUE(WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    reader.feed(socket.readAll());
    EXPECT_EQ(reader.lineCount(), 25);
    EXPECT_FALSE(reader.ended());
}

// Behind a modem on a serial line the dropped link is the carrier going down.
TEST(UnloadFaults, DroppedLinkDropsTheModemCarrier) {
    const QString path = QStringLiteral("/dev/fake-modem");
    sim::LoggerSim logger(OlderLogger(300, QStringLiteral("fault_drop_after = 12\n")));
    sim::ModemStage modem(&logger);
    platform::FakeSerialLine* line = platform::FakeSerialHub::instance().addLine(path);
    {
        sim::FakeSerialTransport transport(&modem, line);
        platform::FakeSerialDevice device;
        QByteArray received;
        QObject::connect(&device, &platform::SerialDevice::readyRead, [&] { received += device.readAll(); });
        ASSERT_EQ(device.open(path, platform::LineSettings{}), platform::kCommErrNone);
        device.write("ATE0&C1\r\nATDT5551234\r\n");
        ASSERT_TRUE(WaitUntil([&] { return device.carrierDetect() && received.contains("CONNECT"); }));
        received.clear();
        device.write("UA\r\n");
        ASSERT_TRUE(WaitUntil([&] { return !device.carrierDetect(); }));
        UnloadReader reader(UnloadReader::Series::Older);
        reader.feed(received);
        EXPECT_EQ(reader.lineCount(), 12);
        EXPECT_FALSE(reader.ended());
        EXPECT_GE(modem.indexOf(QStringLiteral("line dropped")), 0);
        device.close();
    }
    platform::FakeSerialHub::instance().removeAll();
}

// The benchmark's schedule: a million job-based records (about 65 MB) over loopback TCP,
// made on the fly, with the resident memory of the whole process (simulator and client)
// far below the size of the stream.
TEST(UnloadStream, MillionRecordsOverTcpWithFlatMemory) {
    constexpr qint64 kRecords = 1000000;
    sim::LoggerSim logger(JobLogger(kRecords));
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    QTcpSocket socket;
    UnloadReader reader(UnloadReader::Series::JobBased, false);
    qint64 bytes = 0;
    qint64 bad = 0;
    qint64 expected = 1;
    reader.onLine = [&](QByteArrayView line) {
        if (RecordNumber(line) != expected++ || !simtest::LengthFieldMatches(line)) ++bad;
    };
    qint64 peakKb = 0;
    int reads = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray chunk = socket.readAll();
        bytes += chunk.size();
        reader.feed(chunk);
        if (++reads % 64 == 0) peakKb = std::max(peakKb, ResidentKb());
    });
    socket.connectToHost(QHostAddress::LocalHost, tcp.port());
    ASSERT_TRUE(WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));

    const qint64 startKb = ResidentKb();
    platform::Stopwatch watch;
    socket.write("U\"RUN1\"A\r\n");
    ASSERT_TRUE(WaitUntil([&] { return reader.ended(); }, 60000)) << reader.lineCount() << " records";
    const double seconds = watch.elapsedMs() / 1000.0;
    peakKb = std::max(peakKb, ResidentKb());

    EXPECT_EQ(reader.lineCount(), kRecords);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(bytes, 60 * 1000 * 1000);
    EXPECT_LT(peakKb - startKb, 24 * 1024) << "the stream is " << bytes / 1024 << " kB";
    std::printf(
        "[ info     ] %lld records, %lld bytes in %.2f s; resident memory %lld kB, then at most %lld kB\n",
        static_cast<long long>(reader.lineCount()), static_cast<long long>(bytes), seconds,
        static_cast<long long>(startKb), static_cast<long long>(peakKb));
}

}  // namespace
