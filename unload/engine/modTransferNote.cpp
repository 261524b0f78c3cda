#include "unload/engine/modTransferNote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/OutputFile.h"
#include "platform/TextFile.h"

namespace modTransferNote {

namespace {

struct Noted {
    QString path;
    qint64 size = -1;  // -1: nothing was there
};

QString gNotePath;
QList<Noted> gFiles;

QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Which file stands at the path: its device and inode, "0:0" for none. A file replaced
// whole is a new file beside the old one until it takes the name, so it never has the
// old one's identity.
QString Identity(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("0:0");
    return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

// The file's contents (or the folder's entries) on the disk; a path that is no plain
// file or folder has nothing to sync.
QString SyncPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP ? QString() : SystemReason() + QStringLiteral(" : ") + path;
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && ::fsync(fd) != 0)
        reason = SystemReason() + QStringLiteral(" : ") + path;
    ::close(fd);
    return reason;
}

QString Folder(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// One file back to its size; one that was not there goes. A link planted meanwhile is
// never written through, only let go of where nothing stood. `cut` is set when the file
// held more than before.
QString CutBack(const Noted& file, bool& cut) {
    const QFileInfo info(file.path);
    if (file.size < 0) {
        if (!info.exists() && !info.isSymLink()) return QString();
        cut = cut || info.size() > 0;
        return QFile::remove(file.path) ? QString() : QStringLiteral("Cannot delete ") + file.path;
    }
    if (!info.isFile() || info.isSymLink() || info.size() <= file.size) return QString();
    cut = true;
    QFile out(file.path);
    if (const QString reason = platform::OpenOutputFile(out, QIODevice::ReadWrite); !reason.isEmpty())
        return reason + QStringLiteral(" : ") + file.path;
    if (!out.resize(file.size)) return out.errorString() + QStringLiteral(" : ") + file.path;
    return SyncPath(file.path, false);
}

QString RestoreAll(const QList<Noted>& files, bool& cut) {
    QString first;
    for (const Noted& file : files)
        if (const QString reason = CutBack(file, cut); first.isEmpty()) first = reason;
    return first;
}

}  // namespace

QString Begin(const QString& notePath, const QStringList& files, const QString& ulastPath) {
    Reset();
    QStringList lines{QStringLiteral("ulast ") + Identity(ulastPath) + QLatin1Char(' ') + ulastPath};
    QList<Noted> noted;
    for (const QString& path : files) {
        const QFileInfo info(path);
        // A link or anything else at a file's name is refused when the file is opened.
        const qint64 size = info.isFile() && !info.isSymLink() ? info.size() : -1;
        noted.append({path, size});
        lines << QStringLiteral("file ") + QString::number(size) + QLatin1Char(' ') + path;
    }
    if (QString reason = platform::WriteOutputLines(notePath, lines); !reason.isEmpty()) return reason;
    if (QString reason = SyncPath(Folder(notePath), true); !reason.isEmpty()) return reason;
    gNotePath = notePath;
    gFiles = noted;
    return QString();
}

QString Sync() {
    QString first;
    QStringList folders;
    for (const Noted& file : gFiles) {
        if (const QString reason = SyncPath(file.path, false); first.isEmpty()) first = reason;
        if (!folders.contains(Folder(file.path))) folders << Folder(file.path);
    }
    // A file the transfer made is on the disk once its folder's entry is.
    for (const QString& folder : folders)
        if (const QString reason = SyncPath(folder, true); first.isEmpty()) first = reason;
    return first;
}

QString Restore() {
    bool cut = false;
    return RestoreAll(gFiles, cut);
}

void End() {
    if (!gNotePath.isEmpty()) QFile::remove(gNotePath);
    Reset();
}

bool Recover(const QString& notePath, const std::function<bool(const QString&)>& belongs, QString* reason) {
    if (reason) reason->clear();
    const QFileInfo info(notePath);
    if (!info.exists() && !info.isSymLink()) return false;
    const auto lines = platform::ReadTextLines(notePath);
    QString ulastPath;
    QString ulastIdentity;
    QList<Noted> files;
    for (const QString& line : lines.value_or(QStringList())) {
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        const QString value = line.section(QLatin1Char(' '), 1, 1);
        const QString path = line.section(QLatin1Char(' '), 2);
        if (kind == QLatin1String("ulast")) {
            ulastIdentity = value;
            ulastPath = path;
        } else if (kind == QLatin1String("file") && belongs(path)) {
            // Only the schedule's own files: a note is never a way to cut any other file.
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok) files.append({path, size});
        }
    }
    // A note that cannot be read (or a link in its place) says nothing: it goes.
    const bool undo = !ulastPath.isEmpty() && Identity(ulastPath) == ulastIdentity && !files.isEmpty();
    QString failed;
    bool cut = false;
    if (undo) failed = RestoreAll(files, cut);
    // A note whose files could not all be cut back stays for the next try.
    if (failed.isEmpty()) QFile::remove(notePath);
    if (reason) *reason = failed;
    return cut;
}

void Reset() {
    gNotePath.clear();
    gFiles.clear();
}

}  // namespace modTransferNote
