// file-door-file: the password key's writer: the key file in the user's own configuration folder
// (made 0700), written new (0600, O_EXCL) and linked into place.
#include "platform/PasswordProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/SmallFile.h"

namespace platform {
namespace {
const QString kPrefix = QStringLiteral("enc1:");

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the key from an open key file: it must be the user's own, a regular file no one
// else may read or write, and of the key's length. Empty and the reason otherwise.
QByteArray ReadKey(int fd, const QString& path, QString& problem) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = QStringLiteral("the key file ") + path + QStringLiteral(" cannot be read: ") +
                  SystemReason(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        problem = QStringLiteral("the key file ") + path + QStringLiteral(" is not a file of your own");
        return {};
    }
    if ((st.st_mode & 077) != 0) {
        problem = QStringLiteral("the key file ") + path +
                  QStringLiteral(" may be read by others (only you may: chmod 600 it)");
        return {};
    }
    QByteArray key(crypto_secretbox_KEYBYTES + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, static_cast<size_t>(key.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    if (got != crypto_secretbox_KEYBYTES) {
        problem = QStringLiteral("the key file ") + path + QStringLiteral(" is damaged");
        return {};
    }
    key.resize(got);
    return key;
}

// The key file as it stands: nullopt when there is none; else the key, or empty with the
// reason it cannot be used. Only a plain file is opened: anything else at the key's name (a
// link, a pipe that would hold the reader up for ever, a folder, a device) is refused at once.
std::optional<QByteArray> ExistingKey(const QString& path, QString& problem) {
    const qint64 keyFileLimit = crypto_secretbox_KEYBYTES + 1;
    SmallFile file = OpenSmallFile(path, keyFileLimit);
    // A name that changes while it is looked at is looked at again, a few times.
    for (int tries = 0; tries < 3 && file.state == SmallFile::State::Changed; ++tries)
        file = OpenSmallFile(path, keyFileLimit);
    const QString cannot = QStringLiteral("the key file ") + path + QStringLiteral(" cannot be read: ");
    switch (file.state) {
        case SmallFile::State::Opened:
            break;
        case SmallFile::State::Missing:
            return std::nullopt;
        case SmallFile::State::NotPlain:
            problem = cannot + QStringLiteral("it is ") + file.kind();
            return QByteArray();
        case SmallFile::State::TooLarge:
            problem = QStringLiteral("the key file ") + path + QStringLiteral(" is damaged");
            return QByteArray();
        case SmallFile::State::Unreadable:
            problem = cannot + SystemReason(file.error);
            return QByteArray();
        case SmallFile::State::Changed:
            problem = cannot + QStringLiteral("another file keeps taking its name");
            return QByteArray();
    }
    QByteArray key = ReadKey(file.fd, path, problem);
    ::close(file.fd);
    return key;
}

// A new key in the file, made whole beside it and linked into place: when another program
// made one first, link() fails and that key is the one to use, so every password is
// sealed with the one key that stays.
std::optional<QByteArray> MakeKey(const QString& path, QString& problem) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        problem = QStringLiteral("the folder ") + folder + QStringLiteral(" for the key file cannot be made");
        return QByteArray();
    }
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    const QByteArray work = QFile::encodeName(path + QStringLiteral(".new-") + QString::number(::getpid()) +
                                              QLatin1Char('-') + QString::number(randombytes_random(), 16));
    const int fd = ::open(work.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem = QStringLiteral("the key file ") + path + QStringLiteral(" cannot be made: ") +
                  SystemReason(errno);
        return QByteArray();
    }
    // Written whole and to the disk before it takes the name: a cut key would lose every
    // password sealed with it.
    const bool written =
        ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size() && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    const bool linked = written && ::link(work.constData(), QFile::encodeName(path).constData()) == 0;
    const int linkError = errno;
    ::unlink(work.constData());
    if (linked) return key;
    WipeBytes(key);
    if (!written) {
        problem = QStringLiteral("the key file ") + path + QStringLiteral(" cannot be made: ") +
                  SystemReason(writeError);
        return QByteArray();
    }
    if (linkError != EEXIST) {
        problem = QStringLiteral("the key file ") + path + QStringLiteral(" cannot be made: ") +
                  SystemReason(linkError);
        return QByteArray();
    }
    return std::nullopt;  // another program's key won: read that one
}

// The user's key; made on first use. Empty when it cannot be used, with the reason.
QByteArray UserKey(QString* problemOut = nullptr) {
    QString problem;
    QByteArray key;
    if (sodium_init() < 0) {
        problem = QStringLiteral("the sealing library cannot start");
    } else {
        const QString path = PasswordKeyPath();
        // A key that is there but cannot be used is never replaced: a new key would make
        // every password sealed with the old one unreadable for good.
        std::optional<QByteArray> found = ExistingKey(path, problem);
        if (!found) found = MakeKey(path, problem);
        if (!found) found = ExistingKey(path, problem);
        key = found.value_or(QByteArray());
        if (key.isEmpty() && problem.isEmpty())
            problem = QStringLiteral("the key file ") + path + QStringLiteral(" cannot be read");
    }
    if (problemOut) *problemOut = problem;
    return key;
}
}  // namespace

void KeepSecretsOutOfDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void WipeText(QString& text) {
    if (!text.isEmpty()) sodium_memzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

QString PasswordKeyProblem() {
    QString problem;
    if (!UserKey(&problem).isEmpty()) return QString();
    return problem;
}

QString UnopenedPasswordText(const QString& password, const QString& what) {
    if (!IsProtectedPassword(password)) return QString();
    QString why = PasswordKeyProblem();
    if (why.isEmpty()) why = QStringLiteral("it was sealed with another key, for another user or computer");
    return QStringLiteral("The stored ") + what + QStringLiteral(" could not be opened (") + why +
           QStringLiteral("), so it was not sent: enter it again in the options");
}

bool IsProtectedPassword(const QString& stored) {
    return stored.startsWith(kPrefix);
}

QString ProtectPassword(const QString& password, bool* ok) {
    if (ok) *ok = true;
    if (password.isEmpty()) return QString();
    QByteArray key = UserKey();
    if (key.isEmpty()) {
        if (ok) *ok = false;
        return QString();
    }
    QByteArray plain = password.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    WipeBytes(key);
    WipeBytes(plain);
    return kPrefix + QString::fromLatin1(sealed.toHex());
}

QString UnprotectPassword(const QString& stored) {
    if (!IsProtectedPassword(stored)) return stored;
    const QString hex = stored.mid(kPrefix.size());
    const QByteArray sealed = QByteArray::fromHex(hex.toLatin1());
    if (sealed.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) ||
        sealed.toHex() != hex.toLatin1().toLower())
        return stored;
    QByteArray key = UserKey();
    if (key.isEmpty()) return stored;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
    const bool opened = crypto_secretbox_open_easy(
                            reinterpret_cast<unsigned char*>(plain.data()),
                            nonce + crypto_secretbox_NONCEBYTES, static_cast<unsigned long long>(cipherLen),
                            nonce, reinterpret_cast<const unsigned char*>(key.constData())) == 0;
    WipeBytes(key);
    if (!opened) return stored;
    const QString password = QString::fromUtf8(plain);
    WipeBytes(plain);
    return password;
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
