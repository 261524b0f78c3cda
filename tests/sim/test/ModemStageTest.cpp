/*
 * Drives a modem stage that sits between a fake serial line and a simulated logger, checking
 * command mode, dialling, online pass-through of data, the guarded "+++" escape, hang-up and DTR
 * handling. ModemRig builds the chain in member order, with the logger first so the modem can hold
 * its address. Each check writes with say() and then polls the received bytes, the carrier line or
 * the modem's event log until a bounded wait ends.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/FakeSerial.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::WaitUntil;

const QString kPath = QStringLiteral("/dev/fake-modem");

// A logger behind a modem on a fake serial line, with the program's end of the line open.
struct ModemRig {
    // The line is added to the hub before the transport attaches to it and before the device opens
    // it by kPath; opened records whether that open returned kCommErrNone.
    explicit ModemRig(const sim::Scenario& scenario = sim::Scenario::forModel("VX722"))
        : logger(scenario), modem(&logger) {
        line = platform::FakeSerialHub::instance().addLine(kPath);
        transport = std::make_unique<sim::FakeSerialTransport>(&modem, line);
        QObject::connect(&device, &platform::SerialDevice::readyRead,
                         [this] { received += device.readAll(); });
        opened = device.open(kPath, platform::LineSettings{}) == platform::kCommErrNone;
    }
    // Closes the program's end first, then releases the transport that holds the line, then
    // empties the hub so the next rig starts with no lines.
    ~ModemRig() {
        device.close();
        transport.reset();
        platform::FakeSerialHub::instance().removeAll();
    }
    // Clearing first means only bytes that answer this write can match; returns false once
    // WaitUntil's default 5000 ms pass without expect.
    bool say(const QByteArray& bytes, const QByteArray& expect) {
        received.clear();
        device.write(bytes);
        return WaitUntil([&] { return received.contains(expect); });
    }
    sim::LoggerSim logger;
    sim::ModemStage modem;
    platform::FakeSerialLine* line = nullptr;
    std::unique_ptr<sim::FakeSerialTransport> transport;
    platform::FakeSerialDevice device;
    QByteArray received;
    bool opened = false;
};

TEST(ModemStage, DialsPassesDataThroughAndHangsUpAfterTheEscape) {
    ModemRig rig;
    ASSERT_TRUE(rig.opened);
    // Shortened so the quiet pause before the escape can cover the guard time.
    rig.modem.settings().guardMs = 200;
    EXPECT_FALSE(rig.device.carrierDetect());

    EXPECT_TRUE(rig.say("ATE0&C1\r\n", "\r\nOK\r\n"));
    EXPECT_TRUE(rig.received.startsWith("ATE0&C1\r")) << "echo is on until ATE0 has been obeyed";
    EXPECT_TRUE(rig.say("ATDT5551234\r\n", "CONNECT 9600\r\n"));
    EXPECT_FALSE(rig.received.contains("ATDT")) << "echo is off now";
    ASSERT_TRUE(WaitUntil([&] { return rig.device.carrierDetect(); }));
    EXPECT_TRUE(rig.modem.online());

    // Online, the logger answers and "+" inside data is data.
    EXPECT_TRUE(rig.say("TEST0\r\n", "T,:52,5"));
    // Written without say() because the check is on the commands the logger received, not on a
    // reply.
    rig.device.write("P+++\r\n");
    ASSERT_TRUE(WaitUntil([&] { return rig.logger.commandsReceived().contains("P+++"); }));
    EXPECT_TRUE(rig.modem.online());

    // The escape needs its guard time before and after; the call stays up until ATH.
    platform::PumpForMs(platform::ScaledPauseMs(300));
    EXPECT_TRUE(rig.say("+++", "\r\nOK\r\n"));
    EXPECT_TRUE(rig.modem.callUp());
    EXPECT_TRUE(rig.device.carrierDetect());
    EXPECT_TRUE(rig.say("ATH\r\n", "\r\nOK\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return !rig.device.carrierDetect(); }));
    EXPECT_FALSE(rig.modem.callUp());
    // The modem's event log must show the escape, then the ATH command, then the carrier dropping,
    // in that order.
    const qsizetype escape = rig.modem.indexOf("escape");
    EXPECT_GE(escape, 0);
    EXPECT_LT(escape, rig.modem.indexOf("command ATH"));
    EXPECT_LT(rig.modem.indexOf("command ATH"), rig.modem.indexOf("carrier down"));
    EXPECT_FALSE(rig.logger.commandsReceived().contains("ATH"))
        << "commands after the escape stay in the modem";
}

TEST(ModemStage, UnansweredCallStuckCarrierAndDtrDrop) {
    {
        ModemRig rig;
        rig.modem.settings().answers = false;
        // What comes before "AT" on a line is no part of the command.
        EXPECT_TRUE(rig.say("+++ath0\r\n", "\r\nOK\r\n"));
        EXPECT_GE(rig.modem.indexOf("command ath0"), 0);
        EXPECT_TRUE(rig.say("atdt123\r\n", "NO CARRIER"));
        EXPECT_FALSE(rig.device.carrierDetect());
        EXPECT_FALSE(rig.modem.callUp());
    }
    {
        ModemRig rig;
        // Keeps the line's carrier up after the modem hangs up, so the test can tell callUp()
        // apart from the carrier line.
        rig.modem.settings().carrierStuckAfterHangUp = true;
        ASSERT_TRUE(rig.say("ATDT1\r\n", "CONNECT"));
        rig.device.close();  // dropping DTR hangs up, but this line keeps its carrier
        ASSERT_TRUE(WaitUntil([&] { return !rig.modem.callUp(); }));
        EXPECT_TRUE(rig.line->carrier());
        EXPECT_GE(rig.modem.timeOf("hang up on DTR"), 0);
    }
}

}  // namespace
