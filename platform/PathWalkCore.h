#pragma once

// The walk of platform/PathWalk.h without Qt, so that the converters, which link no Qt, walk
// a path as the programs do: each folder entered from the one before without following a
// link, a link of the user's own (or, on the way, the system's, root's) followed, at most
// kMostLinks of them, and a link of another user, on the way or at the last name, refusing
// the path.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::walk {

inline constexpr int kMostLinks = 40;  // as the system follows at most

// Where a walk ended: the folder the last name stands in, held open (O_PATH), and that name;
// or why it did not get there.
struct Reached {
    Reached() = default;
    ~Reached() {
        if (folder >= 0) ::close(folder);
    }
    Reached(Reached&& other) noexcept
        : folder(std::exchange(other.folder, -1)),
          name(std::move(other.name)),
          error(other.error),
          othersLink(other.othersLink),
          atName(other.atName),
          refusedAt(std::move(other.refusedAt)),
          unsafe(other.unsafe) {}
    Reached& operator=(Reached&& other) noexcept {
        if (this != &other) {
            if (folder >= 0) ::close(folder);
            folder = std::exchange(other.folder, -1);
            name = std::move(other.name);
            error = other.error;
            othersLink = other.othersLink;
            atName = other.atName;
            refusedAt = std::move(other.refusedAt);
            unsafe = other.unsafe;
        }
        return *this;
    }
    Reached(const Reached&) = delete;
    Reached& operator=(const Reached&) = delete;

    bool ok() const { return folder >= 0; }

    int folder = -1;
    std::string name;         // a single name, never "." or ".."
    int error = 0;            // not reached: the system's reason (errno); ENOENT for a folder missing
    bool othersLink = false;  // not reached: refused for another user's link ...
    bool atName = false;      // ... at the last name itself, else on the way, at `refusedAt`
    std::string refusedAt;    // that link, as a message names it
    // A walk to a program: not reached because the folder at `refusedAt` is not the user's or
    // root's, or others may change it (`owner` and `mode` say which).
    struct Unsafe {
        bool found = false;
        uid_t owner = 0;
        mode_t mode = 0;
    } unsafe;
};

// What a walk asks of the folders it enters. A walk to a program to be started asks more
// than one to a settings file: every folder entered the user's or root's, that no one else
// may change (others may add names to a folder with the sticky bit, but not take the user's
// or root's), and every link followed, at the name as on the way, the user's or root's.
enum class Ask { Links, Program };

// The folder or link may be trusted to lead to a program: the user's or root's, and (a
// folder) no one else may change what it holds.
inline bool OursAlone(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0);
}

namespace detail {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Tries at one name while others change what stands there.
constexpr int kTries = 8;

// The names of a path in order, without empty ones and ".".
inline std::deque<std::string> Parts(const std::string& path) {
    std::deque<std::string> parts;
    std::string::size_type from = 0;
    while (from <= path.size()) {
        const std::string::size_type slash = path.find('/', from);
        const std::string part =
            path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return parts;
}

// A link that may be followed: the user's own, or on the way the system's (root's), which
// no other user can have put there; root's at the name too on the way to a program.
inline bool Trusted(const struct stat& st, bool atName, Ask ask) {
    return st.st_uid == ::geteuid() || ((!atName || ask == Ask::Program) && st.st_uid == 0);
}

// What a link at the name in the folder holds; nullopt when it changed meanwhile.
inline std::optional<std::string> LinkTarget(int folder, const std::string& name, const struct stat& st) {
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<size_t>(size) >= target.size()) return std::nullopt;
    return std::string(target.data(), static_cast<size_t>(size));
}

// A walk from the root or the current folder, a name at a time.
class Walker {
public:
    explicit Walker(const std::string& path, Ask ask = Ask::Links)
        : shown_(!path.empty() && path[0] == '/' ? "" : "."), ask_(ask) {
        folder_ = ::open(!path.empty() && path[0] == '/' ? "/" : ".", kFolderFlags);
        if (folder_ < 0) error_ = errno;
        todo_ = Parts(path);
        judge();
    }
    ~Walker() {
        if (folder_ >= 0) ::close(folder_);
    }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    bool failed() const { return folder_ < 0 || error_ != 0 || othersLink_ || unsafe_.found; }
    std::deque<std::string>& todo() { return todo_; }
    int folder() const { return folder_; }
    void fail(int error) { error_ = error; }

    // Enters every folder still to go; missing ones made when `make`.
    void enterAll(bool make) {
        while (!failed() && !todo_.empty()) {
            const std::string name = todo_.front();
            todo_.pop_front();
            enter(name, make);
        }
    }

    // The link at the name in the folder is followed: what it holds is walked next.
    void follow(const std::string& name, const struct stat& st, bool atName) {
        if (!Trusted(st, atName, ask_)) {
            othersLink_ = true;
            atName_ = atName;
            link_ = shown(name);
            return;
        }
        if (++links_ > kMostLinks) {
            error_ = ELOOP;
            return;
        }
        const auto target = LinkTarget(folder_, name, st);
        // Changed meanwhile: looked at again.
        if (!target) {
            todo_.push_front(name);
            return;
        }
        if (!target->empty() && (*target)[0] == '/') {
            replace(::open("/", kFolderFlags));
            shown_.clear();
            judge();
        }
        std::deque<std::string> parts = Parts(*target);
        todo_.insert(todo_.begin(), parts.begin(), parts.end());
    }

    // The folder held and the name, or why the walk failed.
    Reached result(std::string name) {
        Reached into;
        if (failed()) {
            into.error = othersLink_ ? 0 : error_;
            into.othersLink = othersLink_;
            into.atName = atName_;
            into.refusedAt = link_;
            into.unsafe = unsafe_;
            return into;
        }
        into.folder = std::exchange(folder_, -1);
        into.name = std::move(name);
        return into;
    }

private:
    std::string shown(const std::string& name) const {
        return shown_.empty() ? '/' + name : shown_ + '/' + name;
    }

    void replace(int next) {
        if (next < 0) {
            error_ = errno;
            return;
        }
        ::close(folder_);
        folder_ = next;
    }

    // On the way to a program, the folder just entered is looked at.
    void judge() {
        if (ask_ != Ask::Program || failed()) return;
        struct stat st {};
        if (::fstat(folder_, &st) != 0) {
            error_ = errno;
            return;
        }
        if (OursAlone(st)) return;
        unsafe_ = {true, st.st_uid, st.st_mode};
        link_ = shown_.empty() ? "/" : shown_;
    }

    void enter(const std::string& name, bool make) {
        if (name == "..") {
            replace(::openat(folder_, "..", kFolderFlags));
            shown_ = shown(name);
            judge();
            return;
        }
        int last = 0;
        for (int tries = 0; tries < kTries; ++tries) {
            struct stat st {};
            if (::fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT || !make) {
                    error_ = errno;
                    return;
                }
                // file-door: the walk makes a missing folder in the folder it holds, never through a link.
                if (::mkdirat(folder_, name.c_str(), 0777) != 0 && errno != EEXIST) {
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
            const int next = ::openat(folder_, name.c_str(), kFolderFlags);
            if (next >= 0) {
                replace(next);
                shown_ = shown(name);
                judge();
                return;
            }
            if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT) {
                error_ = errno;
                return;
            }
            last = errno;
        }
        // Changed at every look: gone, or a link put there each time.
        if (last == ENOENT) {
            error_ = ENOENT;
        } else {
            othersLink_ = true;
            link_ = shown(name);
        }
    }

    int folder_ = -1;
    std::deque<std::string> todo_;
    std::string shown_;  // the folder held, as a message names it
    int links_ = 0;
    int error_ = 0;
    bool othersLink_ = false;
    bool atName_ = false;
    std::string link_;  // the link refused, or the folder
    Ask ask_;
    Reached::Unsafe unsafe_;
};

}  // namespace detail

// The folder the path's last name stands in, and the name. With followName a link of the
// user's own at the name is followed to the name it leads to (in its own folder); else the
// name stays as it is, whatever stands there (to remove or rename a link itself).
inline Reached ToName(const std::string& path, bool followName = true, Ask ask = Ask::Links) {
    detail::Walker walk(path, ask);
    while (!walk.failed()) {
        // A path without a last name ("/", ".", "a/..") names a folder, no file.
        if (walk.todo().empty() || walk.todo().back() == "..") {
            walk.fail(EISDIR);
            break;
        }
        const std::string name = walk.todo().back();
        walk.todo().pop_back();
        walk.enterAll(false);
        if (walk.failed()) break;
        struct stat st {};
        if (!followName || ::fstatat(walk.folder(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            return walk.result(name);
        // Each link of the user's at the name leads on to another name, walked in its turn.
        walk.follow(name, st, true);
    }
    return walk.result(std::string());
}

// The folder the path names itself (its name "."), every folder on the way made when
// missing with `make`, with the usual permissions for a new folder.
inline Reached ToFolder(const std::string& path, bool make = false, Ask ask = Ask::Links) {
    detail::Walker walk(path, ask);
    walk.enterAll(make);
    return walk.result(".");
}

}  // namespace platform::walk
