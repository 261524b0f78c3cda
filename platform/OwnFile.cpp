#include "platform/OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/OutputFolder.h"
#include "platform/PathWalk.h"
#include "platform/ProgramLauncher.h"
#include "platform/SmallFile.h"
#include "platform/TextFile.h"

namespace platform {

OwnFileRead ReadOwnFile(const QString& base, const QStringList& levels, const QString& name,
                        qint64 maxBytes) {
    using State = OwnFileRead::State;
    OwnFileRead result;
    auto refused = [&result](State state, const QString& reason) {
        result.state = state;
        result.reason = reason;
        return result;
    };
    if (!QFileInfo::exists(base)) return result;
    QString reason;
    OutputFolder folder = OutputFolder::Open(base, &reason);
    if (!folder.isOpen()) return refused(State::FolderRefused, reason);
    for (const QString& level : levels) {
        const FolderEntry entry = folder.entry(level);
        if (entry.kind == FolderEntry::Kind::None && !level.isEmpty() && level != QLatin1String(".") &&
            level != QLatin1String("..") && !level.contains(QLatin1Char('/')))
            return result;
        folder = folder.enter(level, false, &reason);
        if (!folder.isOpen()) return refused(State::FolderRefused, reason);
    }
    // Opened without following a link or waiting on it, and only as a plain file; what is
    // judged is the file opened, not a name another may have changed meanwhile.
    QFile file;
    if (QString why = folder.openForReading(file, name); !why.isEmpty())
        return refused(State::FileRefused, why);
    if (!file.isOpen()) {
        result.state = State::NoFile;
        return result;
    }
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) return refused(State::FileRefused, file.errorString());
    if (st.st_uid != ::geteuid()) return refused(State::OthersFile, QStringLiteral("Another user's file"));
    // One byte more than allowed tells a file larger than its kind ever is.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return refused(State::FileRefused, file.errorString());
    if (bytes.size() > maxBytes) return refused(State::FileRefused, QStringLiteral("Too large, refused"));
    result.state = State::Read;
    result.bytes = bytes;
    return result;
}

QString OwnPlainFilePath(const QString& path, QString* why) {
    const WalkedName at = WalkToName(path);
    struct stat st {};
    QString reason;
    if (!at.ok())
        reason = at.reason();
    else if (::fstatat(at.folder(), at.name().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        reason = NotRegularReason();
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("it belongs to ") + UserName(st.st_uid) + QStringLiteral(", not to you");
    const QString folder =
        reason.isEmpty() ? QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(at.folder())).symLinkTarget()
                         : QString();
    if (reason.isEmpty() && folder.isEmpty()) reason = QStringLiteral("its folder could not be named");
    // The program handed the path opens it later by that path: in a folder another user may
    // change, theirs may stand at the name by then.
    if (const QString way = reason.isEmpty() ? FolderRefusal(folder) : QString(); !way.isEmpty())
        reason = way + QStringLiteral(
                           ", so another user could put a file of theirs at its name before it is opened");
    if (!reason.isEmpty()) {
        if (why) *why = reason;
        return QString();
    }
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) +
           QFile::decodeName(at.name());
}

}  // namespace platform
