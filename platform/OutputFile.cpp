#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/TextFile.h"

namespace platform {

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsSymbolicLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The permissions a new file gets from open(2) with 0666.
unsigned NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

QString OpenOutputFile(QFile& file, QIODevice::OpenMode mode) {
    // The name is first opened without following a link (and made when missing), then by
    // the toolkit, and the two must be the one file: a link put in its place between the
    // two is refused too, before anything is written.
    const QByteArray name = QFile::encodeName(file.fileName());
    const int access = (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    const int checked = ::open(name.constData(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (checked < 0) {
        const int error = errno;
        return error == ELOOP && IsSymbolicLink(file.fileName()) ? kSymbolicLinkRefused : SystemReason(error);
    }
    struct stat expected {};
    const bool known = ::fstat(checked, &expected) == 0;
    ::close(checked);
    if (!known) return SystemReason(errno);
    if (!file.open(mode)) return file.errorString();
    struct stat opened {};
    if (::fstat(static_cast<int>(file.handle()), &opened) != 0 || opened.st_dev != expected.st_dev ||
        opened.st_ino != expected.st_ino) {
        file.close();
        return kSymbolicLinkRefused;
    }
    return QString();
}

OutputReplacement::OutputReplacement(const QString& path) : path_(path) {}

OutputReplacement::~OutputReplacement() {
    cancel();
}

QString OutputReplacement::open() {
    struct stat st {};
    if (::lstat(QFile::encodeName(path_).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return kSymbolicLinkRefused;
        mode_ = st.st_mode & 07777;
    } else {
        mode_ = NewFileMode();
    }
    const QFileInfo info(path_);
    temp_.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                          QStringLiteral(".XXXXXX"));
    if (!temp_.open()) return temp_.errorString();
    open_ = true;
    return QString();
}

QString OutputReplacement::commit() {
    if (!open_) return QStringLiteral("Not open");
    if (!temp_.flush()) {
        const QString reason = temp_.errorString();
        cancel();
        return reason;
    }
    const int fd = static_cast<int>(temp_.handle());
    if (::fchmod(fd, mode_) != 0 || ::fsync(fd) != 0) {
        const QString reason = SystemReason(errno);
        cancel();
        return reason;
    }
    temp_.close();
    // rename(2) replaces whatever has the name, a link planted meanwhile too, and never
    // writes through it.
    if (::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(path_).constData()) !=
        0) {
        const QString reason = SystemReason(errno);
        cancel();
        return reason;
    }
    temp_.setAutoRemove(false);
    open_ = false;
    return QString();
}

void OutputReplacement::cancel() {
    if (!open_) return;
    open_ = false;
    temp_.remove();
}

QString WriteOutputLines(const QString& path, const QStringList& lines) {
    OutputReplacement file(path);
    if (QString reason = file.open(); !reason.isEmpty()) return reason;
    if (!WriteAll(file.device(), JoinLines(lines))) return file.device().errorString();
    return file.commit();
}

}  // namespace platform
