#pragma once
// file-door-file: the converters' own reader and writer (they link no Qt, so not platform's),
// made to the settings writer's rules: a new file made O_EXCL beside the output, renamed over it.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The converters' one way to read their input and write their output. The folder they work
// in may be shared with other users who can write in it (the control panel's install
// folder), so a name is treated as the settings files are: a symbolic link of the user's own,
// made on purpose, is followed; one of another user, which could lead to any file of the
// user's, is refused, to read and to write. Only a regular file is read (a pipe is never
// waited on). The output is written into a new file in its folder, made there new under a
// name no one can guess and readable by the user alone until complete, which then takes the
// output's name: an old file is replaced only by a complete new one, and a link put at the
// name meanwhile is replaced, never written through.
namespace tools {

inline const std::string kOthersLinkRefused = "a symbolic link of another user, refused";

namespace detail {

inline std::string Reason(int error) {
    return std::strerror(error);
}

// A name's folder and its own name: "." for a name without a folder.
inline std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Where the name leads: the user's own links followed, another user's refused. The first
// name on the way that is no link (which need not exist); false with the reason at another
// user's link or a loop.
inline bool FollowOwnLinks(const std::string& path, std::string& at, std::string& reason) {
    constexpr int kMostLinks = 40;  // as the system follows at most
    at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (st.st_uid != ::geteuid()) {
            reason = kOthersLinkRefused;
            return false;
        }
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t size = ::readlink(at.c_str(), target.data(), target.size());
        // Gone or changed meanwhile: looked at again.
        if (size < 0 || static_cast<size_t>(size) >= target.size()) continue;
        const std::string to(target.data(), static_cast<size_t>(size));
        at = !to.empty() && to.front() == '/' ? to : FolderAndName(at).first + '/' + to;
    }
    reason = Reason(ELOOP);
    return false;
}

// The usual permissions of a new file: 0666 less the umask.
inline mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A name no one can guess, of the form the programs give their new files, so that one left
// by a converter that was stopped midway is known as such.
inline std::string NewFileName(const std::string& name) {
    unsigned int random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random ^= ::getpid();
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", random);
    return "." + name + ".kohaul-new-" + digits;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace detail

// The file whole into bytes; empty when read, else the reason.
inline std::string ReadWhole(const std::string& path, std::string& bytes) {
    std::string reason;
    int fd = -1;
    // A link put at the name between the look and the open is looked at again.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        std::string at;
        if (!detail::FollowOwnLinks(path, at, reason)) return reason;
        fd = ::open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno != ELOOP) return detail::Reason(errno);
    }
    if (fd < 0) return kOthersLinkRefused;
    const detail::Descriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return detail::Reason(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file, refused";
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return detail::Reason(errno);
        if (got == 0) return {};
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

// Replaces the file whole by the bytes; empty when it worked, else the reason (the old file
// then stays as it was). The new file keeps the permissions of the user's own file it
// replaces (never its set-id or sticky bits), else gets the usual ones for a new file; a
// file the user may not write is not replaced.
inline std::string WriteWhole(const std::string& path, const std::string& bytes) {
    int folderFd = -1;
    std::string name;
    mode_t mode = 0;
    for (int tries = 0; folderFd < 0; ++tries) {
        if (tries == 8) return kOthersLinkRefused;
        std::string at;
        std::string reason;
        if (!detail::FollowOwnLinks(path, at, reason)) return reason;
        std::string folderPath;
        std::tie(folderPath, name) = detail::FolderAndName(at);
        folderFd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) return detail::Reason(errno);
        struct stat st {};
        int refused = 0;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) refused = errno;
            mode = detail::NewFileMode();
        } else if (S_ISLNK(st.st_mode)) {
            // A link came to the name since it was looked at: looked at again.
            ::close(folderFd);
            folderFd = -1;
            continue;
        } else if (S_ISDIR(st.st_mode)) {
            refused = EISDIR;
        } else if (S_ISREG(st.st_mode) && ::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
            refused = errno;
        } else {
            mode =
                S_ISREG(st.st_mode) && st.st_uid == ::geteuid() ? st.st_mode & 0777 : detail::NewFileMode();
        }
        if (refused != 0) {
            ::close(folderFd);
            return detail::Reason(refused);
        }
    }
    const detail::Descriptor folder(folderFd);
    std::string newName;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        newName = detail::NewFileName(name);
        fd = ::openat(folderFd, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return detail::Reason(errno);
    }
    if (fd < 0) return detail::Reason(EEXIST);
    std::string reason;
    for (std::string::size_type done = 0; reason.empty() && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            reason = detail::Reason(written < 0 ? errno : ENOSPC);
        else
            done += static_cast<std::string::size_type>(written);
    }
    if (reason.empty() && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) reason = detail::Reason(errno);
    if (::close(fd) != 0 && reason.empty()) reason = detail::Reason(errno);
    if (reason.empty() && ::renameat(folderFd, newName.c_str(), folderFd, name.c_str()) != 0)
        reason = detail::Reason(errno);
    if (!reason.empty()) {
        ::unlinkat(folderFd, newName.c_str(), 0);
        return reason;
    }
    ::fsync(folderFd);
    return {};
}

}  // namespace tools
