#pragma once

#include <QString>
#include <QStringList>

namespace panel {

// Starts kohaul of the install folder with the arguments as they are (never through a
// shell), in the install folder, without waiting for it. A kohaul that is not there gets
// the critical box `missingText` (under the program's own title); one that cannot be
// started gets a box saying so. Returns whether it was started.
bool StartKohaul(const QStringList& arguments, const QString& missingText);

}  // namespace panel
