#pragma once

#include <QString>

// Stored passwords: sealed with a per-user key ($XDG_CONFIG_HOME/KoHaul/key, made on
// first use, mode 0600) and written as "enc1:" and lowercase hex, a form without ","
// or line breaks. A value without the prefix, or one that does not open, is returned
// unchanged by UnprotectPassword, so plain values of older files are still read.
namespace platform {

QString ProtectPassword(const QString& password);
QString UnprotectPassword(const QString& stored);
bool IsProtectedPassword(const QString& stored);

}  // namespace platform
