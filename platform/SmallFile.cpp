/*
 * Checks a file without opening it and opens it only when it is safe to read. OpenSmallFile passes
 * a path on to OpenSmallFileAt, relative to the current folder. That function looks at the name
 * without following a link and keeps only a plain file within maxBytes. It then opens the name
 * without following a link or waiting, and checks that the open file is the one it looked at.
 * ReadSmallFile reads from the descriptor this returns, and UserName turns a user id into a name.
 */
#include "platform/SmallFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <vector>

namespace platform {

// The mode is of the name itself, so a link is named as a link, whatever it points to.
QString SmallFile::kind() const {
    const mode_t mode = info.st_mode;
    if (S_ISREG(mode)) return QString();
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("no plain file");
}

SmallFile OpenSmallFile(const QString& path, qint64 maxBytes) {
    return OpenSmallFileAt(AT_FDCWD, QFile::encodeName(path), maxBytes);
}

SmallFile OpenSmallFileAt(int folder, const QByteArray& name, qint64 maxBytes) {
    SmallFile file;
    // Only ENOENT counts as Missing; any other errno is Unreadable and is kept in error.
    const auto failed = [&file](int error) {
        file.state = error == ENOENT ? SmallFile::State::Missing : SmallFile::State::Unreadable;
        file.error = error;
        return file;
    };
    if (name.isEmpty()) return failed(ENOENT);
    if (::fstatat(folder, name.constData(), &file.info, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
    if (!S_ISREG(file.info.st_mode)) {
        file.state = SmallFile::State::NotPlain;
        return file;
    }
    if (file.info.st_size > maxBytes) {
        file.state = SmallFile::State::TooLarge;
        return file;
    }
    const int fd =
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // ELOOP means a link took the name after the look, since O_NOFOLLOW refuses it; ENOENT means
    // the file went away; the caller should look again.
    if (fd < 0 && (errno == ELOOP || errno == ENOENT)) {
        file.state = SmallFile::State::Changed;
        return file;
    }
    if (fd < 0) return failed(errno);
    struct stat opened {};
    // A different device or inode means another file took the name, so the descriptor is closed
    // and never handed out.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != file.info.st_dev || opened.st_ino != file.info.st_ino) {
        ::close(fd);
        file.state = SmallFile::State::Changed;
        return file;
    }
    file.fd = fd;
    file.state = SmallFile::State::Opened;
    return file;
}

QByteArray ReadSmallFile(int fd, qint64 maxBytes) {
    QByteArray bytes;
    char buffer[512];
    qint64 offset = 0;
    // Reads by offset from the start, whatever the descriptor's position; with maxBytes 1000 it
    // asks for 512 bytes, then 488, and stops early at end of file or on an error other than
    // EINTR.
    while (offset < maxBytes) {
        const size_t want = static_cast<size_t>(std::min<qint64>(sizeof buffer, maxBytes - offset));
        const ssize_t got = ::pread(fd, buffer, want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, got);
        offset += got;
    }
    return bytes;
}

QString UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, or a user id with no entry, falls back to the number.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

}  // namespace platform
