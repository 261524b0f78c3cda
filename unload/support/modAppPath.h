#pragma once

#include <QString>
#include <QStringList>

#include "unload/support/modRunState.h"

// The unload utility's install folder, and its hand-over to the control panel.
namespace modAppPath {

extern QString AppPath;  // the install folder, ending in "/"

// AppPath back as the program starts (not known yet).
void Reset();

// Starts kohaulop minimised, with the arguments as its argument list, then ends the
// program with the exit code: nothing was unloaded, whatever kohaulop then does (it may
// refuse, another control panel being open). kohaulop is the one beside our own
// executable, else the install folder's; when there is none, or it cannot be started, a
// box and standard error say so. Where no one could use the control panel (no screen),
// none is started: the text (NothingSetUpText) goes to standard error and the log (an empty
// text: the caller has logged why, and the program's end says it). Returns only where the end of the program
// is replaced (tests); callers return at once. The first form works in AppPath.
void HandOverToOptionsProgram(const QString& unattendedText, const QStringList& arguments = {},
                              int exitCode = modRunState::kExitNothingSetUp);
void HandOverToOptionsProgram(const QString& unattendedText, const QStringList& arguments,
                              const QString& installFolder, const QString& workingFolder,
                              int exitCode = modRunState::kExitNothingSetUp);
// What a run without a screen says when nothing is set up to unload: what is missing, and
// how to set it up.
QString NothingSetUpText(const QString& missing);
// Hands a command line that is the control panel's work (a program or commands for a
// logger) to kohaulop as its one argument, in AppPath, and waits until kohaulop has done
// it, or has done it and stays with its terminal open. The program then ends: with 0 when
// kohaulop did the job, with modRunState::kExitHandOverFailed when it could not (standard
// error says its exit code), with kExitNoOptionsProgram when there is no kohaulop to start.
void HandOverCommandLine(const QString& commandLine);

}  // namespace modAppPath
