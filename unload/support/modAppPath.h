#pragma once

#include <QString>
#include <QStringList>

// The unload utility's install folder, and its hand-over to the control panel.
namespace modAppPath {

extern QString AppPath;  // the install folder, ending in "/"

// AppPath back as the program starts (not known yet).
void Reset();

// Starts kohaulop (beside our own executable) minimised, with AppPath as its working
// folder and the arguments as its argument list, then ends the program. Returns only
// where the end of the program is replaced (tests); callers return at once.
void HandOverToOptionsProgram(const QStringList& arguments = {});

}  // namespace modAppPath
