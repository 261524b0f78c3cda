#include "platform/OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

OwnFileRead ReadOwnFile(const QString& base, const QStringList& levels, const QString& name,
                        qint64 maxBytes) {
    using State = OwnFileRead::State;
    OwnFileRead result;
    auto refused = [&result](State state, const QString& reason) {
        result.state = state;
        result.reason = reason;
        return result;
    };
    Descriptor dir(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        const int error = errno;
        return error == ENOENT ? result : refused(State::FolderRefused, Reason(error));
    }
    for (const QString& level : levels) {
        if (level.isEmpty() || level == QLatin1String(".") || level == QLatin1String("..") ||
            level.contains(QLatin1Char('/')))
            return refused(State::FolderRefused, QStringLiteral("Not a folder name"));
        const int next = ::openat(dir.get(), QFile::encodeName(level).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            return error == ENOENT ? result : refused(State::FolderRefused, Reason(error));
        }
        dir.reset(next);
    }
    // A pipe at the name would hold an open for reading until a writer came.
    Descriptor file(::openat(dir.get(), QFile::encodeName(name).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            result.state = State::NoFile;
            return result;
        }
        return refused(State::FileRefused,
                       error == ELOOP ? QStringLiteral("Symbolic link refused") : Reason(error));
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return refused(State::FileRefused, Reason(errno));
    if (!S_ISREG(st.st_mode))
        return refused(State::FileRefused, QStringLiteral("Not a regular file, refused"));
    if (st.st_uid != ::geteuid()) return refused(State::OthersFile, QStringLiteral("Another user's file"));
    if (st.st_size > maxBytes) return refused(State::FileRefused, QStringLiteral("Too large, refused"));
    // One byte more than allowed tells a file that grew meanwhile.
    QByteArray bytes(static_cast<qsizetype>(maxBytes) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused(State::FileRefused, Reason(errno));
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) return refused(State::FileRefused, QStringLiteral("Too large, refused"));
    bytes.truncate(got);
    result.state = State::Read;
    result.bytes = bytes;
    return result;
}

}  // namespace platform
