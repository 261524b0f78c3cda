/*
 * Holds the install folder and hands the control panel's work over to the control-panel program;
 * each path ends the program through platform::EndProgram, and the bare returns after it matter
 * only where that call comes back. An unattended run never launches anything. It writes the text
 * to standard error, and also to the log once AppPath is set, then exits. Otherwise the program is
 * looked up from the install folder and started minimised with focus, and any failure is shown in
 * a box. HandOverCommandLine instead waits for the program and turns its outcome into one of three
 * exit codes.
 */
#include "unload/support/modAppPath.h"

#include <QDir>

#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/JobOutcome.h"
#include "platform/ProgramLauncher.h"
#include "unload/support/modMessages.h"
#include "unload/support/modRunState.h"

namespace modAppPath {

// Empty until set and again after Reset; an empty value makes the unattended hand-over skip the
// log and write the text to standard error only.
QString AppPath;

void Reset() {
    AppPath.clear();
}

void HandOverToOptionsProgram(const QString& unattendedText, const QStringList& arguments, int exitCode) {
    // The install folder serves as both where the program is looked for and the folder it starts
    // in.
    HandOverToOptionsProgram(unattendedText, arguments, AppPath, AppPath, exitCode);
}

// The current folder is read at the moment of the call, so the text names whatever folder the
// process is in then.
QString NothingSetUpText(const QString& missing) {
    return QStringLiteral("Nothing is set up to Unload here : ") + missing +
           QStringLiteral(". Set it up with KoHaul Options (kohaulop started from ") + QDir::currentPath() +
           QStringLiteral(
               " on a desktop) or with kohaul-config (kohaul-config --help says how); nothing was "
               "Unloaded");
}

void HandOverToOptionsProgram(const QString& unattendedText, const QStringList& arguments,
                              const QString& installFolder, const QString& workingFolder, int exitCode) {
    // With an empty text nothing at all is written, but the program still ends with the caller's
    // exit code.
    if (platform::Dialogs::Unattended()) {
        if (!unattendedText.isEmpty()) {
            platform::Dialogs::TellErrorOutput(unattendedText);
            if (!AppPath.isEmpty()) modMessages::LogBeforeOptions(unattendedText);
        }
        platform::EndProgram(exitCode);
        return;
    }
    const QString kohaulop = QStringLiteral("kohaulop");
    platform::Launch launch;
    const platform::FoundProgram found = platform::LookForProgram(kohaulop, installFolder);
    launch.program = found.path;
    launch.held = found.held;
    launch.arguments = arguments;
    launch.workingFolder = workingFolder;
    // The found program's held value is carried into the launch unchanged alongside its path.
    launch.style = platform::WindowStyle::MinimizedWithFocus;
    // Nothing is unloaded either way: the code says why, whether kohaulop starts or not.
    if (launch.program.isEmpty())
        platform::ReportProgramFailure(platform::ProgramNotFoundText(kohaulop, installFolder) +
                                           QStringLiteral(" KoHaul cannot hand over to it.     "),
                                       QStringLiteral(" veloMiner KoHaul"));
    else if (QString why; !platform::StartProgram(launch, &why))
        platform::ReportProgramFailure(
            QStringLiteral("The program ") + launch.program + QStringLiteral(" could not be started") +
                (why.isEmpty() ? QString() : QStringLiteral(": ") + why) + QStringLiteral(".     "),
            QStringLiteral(" veloMiner KoHaul"));
    // Reached whether the program started or not, so the exit code is the caller's own (by default
    // the nothing-set-up one), never a success.
    platform::EndProgram(exitCode);
}

void HandOverCommandLine(const QString& commandLine) {
    const QString kohaulop = QStringLiteral("kohaulop");
    const QString title = QStringLiteral(" veloMiner KoHaul");
    platform::Launch launch;
    const platform::FoundProgram found = platform::LookForProgram(kohaulop, AppPath);
    launch.program = found.path;
    launch.held = found.held;
    launch.arguments = QStringList{commandLine};
    launch.workingFolder = AppPath;
    launch.style = platform::WindowStyle::MinimizedWithFocus;
    if (launch.program.isEmpty()) {
        platform::ReportProgramFailure(platform::ProgramNotFoundText(kohaulop, AppPath) +
                                           QStringLiteral(" KoHaul cannot hand over to it.     "),
                                       title);
        platform::EndProgram(modRunState::kExitNoOptionsProgram);
        return;
    }
    // Unlike the other hand-over, this waits for the program to finish before the exit code is
    // chosen.
    const platform::JobOutcome outcome = platform::RunForOutcome(launch);
    if (!outcome.started) {
        platform::ReportProgramFailure(QStringLiteral("The program ") + launch.program +
                                           QStringLiteral(" could not be started: ") + outcome.error +
                                           QStringLiteral(".     "),
                                       title);
        platform::EndProgram(modRunState::kExitNoOptionsProgram);
        return;
    }
    // Only a zero exit code counts as the work done; any other code, including a killed job, ends
    // with the hand-over-failed code.
    if (outcome.code == 0) {
        platform::EndProgram(modRunState::kExitUnloaded);
        return;
    }
    // kohaulop has said why in its own box; a script that started us learns it here.
    const QString how = outcome.code == platform::kJobKilled
                            ? QStringLiteral("it was stopped")
                            : QStringLiteral("its exit code ") + QString::number(outcome.code);
    // A killed job is reported in words rather than as a number; for example, exit code 3 gives
    // "(its exit code 3)".
    platform::Dialogs::TellErrorOutput(QStringLiteral("kohaulop could not do the command line \"") +
                                       commandLine + QStringLiteral("\" (") + how + QLatin1Char(')'));
    platform::EndProgram(modRunState::kExitHandOverFailed);
}

}  // namespace modAppPath
