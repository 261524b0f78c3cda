#pragma once

#include <QString>
#include <QStringList>

// The unload utility's install folder, and its hand-over to the control panel.
namespace modAppPath {

extern QString AppPath;  // the install folder, ending in "/"

// AppPath back as the program starts (not known yet).
void Reset();

// Starts kohaulop minimised, with the arguments as its argument list, then ends the
// program. kohaulop is the one beside our own executable, else the install folder's; when
// there is none, or it cannot be started, a box and standard error say so and the program
// ends with modRunState::kExitNoOptionsProgram. Returns only where the end of the program is replaced
// (tests); callers return at once. The first form works in AppPath.
void HandOverToOptionsProgram(const QStringList& arguments = {});
void HandOverToOptionsProgram(const QStringList& arguments, const QString& installFolder,
                              const QString& workingFolder);

}  // namespace modAppPath
