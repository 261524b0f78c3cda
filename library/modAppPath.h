#pragma once

#include <QString>

// The install folder, where every settings file lives, and the folder new loggers save
// their data under.
namespace modAppPath {

extern QString AppPath;    // the install folder, ending in "/"
extern QString DriveRoot;  // the root of new save folders: the user's home folder, ending in "/"

// The install folder stored for the current folder, with a "/" added; while none is
// stored, the current folder itself (never the file system's root).
QString StoredAppPath();
// Whether an install folder is stored for the current folder.
bool InstallFolderStored();
// Sets AppPath (adding the final "/" when missing) and DriveRoot.
void SetAppPath(const QString& folder);
// The save folder a new logger starts with: DriveRoot & "veloMiner/".
QString DefaultOutputDir();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modAppPath
