#include "platform/PasswordProtection.h"

#include <sodium.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {
namespace {
const QString kPrefix = QStringLiteral("enc1:");

// The user's key; made on first use. Empty when it can be neither read nor made.
QByteArray UserKey() {
    if (sodium_init() < 0) return {};
    const QString path = PasswordKeyPath();
    QFile existing(path);
    if (existing.exists()) {
        // A key that is there but cannot be read is never replaced: a new key would make
        // every password sealed with the old one unreadable for good.
        if (!existing.open(QIODevice::ReadOnly)) return {};
        const QByteArray key = existing.readAll();
        return key.size() == crypto_secretbox_KEYBYTES ? key : QByteArray();
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    // Unbuffered, and the write checked before commit: a short write must never leave a
    // cut key behind, or every password sealed with it would be lost.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return {};
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(key) != key.size()) {
        out.cancelWriting();
        return {};
    }
    if (!out.commit()) return {};
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return key;
}
}  // namespace

bool IsProtectedPassword(const QString& stored) {
    return stored.startsWith(kPrefix);
}

QString ProtectPassword(const QString& password, bool* ok) {
    if (ok) *ok = true;
    if (password.isEmpty()) return QString();
    const QByteArray key = UserKey();
    if (key.isEmpty()) {
        if (ok) *ok = false;
        return QString();
    }
    const QByteArray plain = password.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return kPrefix + QString::fromLatin1(sealed.toHex());
}

QString UnprotectPassword(const QString& stored) {
    if (!IsProtectedPassword(stored)) return stored;
    const QString hex = stored.mid(kPrefix.size());
    const QByteArray sealed = QByteArray::fromHex(hex.toLatin1());
    if (sealed.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) ||
        sealed.toHex() != hex.toLatin1().toLower())
        return stored;
    const QByteArray key = UserKey();
    if (key.isEmpty()) return stored;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherLen), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return stored;
    return QString::fromUtf8(plain);
}

QString ProtectPasswordReplacing(const QString& password, const QString& previous, bool* ok) {
    if (ok) *ok = true;
    if (IsProtectedPassword(previous)) {
        if (password == previous) return previous;
        const QString opened = UnprotectPassword(previous);
        if (opened != previous && opened == password) return previous;
    }
    bool sealed = true;
    const QString stored = ProtectPassword(password, &sealed);
    if (sealed) return stored;
    if (ok) *ok = false;
    return IsProtectedPassword(previous) ? previous : QString();
}

QString PasswordKeyPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KoHaul/key");
}

}  // namespace platform
