#include "unload/support/modAppPath.h"

#include "platform/EndProgram.h"
#include "platform/ProgramLauncher.h"

namespace modAppPath {

QString AppPath;

void Reset() {
    AppPath.clear();
}

void HandOverToOptionsProgram(const QStringList& arguments) {
    platform::Launch launch;
    launch.program = platform::ProgramBesideUs(QStringLiteral("kohaulop"));
    launch.arguments = arguments;
    launch.workingFolder = AppPath;
    launch.style = platform::WindowStyle::MinimizedWithFocus;
    // The program ends whether or not the control panel could be started.
    platform::StartProgram(launch);
    platform::EndProgram(0);
}

}  // namespace modAppPath
