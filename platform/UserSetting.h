#pragma once

#include <QString>

// The per-user application setting: $XDG_CONFIG_HOME/KoHaul/KoHaul.ini, group
// "Parameters" unless a section is given.
namespace platform {

QString GetSetting(const QString& key, const QString& defaultValue = QString(),
                   const QString& section = QStringLiteral("Parameters"));
// False when the setting could not be stored.
[[nodiscard]] bool SaveSetting(const QString& key, const QString& value,
                               const QString& section = QStringLiteral("Parameters"));
// The file the settings are kept in.
QString UserSettingsPath();
// The key under which a folder's install path is kept: ":", "\" and "/" become "_".
QString SettingKeyForFolder(const QString& folder);

}  // namespace platform
