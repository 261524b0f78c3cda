#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "tests/common/ProgramRun.h"
#include "tests/common/TestEnv.h"
#include "tests/unload_support/UnloadTestSupport.h"

// What the tests of the unload engine share: settings records of the three link kinds,
// an install folder for the kohaul executable with a recorded hand-over, the executable
// run to its end, the logger-sim executable, and the engine's state reset in-process.
namespace enginetest {

using unloadtest::PumpUntil;
using unloadtest::Record;

// Connection time-out of the loggers that answer: long enough for a loaded machine,
// short at the tests' time scale.
constexpr int kTimeout = 20;

// Records with schedule A selected and the given connection time-out.
Record TcpRecord(const QString& address, const QString& model, const QString& description,
                 int timeout = kTimeout);
Record SerialRecord(int comPort, const QString& model, const QString& description, int timeout = kTimeout);
Record DialupRecord(int comPort, const QString& model, const QString& description, const QString& phone,
                    int timeout = kTimeout);

// found.ini of these records, slot n on line n.
QByteArray FoundIni(const QList<Record>& records);
// options.ini from "Key=Value" lines.
QByteArray OptionsIni(const QStringList& lines);
// The options every run of these tests starts from: boxes and log on.
QStringList BaseOptions();

// The text of each line of kohaul.log after its date and time.
QStringList LogMessages(const testenv::TempHome& home);

// The kohaul executable in an install folder of its own: the per-user setting names the
// install folder for the folder it is started from; every box goes to a dialog log and
// every program it would start to a launch log.
class Kohaul {
public:
    explicit Kohaul(testenv::TempHome& home);
    ~Kohaul();

    QString startFolder() const { return startFolder_; }
    // Stores the install folder for the start folder (done by the constructor).
    void registerInstall() const;
    void forgetInstall() const;

    // Starts kohaul with the arguments and pumps events (so in-process loggers answer)
    // until it ends; false when it did not end in time.
    bool run(const QStringList& arguments = {}, double timeoutMs = 30000) {
        return program_.run(arguments, startFolder_, timeoutMs);
    }
    // The same in two halves, for a test that acts on kohaul while it runs.
    bool start(const QStringList& arguments = {}) { return program_.start(arguments, startFolder_); }
    bool finish(double timeoutMs = 30000) { return program_.finish(timeoutMs); }
    qint64 processId() const { return program_.processId(); }
    bool running() const { return program_.running(); }
    int exitCode() const { return program_.exitCode(); }
    QString errors() const { return program_.errors(); }
    // The runs that follow go through the command (ProgramRun::setWrapper); empty: none.
    void setWrapper(const QStringList& command) { program_.setWrapper(command); }
    // A variable of kohaul's environment for the runs that follow (ProgramRun::setVariable).
    void setVariable(const QString& name, const QString& value) { program_.setVariable(name, value); }

    QStringList boxes() const { return program_.boxes(); }  // "title|text|buttons|icon" per box
    QList<QJsonObject> launches() const { return program_.launches(); }

private:
    testenv::TempHome& home_;
    QString startFolder_;
    testenv::ProgramRun program_;
};

// The logger-sim executable with one scenario, on TCP or a pseudo-terminal; or on a
// pseudo-terminal with the simulator's Hayes modem in front of the logger (--modem).
class LoggerSimProcess {
public:
    enum class Line { Tcp, Pty, Modem };
    LoggerSimProcess(const QString& folder, const QString& name, const QByteArray& scenario, bool pty);
    LoggerSimProcess(const QString& folder, const QString& name, const QByteArray& scenario, Line kind);
    ~LoggerSimProcess();
    // What the modem heard and did ("command ATH", "escape", "hang up"), each with the time
    // it happened (ms since the modem was made).
    QList<std::pair<qint64, QString>> modemEvents() const;
    // The variables of a program's environment under which it reads the modem lines of its
    // port, the pseudo-terminal, as this modem drives them (tests/sim/ModemLines.cpp).
    QList<std::pair<QString, QString>> modemLineVariables() const;
    bool started() const { return !endpoint_.isEmpty(); }
    // "tcp-port" as a number, or the pseudo-terminal's device path.
    QString endpoint() const { return endpoint_; }
    // Every byte the logger received.
    QByteArray received() const;
    // The simulator's process (to stop and go on with SIGSTOP and SIGCONT, say).
    qint64 processId() const { return process_.processId(); }

private:
    QString log_;
    QString modemLines_;
    QString modemLog_;
    QProcess process_;
    QString endpoint_;
};

// Every global of the unload engine back as the program starts (on top of the
// library's), with the windows unloaded.
void ResetEngineState();

// In-process tests of the engine: the library's fixture, the engine's state reset,
// and an install folder with options.ini and found.ini.
class EngineTest : public unloadtest::UnloadTest {
protected:
    EngineTest();
    ~EngineTest() override;
    void writeSettings(const QList<Record>& records, const QStringList& extraOptions = {});
    QStringList messages() const { return LogMessages(home); }
};

}  // namespace enginetest
