#include "unload/support/modAppPath.h"

#include <cstdio>

#include "platform/EndProgram.h"
#include "platform/JobOutcome.h"
#include "platform/ProgramLauncher.h"
#include "unload/support/modRunState.h"

namespace modAppPath {

QString AppPath;

void Reset() {
    AppPath.clear();
}

void HandOverToOptionsProgram(const QStringList& arguments, int exitCode) {
    HandOverToOptionsProgram(arguments, AppPath, AppPath, exitCode);
}

void HandOverToOptionsProgram(const QStringList& arguments, const QString& installFolder,
                              const QString& workingFolder, int exitCode) {
    const QString kohaulop = QStringLiteral("kohaulop");
    platform::Launch launch;
    const platform::FoundProgram found = platform::LookForProgram(kohaulop, installFolder);
    launch.program = found.path;
    launch.held = found.held;
    launch.arguments = arguments;
    launch.workingFolder = workingFolder;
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
    const platform::JobOutcome outcome = platform::RunForOutcome(launch);
    if (!outcome.started) {
        platform::ReportProgramFailure(QStringLiteral("The program ") + launch.program +
                                           QStringLiteral(" could not be started: ") + outcome.error +
                                           QStringLiteral(".     "),
                                       title);
        platform::EndProgram(modRunState::kExitNoOptionsProgram);
        return;
    }
    if (outcome.code == 0) {
        platform::EndProgram(modRunState::kExitUnloaded);
        return;
    }
    // kohaulop has said why in its own box; a script that started us learns it here.
    const QString how = outcome.code == platform::kJobKilled
                            ? QStringLiteral("it was stopped")
                            : QStringLiteral("its exit code ") + QString::number(outcome.code);
    std::fprintf(stderr, "kohaul: kohaulop could not do the command line \"%s\" (%s)\n",
                 qPrintable(commandLine), qPrintable(how));
    std::fflush(stderr);
    platform::EndProgram(modRunState::kExitHandOverFailed);
}

}  // namespace modAppPath
