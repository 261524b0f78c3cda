#pragma once

#include <QString>

// Stored passwords: sealed with a per-user key ($XDG_CONFIG_HOME/KoHaul/key, made on
// first use, mode 0600) and written as "enc1:" and lowercase hex, a form without ","
// or line breaks. A value without the prefix, or one that does not open, is returned
// unchanged by UnprotectPassword, so plain values of older files are still read.
namespace platform {

// The stored form of the password; empty for an empty password. When the key can be
// neither read nor made, the password is never returned in the clear: the result is
// empty and *ok, when given, is false.
[[nodiscard]] QString ProtectPassword(const QString& password, bool* ok = nullptr);
QString UnprotectPassword(const QString& stored);
// What a writer stores for the password where its file held `previous`: `previous` itself
// when it opens to this password or is a stored form that could not be opened (it is
// kept as it stands, never sealed twice), else a new stored form. When the password
// cannot be protected, *ok is false and the previous stored form is kept, or nothing.
[[nodiscard]] QString ProtectPasswordReplacing(const QString& password, const QString& previous, bool* ok);
// The per-user key file.
QString PasswordKeyPath();
bool IsProtectedPassword(const QString& stored);

}  // namespace platform
