// The flash chain's work files, in a folder of the user's alone as the chain made it.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "options/maintenance/modLoadFlashParts.h"
#include "platform/SmallFile.h"
#include "platform/TextFile.h"

namespace modLoad {

namespace {

using platform::FolderEntry;
using platform::OutputFolder;

// What stands at a name, as a refusal says it; empty for nothing or the user's own plain file.
QString WhatStands(const FolderEntry& e) {
    // Empty when the entry's owner is the effective user, so a link of the user's own reads "a
    // symbolic link", and another user's link reads "a symbolic link of" followed by that user's
    // name.
    const auto ofOwner = [&e] {
        return e.owner == static_cast<quint64>(::geteuid())
                   ? QString()
                   : QStringLiteral(" of ") + platform::UserName(static_cast<uid_t>(e.owner));
    };
    // Only links and files that are not the user's own get the owner added; a folder or other kind
    // is refused whoever owns it. A file yields empty only when ownFile() holds.
    switch (e.kind) {
        case FolderEntry::Kind::None:
            return QString();
        case FolderEntry::Kind::Link:
            return QStringLiteral("a symbolic link") + ofOwner();
        case FolderEntry::Kind::Folder:
            return QStringLiteral("a folder");
        case FolderEntry::Kind::Other:
            return QStringLiteral("no plain file (a pipe, a device or a socket)");
        case FolderEntry::Kind::File:
            return e.ownFile() ? QString() : QStringLiteral("a file") + ofOwner();
    }
    // Reached only for a kind outside the listed cases, which is treated like nothing at the name.
    return QString();
}

QString Refusal(const OutputFolder& folder, const QString& name, const QString& what) {
    // The folder's path and the name are joined with no separator added between them.
    return folder.path() + name + QStringLiteral(" is ") + what +
           QStringLiteral(
               ", not a work file of yours: it was left as it is, and nothing is read or "
               "written through it. Remove it (or have its owner remove it) and try again.");
}

}  // namespace

// The folder is made once and kept in FlashFolder, and every later call returns it until
// ReleaseFlashWorkFolder. A failed make leaves FlashFolder empty, so the next call tries again.
const OutputFolder& FlashWorkFolder(QString* error) {
    if (!FlashFolder) {
        auto made = std::make_unique<platform::PrivateFolder>();
        if (const QString reason = made->make(); !reason.isEmpty()) {
            if (error)
                *error = QStringLiteral("A work folder of yours alone could not be made: ") + reason +
                         QLatin1Char('.');
            // It is static so the returned reference outlives the call; callers test isOpen() to
            // tell this closed folder apart.
            static const OutputFolder kNone;
            return kNone;
        }
        FlashFolder = std::move(made);
    }
    return FlashFolder->folder();
}

// After the reset, the next FlashWorkFolder call makes a new folder.
void ReleaseFlashWorkFolder() {
    FlashFolder.reset();
}

QString WorkFileRefusal(const OutputFolder& folder, const QString& name) {
    const QString what = WhatStands(folder.entry(name));
    return what.isEmpty() ? QString() : Refusal(folder, name, what);
}

// An empty name stays untouched, the user's own plain file is removed, and anything else, such as
// a link, is refused and left as it is.
QString ClearWorkFile(const OutputFolder& folder, const QString& name) {
    const FolderEntry e = folder.entry(name);
    if (e.kind == FolderEntry::Kind::None) return QString();
    if (const QString what = WhatStands(e); !what.isEmpty()) return Refusal(folder, name, what);
    if (const QString reason = folder.remove(name); !reason.isEmpty())
        return QStringLiteral("The old work file ") + folder.path() + name +
               QStringLiteral(" could not be deleted: ") + reason + QLatin1Char('.');
    return QString();
}

QString WriteWorkFile(const OutputFolder& folder, const QString& name, const QByteArray& bytes) {
    if (QString error = ClearWorkFile(folder, name); !error.isEmpty()) return error;
    QString reason;
    // The file is made with mode 0600 only after ClearWorkFile has freed the name.
    const int fd = folder.create(name, &reason, 0600);
    if (fd < 0) {
        // Something took the name since it was made free.
        const QString refused = WorkFileRefusal(folder, name);
        return !refused.isEmpty() ? refused
                                  : folder.path() + name + QStringLiteral(" could not be made: ") + reason +
                                        QLatin1Char('.');
    }
    // The device and inode of the file just made are kept so that cleanup removes only this file,
    // never something later moved to its name.
    struct stat made {};
    ::fstat(fd, &made);
    QFile file;
    QString error;
    // With AutoCloseHandle the QFile owns fd once opened; if the open fails, fd is closed by hand
    // instead.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
    } else if (!platform::WriteAll(file, bytes) || !file.flush()) {
        error = file.errorString();
    } else if (::fsync(fd) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    file.close();
    if (error.isEmpty()) return QString();
    // What was begun goes, while the name still holds it.
    const FolderEntry e = folder.entry(name);
    // The file is removed only if the name still leads to the user's own plain file with the same
    // device and inode.
    if (e.ownFile() && e.device == static_cast<quint64>(made.st_dev) &&
        e.inode == static_cast<quint64>(made.st_ino))
        (void)folder.remove(name);
    return folder.path() + name + QStringLiteral(" could not be written: ") + error + QLatin1Char('.');
}

std::optional<QByteArray> ReadWorkFile(const OutputFolder& folder, const QString& name, QString* error) {
    const auto fail = [&](const QString& text) -> std::optional<QByteArray> {
        if (error) *error = text;
        return std::nullopt;
    };
    const QString path = folder.path() + name;
    QFile file;
    if (const QString reason = folder.openForReading(file, name); !reason.isEmpty()) {
        const QString refused = WorkFileRefusal(folder, name);
        return fail(!refused.isEmpty()
                        ? refused
                        : path + QStringLiteral(" could not be read: ") + reason + QLatin1Char('.'));
    }
    // A call that reports no reason yet leaves the file closed is told as "no such file".
    if (!file.isOpen())
        return fail(path + QStringLiteral(" could not be read: ") +
                    QString::fromLocal8Bit(std::strerror(ENOENT)) + QLatin1Char('.'));
    // What was opened is judged, not the name, which may have changed meanwhile.
    struct stat st {};
    if (::fstat(static_cast<int>(file.handle()), &st) != 0)
        return fail(path + QStringLiteral(" could not be read: ") +
                    QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char('.'));
    // A file of another owner gets a made-up File entry with that owner, so the refusal reads "a
    // file of" followed by the owner.
    if (st.st_uid != ::geteuid()) {
        FolderEntry opened;
        opened.kind = FolderEntry::Kind::File;
        opened.owner = st.st_uid;
        return fail(Refusal(folder, name, WhatStands(opened)));
    }
    QByteArray bytes = file.readAll();
    // readAll gives no failure of its own, so the device's error state is checked.
    if (file.error() != QFileDevice::NoError)
        return fail(path + QStringLiteral(" could not be read: ") + file.errorString() + QLatin1Char('.'));
    return bytes;
}

void RemoveWorkFiles(const QStringList& names) {
    const OutputFolder& folder = FlashWorkFolder();
    for (const QString& name : names)
        if (folder.entry(name).ownFile()) (void)folder.remove(name);
}

}  // namespace modLoad
