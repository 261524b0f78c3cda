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
    const QString key = platform::SettingKeyForFolder(QDir::currentPath());
    return WithSlash(platform::GetSetting(key));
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
