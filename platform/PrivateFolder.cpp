// file-door-file: the private work folder: made new (0700) and emptied through the folders held.
#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString TemporaryFolder(QString* why) {
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() && why)
        *why = QStringLiteral("the temporary folder TMPDIR names, ") + qEnvironmentVariable("TMPDIR") +
               QStringLiteral(", is no folder that is there");
    return folder;
}

QString PrivateFolder::make() {
    QString reason;
    const QString temporary = TemporaryFolder(&reason);
    if (temporary.isEmpty()) return reason;
    parent_ = OutputFolder::Open(temporary, &reason);
    if (!parent_.isOpen()) return temporary + QStringLiteral(": ") + reason;
    // A name another took meanwhile is tried again with other digits; mkdir never follows a
    // link at the name.
    for (int tries = 0; name_.isEmpty() && tries < 8; ++tries) {
        const QString name = QStringLiteral("kohaul-work-%1")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (::mkdir(QFile::encodeName(parent_.heldPath(name)).constData(), 0700) == 0)
            name_ = name;
        else if (errno != EEXIST)
            return parent_.path() + name + QStringLiteral(": ") + SystemReason(errno);
    }
    if (name_.isEmpty()) return parent_.path() + QStringLiteral(": ") + SystemReason(EEXIST);
    folder_ = parent_.enter(name_, false, &reason);
    struct stat st {};
    if (folder_.isOpen() &&
        ::stat(QFile::encodeName(folder_.heldPath(QStringLiteral("."))).constData(), &st) != 0)
        reason = SystemReason(errno);
    else if (folder_.isOpen() && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0))
        reason = kNotOwnRefused;
    if (!folder_.isOpen() || !reason.isEmpty()) {
        // Not the folder made: nothing of it is removed.
        folder_ = OutputFolder();
        name_.clear();
        return parent_.path() + QStringLiteral(": ") + reason;
    }
    return QString();
}

PrivateFolder::~PrivateFolder() {
    if (!folder_.isOpen()) return;
    const QStringList names =
        QDir(folder_.heldPath(QString()))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        (void)folder_.remove(name);
    // Only the folder made, should another user have put another at its name meanwhile.
    struct stat made {};
    const FolderEntry at = parent_.entry(name_);
    const bool same =
        ::stat(QFile::encodeName(folder_.heldPath(QStringLiteral("."))).constData(), &made) == 0 &&
        at.kind == FolderEntry::Kind::Folder && at.device == static_cast<quint64>(made.st_dev) &&
        at.inode == static_cast<quint64>(made.st_ino);
    folder_ = OutputFolder();
    if (same) ::rmdir(QFile::encodeName(parent_.heldPath(name_)).constData());
}

}  // namespace platform
