#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <tuple>

#include "platform/OutputFolder.h"

namespace platform {

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The usual permissions of a new file: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A name's folder and its own name, as bytes: "." for a name without a folder.
std::pair<QByteArray, QByteArray> FolderAndName(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// Where the name leads: a symbolic link of the user's own, made on purpose, is followed (a
// link in its place again too); a link of another user is never followed, since it could
// lead to any file of the user's. The path of the first name on the way that is no link
// (which need not exist); nullopt, with the reason in *refused, at another user's link.
std::optional<QByteArray> FollowOwnLinks(const QByteArray& path, QString* refused) {
    constexpr int kMostLinks = 40;  // as the system follows at most
    QByteArray at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (st.st_uid != ::geteuid()) {
            *refused = kNotOwnRefused;
            return std::nullopt;
        }
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t size = ::readlink(at.constData(), target.data(), target.size());
        if (size < 0 || static_cast<size_t>(size) >= target.size()) {
            // Gone or changed meanwhile: looked at again.
            continue;
        }
        const QByteArray to(target.data(), size);
        at = to.startsWith('/') ? to : FolderAndName(at).first + '/' + to;
    }
    *refused = SystemReason(ELOOP);
    return std::nullopt;
}

// The file at the name opened with the flags (never following a link: O_NOFOLLOW is added,
// and another user's link on the way refuses it) and looked at: only a regular file is
// kept. The descriptor; -1 with the reason in *why. Never waited on: with O_NONBLOCK a FIFO
// without a partner cannot hold the program.
int OpenRegularFile(const QString& path, int flags, QString* why, struct stat* info) {
    int fd = -1;
    // A link put at the name between the look and the open is looked at again.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        const auto at = FollowOwnLinks(QFile::encodeName(path), why);
        if (!at) return -1;
        fd = ::open(at->constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, NewFileMode());
        if (fd < 0 && errno != ELOOP) {
            *why = SystemReason(errno);
            return -1;
        }
    }
    if (fd < 0) {
        *why = kNotOwnRefused;
        return -1;
    }
    if (::fstat(fd, info) != 0)
        *why = SystemReason(errno);
    else if (!S_ISREG(info->st_mode))
        *why = QStringLiteral("it is not a regular file");
    else
        return fd;
    ::close(fd);
    return -1;
}

}  // namespace

bool IsPlainFileName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(u'\0'));
}

QList<QByteArray> SplitLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') continue;
        lines += bytes.mid(start, i - start);
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    // A final line end does not start another line.
    if (start < bytes.size()) lines += bytes.mid(start);
    return lines;
}

QStringList DecodeLines(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : SplitLines(bytes)) {
        // Decided per line: a file edited by hand on an older system may mix lines in the
        // one-byte Western code page with UTF-8 lines, and one such line must not garble
        // the others.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(line);
        if (utf8.hasError()) text = QString::fromLatin1(line);
        lines += text;
    }
    return lines;
}

bool NoRegularFile(const QString& path) {
    QString refused;
    const auto at = FollowOwnLinks(QFile::encodeName(path), &refused);
    // Another user's link stands there: a file that is refused when read, not a missing one.
    if (!at) return false;
    struct stat st {};
    return ::lstat(at->constData(), &st) != 0 || !S_ISREG(st.st_mode);
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Opened without waiting, so that a FIFO without a writer cannot hold the program;
    // what was opened is then judged, not the path, which may have changed meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(SystemReason(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("it is not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    return bytes;
}

QString TooLargeReason() {
    return QStringLiteral("Larger than %1 MB, refused").arg(kMostSettingsFileBytes / (1024 * 1024));
}

std::optional<QByteArray> ReadSettingsFile(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = why;
        return std::nullopt;
    };
    struct stat info {};
    QString why;
    const int fd = OpenRegularFile(path, O_RDONLY, &why, &info);
    if (fd < 0) return fail(why);
    if (info.st_size > kMostSettingsFileBytes) why = TooLargeReason();
    QByteArray bytes;
    // One byte more than allowed tells a file that grew past the bound meanwhile.
    while (why.isEmpty() && bytes.size() <= kMostSettingsFileBytes) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) why = SystemReason(errno);
        if (got <= 0) break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    if (why.isEmpty() && bytes.size() > kMostSettingsFileBytes) why = TooLargeReason();
    if (!why.isEmpty()) return fail(why);
    return bytes;
}

std::optional<QStringList> ReadTextLines(const QString& path, QString* error) {
    const auto bytes = ReadSettingsFile(path, error);
    if (!bytes) return std::nullopt;
    return DecodeLines(*bytes);
}

QString ReadFirstLine(const QString& path) {
    const auto lines = ReadTextLines(path);
    return lines && !lines->isEmpty() ? lines->constFirst() : QString();
}

QByteArray JoinLines(const QStringList& lines, bool crlf) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += crlf ? "\r\n" : "\n";
    }
    return bytes;
}

bool WriteTextLines(const QString& path, const QStringList& lines, bool crlf, QString* error) {
    return WriteWholeFile(path, JoinLines(lines, crlf), error);
}

bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error, unsigned mode) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // The folder is held open from the look at the name to the rename, and the new file is
    // made there new, never through a link: a link put at the name meanwhile is replaced by
    // the rename, never written through.
    int folder = -1;
    QByteArray name;
    mode_t newMode = 0;
    for (int tries = 0; folder < 0; ++tries) {
        if (tries == 8) return fail(kNotOwnRefused);
        QString refused;
        const auto at = FollowOwnLinks(QFile::encodeName(path), &refused);
        if (!at) return fail(refused);
        QByteArray folderPath;
        std::tie(folderPath, name) = FolderAndName(*at);
        folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return fail(SystemReason(errno));
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                const int reason = errno;
                ::close(folder);
                return fail(SystemReason(reason));
            }
            newMode = NewFileMode();
        } else if (S_ISLNK(st.st_mode)) {
            // A link came to the name since it was looked at: looked at again.
            ::close(folder);
            folder = -1;
        } else if (S_ISDIR(st.st_mode)) {
            ::close(folder);
            return fail(SystemReason(EISDIR));
        } else {
            // A file that may not be written is not replaced either.
            if (S_ISREG(st.st_mode) && ::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0) {
                const int reason = errno;
                ::close(folder);
                return fail(SystemReason(reason));
            }
            newMode = S_ISREG(st.st_mode) ? st.st_mode & 07777 : NewFileMode();
        }
    }
    if (mode != 0) newMode = static_cast<mode_t>(mode);
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    QString reason;
    QByteArray newName;
    int fd = -1;
    // Only this user may read the new file until it has its permissions.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        newName = QFile::encodeName(NewFileName(QFile::decodeName(name)));
        fd =
            ::openat(folder, newName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(SystemReason(errno));
    }
    if (fd < 0) return fail(SystemReason(EEXIST));
    qsizetype done = 0;
    while (reason.isEmpty() && done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            reason = SystemReason(written < 0 ? errno : ENOSPC);
        else
            done += written;
    }
    if (reason.isEmpty() && (::fchmod(fd, newMode) != 0 || ::fsync(fd) != 0)) reason = SystemReason(errno);
    if (::close(fd) != 0 && reason.isEmpty()) reason = SystemReason(errno);
    if (reason.isEmpty() && ::renameat(folder, newName.constData(), folder, name.constData()) != 0)
        reason = SystemReason(errno);
    if (!reason.isEmpty()) {
        ::unlinkat(folder, newName.constData(), 0);
        return fail(reason);
    }
    ::fsync(folder);
    return true;
}

int OpenForAppending(const QString& path, QString* error) {
    QString why;
    struct stat info {};
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, &why, &info);
    if (fd < 0 && error) *error = why;
    return fd;
}

bool WriteAll(QIODevice& device, QByteArrayView bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

}  // namespace platform
