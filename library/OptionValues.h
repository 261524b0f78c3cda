#pragma once

#include <QString>

// What the options window's boxes take, and so what kohaul and kohaul-config take of the
// same options: a value another writer put into options.ini is held to the window's rule.
namespace optionvalues {

// A server name, an address or an account name: letters, digits and what host names and
// addresses use besides.
inline const QString kServerCharset =
    QStringLiteral(".@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
// The FTP server's name or address, which may end in ":" and its port, an IPv6 address in
// brackets ("[fd00::5]:2121"), as the unload and the login test read it.
inline const QString kFtpServerCharset = kServerCharset + QStringLiteral(":[]");
// A TCP port.
inline const QString kPortCharset = QStringLiteral("0123456789");
// The log size: a decimal number.
inline const QString kSizeCharset = QStringLiteral("0123456789.");
// The desktop folder: one folder name of letters, digits and "_".
inline const QString kFolderCharset =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");

// The longest values: a host name (for FTP with ":" and a port after it, an IPv6 address in
// brackets), an e-mail address (or an account named by one), a TCP port, a folder name and the
// log size, a number in kB.
constexpr int kHostNameLength = 253;
constexpr int kFtpServerNameLength = kHostNameLength + 8;
constexpr int kAddressLength = 254;
constexpr int kPortLength = 5;
constexpr int kFolderNameLength = 255;
constexpr int kLogSizeLength = 15;

// An option whose box in the options window takes only the characters of a set, and at most
// so many of them; what its characters are, as a message says it.
struct BoxRule {
    const char* key;
    const QString& charset;
    int longest;
    const char* characters;
};
inline const BoxRule kBoxRules[] = {
    {"SMTPServerName", kServerCharset, kHostNameLength, "letters, digits and . @ - _"},
    {"SMTPPort", kPortCharset, kPortLength, "digits"},
    {"SMTPSender", kServerCharset, kAddressLength, "letters, digits and . @ - _"},
    {"SMTPUserName", kServerCharset, kAddressLength, "letters, digits and . @ - _"},
    {"FTPServername", kFtpServerCharset, kFtpServerNameLength, "letters, digits and . @ - _ : [ ]"},
    {"DesktopDir", kFolderCharset, kFolderNameLength, "letters, digits and _"},
    {"LogFileSize", kSizeCharset, kLogSizeLength, "digits and ."},
};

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
