#include "unload/support/modAppPath.h"

#include "platform/EndProgram.h"
#include "platform/ProgramLauncher.h"
#include "unload/support/modRunState.h"

namespace modAppPath {

QString AppPath;

void Reset() {
    AppPath.clear();
}

void HandOverToOptionsProgram(const QStringList& arguments) {
    HandOverToOptionsProgram(arguments, AppPath, AppPath);
}

void HandOverToOptionsProgram(const QStringList& arguments, const QString& installFolder,
                              const QString& workingFolder) {
    const QString kohaulop = QStringLiteral("kohaulop");
    platform::Launch launch;
    launch.program = platform::FindProgram(kohaulop, installFolder);
    launch.arguments = arguments;
    launch.workingFolder = workingFolder;
    launch.style = platform::WindowStyle::MinimizedWithFocus;
    if (launch.program.isEmpty()) {
        platform::ReportProgramFailure(platform::ProgramNotFoundText(kohaulop, installFolder) +
                                           QStringLiteral(" KoHaul cannot hand over to it.     "),
                                       QStringLiteral(" veloMiner KoHaul"));
        platform::EndProgram(modRunState::kExitNoOptionsProgram);
        return;
    }
    if (!platform::StartProgram(launch)) {
        platform::ReportProgramFailure(
            QStringLiteral("The program ") + launch.program + QStringLiteral(" could not be started.     "),
            QStringLiteral(" veloMiner KoHaul"));
        platform::EndProgram(modRunState::kExitNoOptionsProgram);
        return;
    }
    platform::EndProgram(0);
}

}  // namespace modAppPath
