#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Dialogs.h"
#include "tests/common/TestEnv.h"
#include "tests/sim/LoggerSim.h"

// Tests of the control panel's link dialogues against the logger simulator: a logger
// behind a pseudo-terminal mapped to a COM port, or behind a TCP port, reached the way
// the control panel reaches it; every box answered by a scripted responder; every
// status line recorded.
class QSerialPort;

namespace dialoguetest {

enum class Via { Pty, Tcp };
inline void PrintTo(Via via, std::ostream* os) {
    *os << (via == Via::Pty ? "Pty" : "Tcp");
}

// A simulated logger and the program's end of the link to it.
class SimLogger {
public:
    SimLogger(const sim::Scenario& scenario, const testenv::TempHome& home);
    ~SimLogger();
    sim::LoggerSim logger;

    // Makes the logger's pseudo-terminal the device of COM port `port`; nothing is opened.
    bool mapToComPort(int port);
    // Opens the link as the control panel does: the serial port at 9600,N,8,1 or a TCP
    // connection to the logger.
    bool open(Via via, int port = 4);
    // Closes the link the way it was opened; done on destruction too, so that the
    // logger's end never closes a link the program still holds.
    void close();
    // The TCP connections the logger's end holds open (0 over a pseudo-terminal).
    int tcpConnections() const;

private:
    const testenv::TempHome& home_;
    std::optional<Via> openVia_;
    std::unique_ptr<QObject> transport_;
};

// Simulated loggers for the port search, each behind its own pseudo-terminal: comports.ini
// maps them all and the ports they are on are the available ones.
class PortBench {
public:
    explicit PortBench(const testenv::TempHome& home);
    ~PortBench();
    // The logger now on the port; nullptr when its pseudo-terminal could not be made.
    sim::LoggerSim* add(int port, const sim::Scenario& scenario);
    // Another program holds the port.
    bool hold(int port);
    // What a message says holds it (testenv::HeldByThisProcess).
    QString heldBy(int port) const { return testenv::HeldByThisProcess(paths_[port]); }

private:
    const testenv::TempHome& home_;
    QString map_;
    QStringList paths_;
    std::vector<std::unique_ptr<sim::LoggerSim>> loggers_;
    std::vector<std::unique_ptr<QObject>> ptys_;
    std::unique_ptr<QSerialPort> holder_;
};

// The comma-separated fields of each record of found.ini, in order.
QList<QStringList> FoundIniRecords(const QString& appPath);

// Every link global, logger slot, module table and flag back as a fresh program has
// them; an install folder of its own.
class DialogueTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The status lines shown so far (the messages window's captions without "<- ").
    QStringList statuses() const { return statuses_; }
    // From now on the caption is blanked after each status line, so that a line shown
    // again unchanged is recorded again (setting an unchanged caption signals nothing).
    // Not for tests that read the caption itself.
    void recordEveryStatus() { everyStatus_ = true; }
    bool sawStatus(const QString& text) const { return statuses_.contains(text); }
    // The message boxes shown so far, as "icon|text".
    QStringList boxes() const;

    testenv::TempHome home;
    platform::Dialogs::ScriptedResponder responder;

private:
    QStringList statuses_;
    bool everyStatus_ = false;
};

}  // namespace dialoguetest
