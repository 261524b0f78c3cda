// file-door-file: the settings writer: a whole file made O_EXCL beside its name, in the folder as
// walked, then renamed over it; leftovers and folders of the install folder made and removed there.
#include "platform/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <QFile>
#include <QStringDecoder>

#include "platform/OutputFolder.h"
#include "platform/PathWalk.h"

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

// The file at the name opened with the flags, through the folders on the way as they are
// walked (WalkToName: another user's link on the way or at the name refuses it, O_NOFOLLOW
// is added), and looked at: only a regular file is kept. The descriptor; -1 with the reason
// in *why. Never waited on: with O_NONBLOCK a FIFO without a partner cannot hold the program.
int OpenRegularFile(const QString& path, int flags, QString* why, struct stat* info) {
    int fd = -1;
    // A link put at the name between the walk and the open is walked again.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        const WalkedName at = WalkToName(path);
        if (!at.ok()) {
            *why = at.reason();
            return -1;
        }
        fd = ::openat(at.folder(), at.name().constData(),
                      flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, NewFileMode());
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
        *why = NotRegularReason();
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

bool NothingAt(const QString& path) {
    const WalkedName at = WalkToName(path);
    // Another user's link stands there: a file that is refused when read, not a missing one.
    if (!at.ok()) return at.error() == ENOENT;
    struct stat st {};
    return ::fstatat(at.folder(), at.name().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error) {
    return ReadSettingsFile(path, error);
}

QString NotRegularReason() {
    return QStringLiteral("it is not a regular file");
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
    WalkedName at;
    mode_t newMode = 0;
    for (int tries = 0; !at.ok(); ++tries) {
        if (tries == 8) return fail(kNotOwnRefused);
        at = WalkToName(path);
        if (!at.ok()) return fail(at.reason());
        const int folder = at.folder();
        const char* name = at.name().constData();
        struct stat st {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return fail(SystemReason(errno));
            newMode = NewFileMode();
        } else if (S_ISLNK(st.st_mode)) {
            // A link came to the name since it was looked at: walked again.
            at = WalkedName();
        } else if (S_ISDIR(st.st_mode)) {
            return fail(SystemReason(EISDIR));
        } else {
            // A file that may not be written is not replaced either.
            if (S_ISREG(st.st_mode) && ::faccessat(folder, name, W_OK, AT_EACCESS) != 0)
                return fail(SystemReason(errno));
            // Only the user's own file keeps its permissions, and never a set-id or sticky
            // bit: another user's would hand the user's new file whatever mode they chose.
            newMode = S_ISREG(st.st_mode) && st.st_uid == ::geteuid() ? st.st_mode & 0777 : NewFileMode();
        }
    }
    if (mode != 0) newMode = static_cast<mode_t>(mode);
    const int folder = at.folder();
    const QByteArray& name = at.name();
    QString reason;
    QByteArray newName;
    int fd = -1;
    // Only this user may read the new file until it is complete and has its permissions.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        newName = QFile::encodeName(NewFileName(QFile::decodeName(name)));
        fd =
            ::openat(folder, newName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(SystemReason(errno));
    }
    if (fd < 0) return fail(SystemReason(EEXIST));
    // Held while it is written, so that no program takes it for one left by a writer that
    // ended midway (DropLeftNewFiles).
    (void)::flock(fd, LOCK_EX | LOCK_NB);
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
    if (reason.isEmpty() && ::renameat(folder, newName.constData(), folder, name.constData()) != 0)
        reason = SystemReason(errno);
    if (!reason.isEmpty()) ::unlinkat(folder, newName.constData(), 0);
    if (::close(fd) != 0 && reason.isEmpty()) reason = SystemReason(errno);
    if (!reason.isEmpty()) return fail(reason);
    if (const int entries = OpenHeldFolder(folder); entries >= 0) {
        ::fsync(entries);
        ::close(entries);
    }
    return true;
}

int OpenForAppending(const QString& path, QString* error) {
    QString why;
    struct stat info {};
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, &why, &info);
    if (fd < 0 && error) *error = why;
    return fd;
}

QString MoveAside(const QString& path, const QString& asideName) {
    if (asideName.isEmpty() || !IsPlainFileName(asideName)) return SystemReason(EINVAL);
    const WalkedName at = WalkToName(path);
    if (!at.ok()) return at.reason();
    const QByteArray aside = QFile::encodeName(asideName);
    for (const QByteArray& name : {at.name(), aside}) {
        const QString named = name == aside ? asideName + QStringLiteral(": ") : QString();
        struct stat st {};
        if (::fstatat(at.folder(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && name == aside) continue;
            return named + SystemReason(errno);
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return named + kNotOwnRefused;
    }
    // One step, in the folder held: a link put at either name meanwhile is moved or
    // replaced, never followed.
    if (::renameat(at.folder(), at.name().constData(), at.folder(), aside.constData()) != 0)
        return SystemReason(errno);
    if (const int entries = OpenHeldFolder(at.folder()); entries >= 0) {
        ::fsync(entries);
        ::close(entries);
    }
    return QString();
}

QString RemoveName(const QString& path, bool followName) {
    const WalkedName at = WalkToName(path, followName);
    if (!at.ok()) return at.error() == ENOENT ? QString() : at.reason();
    if (::unlinkat(at.folder(), at.name().constData(), 0) != 0 && errno != ENOENT) return SystemReason(errno);
    return QString();
}

QString MakeFolders(const QString& path) {
    const WalkedName at = WalkToFolder(path, true);
    return at.ok() ? QString() : at.reason();
}

QString RemoveEmptyFolder(const QString& path) {
    const WalkedName at = WalkToName(path, false);
    if (!at.ok()) return at.reason();
    return ::unlinkat(at.folder(), at.name().constData(), AT_REMOVEDIR) == 0 ? QString()
                                                                             : SystemReason(errno);
}

void DropLeftNewFiles(const QString& folder, const std::function<bool(const QString& file)>& ofFile) {
    // A writer holds its new file from the moment it makes it; the age covers the moment
    // between the two.
    constexpr time_t kLeftSeconds = 2;
    const WalkedName at = WalkToFolder(folder);
    if (!at.ok()) return;
    const int entries = OpenHeldFolder(at.folder());
    if (entries < 0) return;
    DIR* listing = ::fdopendir(entries);
    if (!listing) {
        ::close(entries);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        const QString file = NameOfNewFile(QFile::decodeName(name));
        if (!file.isEmpty() && ofFile(file)) names += name;
    }
    ::closedir(listing);
    const time_t now = ::time(nullptr);
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(at.folder(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now - st.st_mtime < kLeftSeconds)
            continue;
        const int fd =
            ::openat(at.folder(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        // Removed only while it is held here, and only while it is still the file looked at.
        if (::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(at.folder(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == st.st_ino && named.st_dev == st.st_dev)
            ::unlinkat(at.folder(), name.constData(), 0);
        ::close(fd);
    }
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
