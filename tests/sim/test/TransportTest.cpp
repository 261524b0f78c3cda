/*
 * Runs the same checks over each transport through simtest::Rig: identification decoded the way
 * the control panel reads it, all 256 byte values passed unchanged, and on serial vias no answer
 * while the two ends' rates differ. The TCP and pty tests then use those transports directly:
 * logger state across connections, replies going to the newest socket only, and the lifetime of
 * the pty's symlink.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "tests/sim/PtyTransport.h"
#include "tests/sim/TcpTransport.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::Rig;
using simtest::Via;
using simtest::WaitUntil;

class EachTransport : public ::testing::TestWithParam<Via> {};

TEST_P(EachTransport, IdentificationDecodesToTheScenario) {
    struct Case {
        const char* model;
        const char* ident;
        const char* firmware;
        const char* serial;
        const char* decodedModel;
    };
    const Case cases[] = {
        {"VX422", "", "2.01.0003", "A1B2C3", "VX422"},
        {"VX42", "", "3.10", "004711", "VX42"},
        {"VX722", ":526,5", "1.07", "", ":526,5"},
        {"VX937", ":553466,7", "2.5", "", ":553466,7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto scenario = sim::Scenario::forModel(QLatin1String(c.model));
        // The scenario's ident, firmware and serial are overwritten; the older-series cases leave
        // serial empty and the job-based ones leave ident empty.
        scenario.ident = QLatin1String(c.ident);
        scenario.firmware = QLatin1String(c.firmware);
        scenario.serial = QLatin1String(c.serial);
        Rig rig(GetParam(), scenario);
        ASSERT_TRUE(rig.ok());

        const simtest::Identity id = simtest::Identify(*rig.link);
        EXPECT_EQ(id.model, QLatin1String(c.decodedModel)) << id.test0.toStdString();
        if (scenario.jobBased()) {
            EXPECT_EQ(id.version, QLatin1String(c.firmware));
            EXPECT_EQ(id.serial, QLatin1String(c.serial));
        } else {
            // The unload utility looks for the code in the first 25 characters; the
            // version field is four characters wide.
            const QByteArray code(c.ident);
            // The code up to and including its first comma must appear in the first 25 characters:
            // ":526,5" needs ":526," and ":553466,7" needs ":553466,".
            EXPECT_TRUE(id.test0.left(25).contains(code.left(code.indexOf(',') + 1)));
            // Firmware shorter than four characters is padded with spaces: "2.5" is expected as
            // "2.5 ", while "1.07" is unchanged.
            EXPECT_EQ(id.version, QString::fromLatin1(c.firmware).leftJustified(4));
        }
        // Each case ends by sending this command with an empty line after it; the logger must have
        // recorded it and listed nothing as unknown.
        rig.link->write("/h/R/U/N\r\n\r\n");
        ASSERT_TRUE(WaitUntil([&] { return rig.logger.commandsReceived().contains("/h/R/U/N"); }));
        EXPECT_TRUE(rig.logger.unknownCommands().isEmpty());
    }
}

TEST_P(EachTransport, BytesReachTheLoggerUnchanged) {
    Rig rig(GetParam(), sim::Scenario::forModel("VX47"));
    ASSERT_TRUE(rig.ok());
    QByteArray all;
    // Every byte value, including NUL, CR, LF and 0x7f, so any translation by a transport shows as
    // a mismatch.
    for (int c = 0; c < 256; ++c)
        all += char(c);
    rig.link->write(all);
    EXPECT_TRUE(WaitUntil([&] { return rig.logger.received().size() >= all.size(); }));
    EXPECT_EQ(rig.logger.received(), all);
}

INSTANTIATE_TEST_SUITE_P(Sim, EachTransport, ::testing::Values(Via::Tcp, Via::Pty, Via::FakeSerial),
                         simtest::ViaTestName);

class SerialTransport : public ::testing::TestWithParam<Via> {};

TEST_P(SerialTransport, AnswersOnlyAtTheLoggersRate) {
    auto scenario = sim::Scenario::forModel("VX727");
    scenario.baud = 9600;
    // The logger runs at 9600 and the program's end at 19200: the probe still arrives byte for
    // byte, but nothing is queued until setBaud brings the program's end to 9600, after which
    // exactly "<<" comes back.
    Rig rig(GetParam(), scenario, 19200);
    ASSERT_TRUE(rig.ok());
    const QByteArray probe("\x7f\r\n");

    rig.link->write(probe);
    ASSERT_TRUE(WaitUntil([&] { return rig.logger.received().endsWith(probe); }));
    EXPECT_FALSE(rig.logger.hasPendingOutput());

    rig.setBaud(9600);
    rig.link->write(probe);
    EXPECT_TRUE(rig.link->waitFor("<<"));
    EXPECT_EQ(rig.link->received, "<<");
}

INSTANTIATE_TEST_SUITE_P(Sim, SerialTransport, ::testing::Values(Via::Pty, Via::FakeSerial),
                         simtest::ViaTestName);

TEST(TcpTransport, LoggerStateOutlivesTheConnectionAndAnswersGoToTheNewest) {
    auto scenario = sim::Scenario::forModel("VX422");
    scenario.password = QStringLiteral("pw");
    scenario.baud = 1200;  // no rate on TCP
    sim::LoggerSim logger(scenario);
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());

    auto connect = [&](QTcpSocket& s, QByteArray& in) {
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { in += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, tcp.port());
        return WaitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; });
    };
    QByteArray in1, in2, in3;
    {
        QTcpSocket first;
        ASSERT_TRUE(connect(first, in1));
        first.write("pw\r\n");
        ASSERT_TRUE(WaitUntil([&] { return in1.contains("Accepted\r\n"); }));
        first.disconnectFromHost();
        ASSERT_TRUE(WaitUntil([&] { return tcp.connectionCount() == 0; }));
    }
    QTcpSocket second, third;
    ASSERT_TRUE(connect(second, in2));
    ASSERT_TRUE(connect(third, in3));
    ASSERT_TRUE(WaitUntil([&] { return tcp.connectionCount() == 2; }));
    // TEST0 sent on the second socket is answered without a new password, and the answer goes to
    // the third, the newest connection, leaving the second empty.
    second.write("TEST0\r\n");
    ASSERT_TRUE(WaitUntil([&] { return in3.contains("T,veloMiner 422 ;"); }));
    EXPECT_TRUE(in2.isEmpty());

    tcp.closeConnections();
    EXPECT_TRUE(WaitUntil([&] { return third.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(PtyTransport, LinkNamesTheSlaveAndGoesWithTheTransport) {
    // open(link) makes link a symlink to the slave device; once the transport is destroyed at the
    // end of the block, the symlink is gone.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyLOGGER"));
    sim::LoggerSim logger(sim::Scenario::forModel("VX422"));
    {
        sim::PtyTransport pty(&logger);
        ASSERT_TRUE(pty.open(link)) << pty.errorString().toStdString();
        EXPECT_TRUE(pty.slavePath().startsWith(QLatin1String("/dev/pts/")));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), pty.slavePath());
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

}  // namespace
