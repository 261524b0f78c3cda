#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/ProgramLauncher.h"
#include "tests/common/TestEnv.h"
#include "tests/sim/LoggerSim.h"
#include "tests/sim/TcpTransport.h"
#include "tests/unload_support/ProgramStateTestSupport.h"

// Failing expectations show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// What the tests of the unload utility's library share: a fresh program state per test
// in its own folders, recorded boxes, launches and program ends, settings records built
// field by field, and a simulated logger on loopback TCP.
namespace unloadtest {

using testenv::PumpUntil;

class UnloadTest : public ::testing::Test {
protected:
    UnloadTest();
    ~UnloadTest() override;

    testenv::TempHome home;
    platform::Dialogs::ScriptedResponder boxes;
    platform::RecordedLauncher launcher;
    std::vector<int> ends;  // exit codes of every program end
    QString log() const { return QString::fromUtf8(home.readFile(QStringLiteral("kohaul.log"))); }
};

// A VeloMinerSettings record: 93 fields, each followed by ",".
class Record {
public:
    Record();
    Record& set(int field, const QString& value);
    // Fields 8 to 19 (the schedules selected) and the like: the 12 values from the first field.
    Record& row(int firstField, const QList<int>& values);
    QString text() const;
    // A found.ini line: its number, "veloMinerSettings=" and the record.
    QString line(int number) const;

private:
    QStringList fields_;
};

// A simulated logger listening on loopback TCP.
struct TcpLogger {
    explicit TcpLogger(const sim::Scenario& scenario);
    QString port() const { return QString::number(transport.port()); }
    sim::LoggerSim logger;
    sim::TcpTransport transport;
};

// Runs the scope on another time scale, so that pauses become long enough to measure.
class TimeScaleScope {
public:
    explicit TimeScaleScope(double scale);
    ~TimeScaleScope();

private:
    double saved_;
};

// Makes slot 1 the current logger with that connection time-out and connects to the
// logger over TCP. False when the connection did not come up.
bool ConnectTcp(TcpLogger& logger, int connectionTimeout = 5);

}  // namespace unloadtest
