#pragma once

#include <QString>

// What the options window's boxes take, and so what kohaul and kohaul-config take of the
// same options: a value another writer put into options.ini is held to the window's rule.
namespace optionvalues {

// A TCP port.
inline const QString kPortCharset = QStringLiteral("0123456789");
// The log size: a decimal number.
inline const QString kSizeCharset = QStringLiteral("0123456789.");
// The desktop folder: one folder name of letters, digits and "_".
inline const QString kFolderCharset =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");

// The text holds no character outside the set.
inline bool OnlyOf(const QString& text, const QString& allowed) {
    for (const QChar c : text)
        if (!allowed.contains(c)) return false;
    return true;
}

// DesktopDir as kohaul takes it: one plain folder name below the desktop folder, never a
// path ("/", ".."), which would carry the copies of the data elsewhere.
inline bool IsDesktopFolderName(const QString& name) {
    return !name.isEmpty() && OnlyOf(name, kFolderCharset);
}

}  // namespace optionvalues
