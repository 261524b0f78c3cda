/*
 * Keeps the install folder and the save-folder root as module state. SetAppPath fills both,
 * DefaultOutputDir reads DriveRoot, and StoredAppPath and InstallFolderStored look up the setting
 * keyed by the current folder.
 */
#include "library/modAppPath.h"

#include <QDir>

#include "platform/UserSetting.h"

namespace modAppPath {

QString AppPath;
QString DriveRoot;

void Reset() {
    AppPath.clear();
    DriveRoot.clear();
}

namespace {
QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
}  // namespace

QString StoredAppPath() {
    const QString here = QDir::currentPath();
    const QString stored = platform::GetSetting(platform::SettingKeyForFolder(here));
    // An empty setting falls back to the current folder, so the result always ends in "/".
    return WithSlash(stored.isEmpty() ? here : stored);
}

bool InstallFolderStored() {
    return !platform::GetSetting(platform::SettingKeyForFolder(QDir::currentPath())).isEmpty();
}

void SetAppPath(const QString& folder) {
    AppPath = WithSlash(folder);
    DriveRoot = WithSlash(QDir::homePath());
}

QString DefaultOutputDir() {
    const QString root = DriveRoot.isEmpty() ? WithSlash(QDir::homePath()) : DriveRoot;
    return root + QStringLiteral("veloMiner/");
}

}  // namespace modAppPath
