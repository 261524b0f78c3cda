#include "platform/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/OutputFolder.h"

namespace platform {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Tries at one name while others change what stands there.
constexpr int kTries = 8;
const QString kOnTheWay = QStringLiteral(" on the way is another user's link, refused");

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The names of a path in order, without empty ones and ".".
QList<QByteArray> Parts(const QByteArray& path) {
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty() && part != ".") parts += part;
    return parts;
}

// A link that may be followed: the user's own, or on the way the system's (root's), which
// no other user can have put there.
bool Trusted(const struct stat& st, bool atName) {
    return st.st_uid == ::geteuid() || (!atName && st.st_uid == 0);
}

// What a link at the name in the folder holds; nullopt when it changed meanwhile.
std::optional<QByteArray> LinkTarget(int folder, const QByteArray& name, const struct stat& st) {
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t size = ::readlinkat(folder, name.constData(), target.data(), target.size());
    if (size < 0 || static_cast<size_t>(size) >= target.size()) return std::nullopt;
    return QByteArray(target.data(), size);
}

}  // namespace

// A walk from the root or the current folder, a name at a time.
class PathWalker {
public:
    explicit PathWalker(const QByteArray& path)
        : shown_(path.startsWith('/') ? QByteArray() : QByteArray(".")) {
        folder_ = ::open(path.startsWith('/') ? "/" : ".", kFolderFlags);
        if (folder_ < 0) error_ = errno;
        todo_ = Parts(path);
    }
    ~PathWalker() {
        if (folder_ >= 0) ::close(folder_);
    }
    PathWalker(const PathWalker&) = delete;
    PathWalker& operator=(const PathWalker&) = delete;

    bool failed() const { return folder_ < 0 || error_ != 0 || !reason_.isEmpty(); }
    QList<QByteArray>& todo() { return todo_; }

    // Enters every folder still to go; missing ones made when `make`.
    void enterAll(bool make) {
        while (!failed() && !todo_.isEmpty())
            enter(todo_.takeFirst(), make);
    }

    // The link at the name in the folder is followed: what it holds is walked next.
    void follow(const QByteArray& name, const struct stat& st, bool atName) {
        if (!Trusted(st, atName)) {
            reason_ = atName ? kNotOwnRefused : OthersLinkOnTheWay(QFile::decodeName(shown(name)));
            return;
        }
        if (++links_ > kMostLinks) {
            error_ = ELOOP;
            return;
        }
        const auto target = LinkTarget(folder_, name, st);
        // Changed meanwhile: looked at again.
        if (!target) {
            todo_.prepend(name);
            return;
        }
        if (target->startsWith('/')) {
            replace(::open("/", kFolderFlags));
            shown_.clear();
        }
        todo_ = Parts(*target) + todo_;
    }

    void fail(int error) { error_ = error; }

    // The folder held and the name, or why the walk failed.
    WalkedName result(QByteArray name);
    int error() const { return error_; }
    const QString& reason() const { return reason_; }
    int folder() const { return folder_; }

private:
    QByteArray shown(const QByteArray& name) const {
        return shown_.isEmpty() ? '/' + name : shown_ + '/' + name;
    }

    void replace(int next) {
        if (next < 0) {
            error_ = errno;
            return;
        }
        ::close(folder_);
        folder_ = next;
    }

    void enter(const QByteArray& name, bool make) {
        if (name == "..") {
            replace(::openat(folder_, "..", kFolderFlags));
            shown_ = shown(name);
            return;
        }
        int last = 0;
        for (int tries = 0; tries < kTries; ++tries) {
            struct stat st {};
            if (::fstatat(folder_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT || !make) {
                    error_ = errno;
                    return;
                }
                if (::mkdirat(folder_, name.constData(), 0777) != 0 && errno != EEXIST) {
                    error_ = errno;
                    return;
                }
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                follow(name, st, false);
                return;
            }
            if (!S_ISDIR(st.st_mode)) {
                error_ = ENOTDIR;
                return;
            }
            // Never through a link: one put there since the look is looked at again.
            const int next = ::openat(folder_, name.constData(), kFolderFlags);
            if (next >= 0) {
                replace(next);
                shown_ = shown(name);
                return;
            }
            if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT) {
                error_ = errno;
                return;
            }
            last = errno;
        }
        // Changed at every look: gone, or a link put there each time.
        if (last == ENOENT)
            error_ = ENOENT;
        else
            reason_ = OthersLinkOnTheWay(QFile::decodeName(shown(name)));
    }

    int folder_ = -1;
    QList<QByteArray> todo_;
    QByteArray shown_;  // the folder held, as a message names it
    int links_ = 0;
    int error_ = 0;
    QString reason_;
};

QString OthersLinkOnTheWay(const QString& link) {
    return link + kOnTheWay;
}

bool RefusedAsOthers(const QString& reason) {
    return reason == kNotOwnRefused || reason.endsWith(kOnTheWay);
}

WalkedName::~WalkedName() {
    if (folder_ >= 0) ::close(folder_);
}

WalkedName::WalkedName(WalkedName&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      error_(other.error_),
      reason_(std::move(other.reason_)) {}

WalkedName& WalkedName::operator=(WalkedName&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0) ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        error_ = other.error_;
        reason_ = std::move(other.reason_);
    }
    return *this;
}

WalkedName PathWalker::result(QByteArray name) {
    WalkedName into;
    if (failed()) {
        into.error_ = reason_.isEmpty() ? error_ : 0;
        into.reason_ = reason_.isEmpty() ? SystemReason(error_) : reason_;
        return into;
    }
    into.folder_ = std::exchange(folder_, -1);
    into.name_ = std::move(name);
    return into;
}

WalkedName WalkToName(const QString& path, bool followName) {
    PathWalker walk(QFile::encodeName(path));
    while (!walk.failed()) {
        // A path without a last name ("/", ".", "a/..") names a folder, no file.
        if (walk.todo().isEmpty() || walk.todo().constLast() == "..") {
            walk.fail(EISDIR);
            break;
        }
        const QByteArray name = walk.todo().takeLast();
        walk.enterAll(false);
        if (walk.failed()) break;
        struct stat st {};
        if (!followName || ::fstatat(walk.folder(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            return walk.result(name);
        // Each link of the user's at the name leads on to another name, walked in its turn.
        walk.follow(name, st, true);
    }
    return walk.result(QByteArray());
}

WalkedName WalkToFolder(const QString& path, bool make) {
    PathWalker walk(QFile::encodeName(path));
    walk.enterAll(make);
    return walk.result(QByteArrayLiteral("."));
}

int OpenHeldFolder(int folder) {
    return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace platform
