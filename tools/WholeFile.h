#pragma once
// file-door-file: the converters' own reader and writer (they link no Qt, so not platform's),
// made to the settings writer's rules: a new file made O_EXCL beside the output, renamed over it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/PathWalkCore.h"

// The converters' one way to read their input and write their output. The folder they work
// in may be shared with other users who can write in it (the control panel's install
// folder), and so may the folders on the way to it, so a path is walked as the settings
// files' are (platform/PathWalkCore.h), a folder at a time: a symbolic link of the user's
// own, made on purpose, is followed; one of another user, at the name or on the way, which
// could lead to any file of the user's, is refused, to read and to write. Only a regular
// file is read (a pipe is never waited on). The output is written into a new file in its
// folder, made there new under a name no one can guess and readable by the user alone until
// complete, which then takes the output's name: an old file is replaced only by a complete
// new one, and a link put at the name meanwhile is replaced, never written through. Only a
// file of the user's own is replaced: another user's at the output's name is refused.
namespace tools {

inline const std::string kOthersLinkRefused = "a symbolic link of another user, refused";
inline const std::string kOthersFileRefused = "a file of another user, refused";

namespace detail {

inline std::string Reason(int error) {
    return std::strerror(error);
}

// Why the walk to the path did not reach its last name, as a message says it.
inline std::string Refusal(const platform::walk::Reached& at) {
    if (!at.othersLink) return Reason(at.error);
    return at.atName ? kOthersLinkRefused : at.refusedAt + " on the way is another user's link, refused";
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
    int fd = -1;
    // A link put at the name between the look and the open is looked at again.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        const platform::walk::Reached at = platform::walk::ToName(path);
        if (!at.ok()) return detail::Refusal(at);
        fd = ::openat(at.folder, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
// replaces (never its set-id or sticky bits), else gets the usual ones for a new file. Only
// the user's own file is replaced: another user's, however writable, may be what they put
// in place of the user's (and a converter that rewrites its input would hand its bytes on).
inline std::string WriteWhole(const std::string& path, const std::string& bytes) {
    platform::walk::Reached at;
    mode_t mode = 0;
    for (int tries = 0; !at.ok(); ++tries) {
        if (tries == 8) return kOthersLinkRefused;
        at = platform::walk::ToName(path);
        if (!at.ok()) return detail::Refusal(at);
        struct stat st {};
        int refused = 0;
        if (::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) refused = errno;
            mode = detail::NewFileMode();
        } else if (S_ISLNK(st.st_mode)) {
            // A link came to the name since it was looked at: walked again.
            at = platform::walk::Reached();
            continue;
        } else if (S_ISDIR(st.st_mode)) {
            refused = EISDIR;
        } else if (st.st_uid != ::geteuid()) {
            return kOthersFileRefused;
        } else if (S_ISREG(st.st_mode) && ::faccessat(at.folder, at.name.c_str(), W_OK, AT_EACCESS) != 0) {
            refused = errno;
        } else {
            mode = S_ISREG(st.st_mode) ? st.st_mode & 0777 : detail::NewFileMode();
        }
        if (refused != 0) return detail::Reason(refused);
    }
    const int folderFd = at.folder;
    const std::string& name = at.name;
    std::string newName;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        newName = detail::NewFileName(name);
        fd = ::openat(folderFd, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return detail::Reason(errno);
    }
    if (fd < 0) return detail::Reason(EEXIST);
    // Held while it is written, so that no program takes it for one left by a writer that
    // ended midway (the programs remove those as they start).
    (void)::flock(fd, LOCK_EX | LOCK_NB);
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
    if (reason.empty() && ::renameat(folderFd, newName.c_str(), folderFd, name.c_str()) != 0)
        reason = detail::Reason(errno);
    if (!reason.empty()) ::unlinkat(folderFd, newName.c_str(), 0);
    if (::close(fd) != 0 && reason.empty()) reason = detail::Reason(errno);
    if (!reason.empty()) return reason;
    // The folder is held only to reach names in it: its entries are synced through one opened so.
    const detail::Descriptor entries(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.get() >= 0) ::fsync(entries.get());
    return {};
}

}  // namespace tools
