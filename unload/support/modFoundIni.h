#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The unload utility's command line and its choice of loggers from found.ini: no
// argument unloads every logger; "::" and a number unloads the logger with that key; any
// other text unloads the logger of that description. A key followed by a program path or
// by "%" and logger commands is handed on to the control panel.
namespace modFoundIni {

extern QString CommandLine;  // the arguments without double quotes; "" for a bare path
extern bool CommandLineRun;  // arguments were given (a bare path counts too)

// The arguments the program was started with; by default the process's own.
void SetProgramArguments(const std::optional<QStringList>& arguments);

// The command line back as the program starts: not read yet, the process's own arguments.
void Reset();

// Reads the command line and found.ini into SettingsRecords, then parses slots 1 to 50.
// Returns false when the program was ended on the way (found.ini missing, or a command
// line handed on to the control panel).
bool LoadLoggerList();

// When the slot's logger cannot be unloaded as found.ini holds it (its record or its
// line is damaged, a field of it holds a line break): a critical message that names the
// slot and the logger as far as its record does and says why, and true.
bool ReportIfDamaged(int slot);

}  // namespace modFoundIni
