#pragma once

#include <QString>

// Stored passwords: sealed with a per-user key ($XDG_CONFIG_HOME/KoHaul/key, made on
// first use, mode 0600, in a folder of mode 0700) and written as "enc1:" and lowercase
// hex, a form without "," or line breaks. A value without the prefix, or one that does not
// open, is returned unchanged by UnprotectPassword, so plain values of older files are
// still read, and a writer keeps a stored form it cannot open; such a form is never sent
// in place of the password (UnopenedPasswordText). A key that is not the user's own, or
// that others may read, is not used.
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
// Why the key cannot be used ("the key file ... may be read by others"); empty when it can.
QString PasswordKeyProblem();
// For a password about to be sent: empty when it may go, else the text that says why it
// is not sent, a stored form that did not open (`what` names it: "SMTP password").
QString UnopenedPasswordText(const QString& password, const QString& what);
// The program's memory, which holds the passwords it opened, is kept out of core dumps and
// from other programs of the user that would read it: called first thing in main().
void KeepSecretsOutOfDumps();
// A secret's memory overwritten and the value emptied, once it has been used.
void WipeBytes(QByteArray& bytes);
void WipeText(QString& text);
bool IsProtectedPassword(const QString& stored);

}  // namespace platform
