#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The start-up of the control panel: the install folder and the first run, the options,
// the logger list, the language and the ports, then the command line: none opens the
// options window; "::" and a logger's key number opens that logger's settings window,
// sends it a program file (a blank and an absolute path) or sends it a command line (a
// blank, "%" and the command; a final "%" keeps the terminal open). "&" anywhere skips the
// first run.
namespace modStartUp {

// What a command line asks for.
enum class CommandForm { None, SettingsWindow, Program, Command, CommandWithTerminal };

struct CommandLineJob {
    CommandForm form = CommandForm::None;
    QString id;           // the logger's key number: the text after "::"
    QString programPath;  // the program form: the text after the first blank
    QString commandText;  // the command forms: the text sent, after the first "%"
};

// Tells the forms of a command line apart (double quotes already removed; a text without
// "::" is no command line).
CommandLineJob ReadCommandLine(const QString& commandLine);

// The slot of the logger whose key is "::" and the id exactly: the number of the first
// found.ini line whose key field is that key, as the file numbers it. 0 when no line has
// that key or its number names no slot that holds this line's logger.
int FindLoggerSlot(const QString& id);

// The whole start-up; the program then runs until a window that ends it is closed, or
// has ended here.
void Form_Load();

// The program's arguments, taken before the toolkit reads its own options out of them;
// nullopt: the process's as the toolkit left them.
void SetProgramArguments(const std::optional<QStringList>& arguments);

// The program's command line as it was given, arguments joined by a blank.
QString ProgramCommandLine();

// The exit code when the end of the session ends the program: a command line's job not
// done yet (its command or program not sent whole, its settings window still open) is not
// done (kExitNotDone); a job done (the terminal it keeps open may stay), and a run without
// a command line, is done, unless closing the line at the end dropped what it still held
// for the logger (lines typed into the terminal, say).
int SessionEndExitCode();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modStartUp
