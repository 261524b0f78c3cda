#include "platform/OwnFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "platform/OutputFolder.h"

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

}  // namespace platform
