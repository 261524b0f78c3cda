#pragma once

#include <QString>

// The control panel's first run: the install stamp, the stored install folder and the
// two desktop icons; and the system's version text.
namespace modInstall {

// True when the command line holds no "&" and either no install folder is stored for the
// current folder or the first line of install.ini in AppPath is shorter than 4 characters
// (an install.ini that stands there and cannot be read is said in a box, and needs none).
bool FirstRunNeeded(const QString& commandLine);

// Stamps install.ini in the folder (its one line: when it was installed), as the first
// run does; false, after the settings file's message, when it cannot be written.
bool StampInstallFolder(const QString& folder);
// The folder's install.ini holds a stamp: a first line of 4 characters or more. A file that
// stands there and cannot be read (a FIFO, another user's link) holds none, and *refused
// gets the reason when asked for.
bool InstallFolderStamped(const QString& folder, QString* refused = nullptr);

// Stamps install.ini in the current folder, stores that folder as the install folder
// (the per-user setting keyed by it), sets AppPath and DriveRoot from the setting, and
// places the desktop icons "KoHaul Options" and "KoHaul". Stops at the first step that fails.
void InstallOnFirstRun();

// Two lines, each ended by CR LF: the system's name, then its version number.
QString GetWindowsVersionText();

// The text up to its first character 0 (only the first 255 characters are searched);
// the argument is cut the same way.
QString TrimAtNull(QString& text);

}  // namespace modInstall
