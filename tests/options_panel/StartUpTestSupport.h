#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "tests/common/ProgramRun.h"
#include "tests/common/TestEnv.h"
#include "tests/sim/LoggerSim.h"

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// What the tests of the control panel's start-up share: the kohaulop and kohaul
// executables run as a technician starts them, simulated loggers they reach over TCP or
// a pseudo-terminal, and the settings files that name those loggers.
namespace startuptest {

using testenv::PumpUntil;

// The per-user setting that names the install folder for programs started in `folder`.
void RegisterInstall(const QString& folder, const QString& installFolder);
// The first-run stamp, so that a start from the install folder skips the first run.
void StampInstall(const QString& installFolder);
// A folder "start" in the test's home, registered for the test's install folder, which is
// stamped as installed: a program started there runs as from a desktop icon.
QString InstalledStartFolder(const testenv::TempHome& home);

enum class Via { Tcp, Pty };
inline void PrintTo(Via via, std::ostream* os) {
    *os << (via == Via::Tcp ? "Tcp" : "Pty");
}

// A simulated logger on loopback TCP, or on a pseudo-terminal that comports.ini in the
// install folder maps to a COM port.
class Logger {
public:
    Logger(Via via, const QString& installFolder, int comPort = 3,
           const sim::Scenario& scenario = sim::Scenario::forModel(QStringLiteral("VX422")));
    ~Logger();
    bool ok() const { return !portField_.isEmpty(); }
    // Field 0 of the logger's record: the COM port number, or the address ":" the port.
    QString portField() const { return portField_; }
    Via via() const { return via_; }
    sim::LoggerSim& sim() { return logger_; }
    // Waits (pumping events) until the logger has received the line, CR LF ended.
    bool waitForLine(const QByteArray& line, double ms = 5000);

private:
    Via via_;
    sim::LoggerSim logger_;
    std::unique_ptr<QObject> transport_;
    QString portField_;
};

// The settings record of a job-based logger reached at the port field (a serial line at
// 9600,N,8,1, or TCP when the field holds ":"), with its key and description.
QString LoggerRecord(const QString& portField, const QString& key, const QString& description = QString());
// found.ini with the records on lines 1, 2, 3 ...
QByteArray FoundIni(const QStringList& records);
// options.ini with boxes shown and no port search, and the extra "Key=Value" lines first.
QByteArray OptionsIni(const QStringList& extra = {});
// Writes a file into the folder.
void WriteFile(const QString& folder, const QString& name, const QByteArray& bytes);

}  // namespace startuptest
