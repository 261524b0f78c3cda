// file-door-file: the per-user setting, kept by QSettings in the user's own configuration folder.
#include "platform/UserSetting.h"

#include <QSettings>
#include <QStandardPaths>

namespace platform {
namespace {
// The file is located afresh on every use, so a changed XDG_CONFIG_HOME is honoured.
QSettings Store() {
    return QSettings(UserSettingsPath(), QSettings::IniFormat);
}
}  // namespace

QString UserSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KoHaul/KoHaul.ini");
}

QString GetSetting(const QString& key, const QString& defaultValue, const QString& section) {
    QSettings s = Store();
    s.beginGroup(section);
    return s.value(key, defaultValue).toString();
}

bool SaveSetting(const QString& key, const QString& value, const QString& section) {
    QSettings s = Store();
    s.beginGroup(section);
    s.setValue(key, value);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

QString SettingKeyForFolder(const QString& folder) {
    QString key = folder;
    key.replace(QLatin1Char(':'), QLatin1Char('_'));
    key.replace(QLatin1Char('\\'), QLatin1Char('_'));
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return key;
}

}  // namespace platform
