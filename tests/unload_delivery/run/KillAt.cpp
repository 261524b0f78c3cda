// Preloaded into a program under test (LD_PRELOAD) to end it as a kill -9 or a power cut
// would, at one exact moment: when it deletes a file whose path matches the pattern of
// KILL_AT, or gives a file that path (a rename). "before:<pattern>" kills it in place of the deletion,
// "after:<pattern>" once the file is gone (the pattern as fnmatch takes it, a "*" standing for "/" too). A
// file deleted by its name in a folder held open (unlinkat, or a path through /proc/self/fd) is matched by
// the folder's own path and the name. The file KILL_AT_MARK is made first, so the test knows
// the program got that far. Without KILL_AT the program runs as it would.
// With KILL_AT_REMOVE (a pattern as glob takes it) the program is not killed: at that moment
// the files the pattern names are removed (with KILL_AT_LINK, each gets a symbolic link to
// that path in its place; with KILL_AT_CUT=<bytes>, each is cut to that size instead; with
// KILL_AT_SAVE_OVER, a copy of each is renamed over it, as an editor or a sync tool saves a
// file) and the program goes on, as if someone did it there and then. That is done once, the
// first time the moment comes with a file to remove.

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class When { Never, Before, After };

When KillAt(const char* path) {
    const char* setting = std::getenv("KILL_AT");
    if (!setting || !path) return When::Never;
    When when = When::Never;
    const char* pattern = nullptr;
    if (std::strncmp(setting, "before:", 7) == 0) {
        when = When::Before;
        pattern = setting + 7;
    } else if (std::strncmp(setting, "after:", 6) == 0) {
        when = When::After;
        pattern = setting + 6;
    } else {
        return When::Never;
    }
    return ::fnmatch(pattern, path, 0) == 0 ? when : When::Never;
}

// The path of the folder held open as the descriptor.
std::string FolderOf(int folder) {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The path as the test names it: a name in a folder held open through its folder's path.
std::string Named(int folder, const char* path) {
    if (!path) return {};
    if (path[0] != '/') return folder == AT_FDCWD ? std::string(path) : FolderOf(folder) + "/" + path;
    static const char kHeld[] = "/proc/self/fd/";
    if (std::strncmp(path, kHeld, sizeof kHeld - 1) != 0) return path;
    const char* rest = path + sizeof kHeld - 1;
    char* end = nullptr;
    const long fd = std::strtol(rest, &end, 10);
    if (end == rest || *end != '/') return path;
    return FolderOf(static_cast<int>(fd)) + end;
}

void Mark() {
    if (const char* mark = std::getenv("KILL_AT_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
}

// A copy of the file renamed over it: the same bytes, another file.
void SaveOver(const char* path) {
    const std::string copy = std::string(path) + ".kill-at-copy";
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char block[65536];
    for (ssize_t n; in >= 0 && out >= 0 && (n = ::read(in, block, sizeof block)) > 0;)
        if (::write(out, block, static_cast<size_t>(n)) != n) break;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    using Rename = int (*)(const char*, const char*);
    static const auto realRename = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    realRename(copy.c_str(), path);
}

// KILL_AT_REMOVE's files removed (and linked) in place of the kill; false while it names none.
bool RemoveInstead(int (*realUnlink)(const char*)) {
    static bool done = false;
    const char* pattern = std::getenv("KILL_AT_REMOVE");
    if (!pattern) return false;
    if (done) return true;
    glob_t found{};
    if (::glob(pattern, 0, nullptr, &found) != 0) {
        ::globfree(&found);
        return true;
    }
    const char* link = std::getenv("KILL_AT_LINK");
    const char* cut = std::getenv("KILL_AT_CUT");
    const bool saveOver = std::getenv("KILL_AT_SAVE_OVER") != nullptr;
    for (size_t k = 0; k < found.gl_pathc; ++k) {
        const char* path = found.gl_pathv[k];
        if (cut) {
            if (::truncate(path, std::atoll(cut)) != 0) continue;
        } else if (saveOver) {
            SaveOver(path);
        } else {
            realUnlink(path);
            if (link) ::symlink(link, path);
        }
    }
    ::globfree(&found);
    done = true;
    Mark();
    return true;
}

// The moment has come: the program is killed, or KILL_AT_REMOVE is done instead.
void AtTheMoment() {
    using Unlink = int (*)(const char*);
    static const auto realUnlink = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    if (RemoveInstead(realUnlink)) return;
    Mark();
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

}  // namespace

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    const When when = KillAt(Named(AT_FDCWD, path).c_str());
    if (when == When::Before) AtTheMoment();
    const int result = real(path);
    if (when == When::After) AtTheMoment();
    return result;
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    static const auto real = reinterpret_cast<Unlinkat>(::dlsym(RTLD_NEXT, "unlinkat"));
    const When when = KillAt(Named(folder, path).c_str());
    if (when == When::Before) AtTheMoment();
    const int result = real(folder, path, flags);
    if (when == When::After) AtTheMoment();
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const When when = KillAt(Named(AT_FDCWD, to).c_str());
    if (when == When::Before) AtTheMoment();
    const int result = real(from, to);
    if (when == When::After) AtTheMoment();
    return result;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    using Renameat = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Renameat>(::dlsym(RTLD_NEXT, "renameat"));
    const When when = KillAt(Named(toFolder, to).c_str());
    if (when == When::Before) AtTheMoment();
    const int result = real(fromFolder, from, toFolder, to);
    if (when == When::After) AtTheMoment();
    return result;
}
