// Preloaded into a program under test (LD_PRELOAD) to end it as a kill -9 or a power cut
// would, at one exact moment: when it deletes a file whose path, as the program names it,
// matches the pattern of KILL_AT. "before:<pattern>" kills it in place of the deletion,
// "after:<pattern>" once the file is gone (the pattern as fnmatch takes it, a "*" standing
// for "/" too). The file KILL_AT_MARK is made first, so the test knows the program got that
// far. Without KILL_AT the program runs as it would.

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

[[noreturn]] void Die() {
    if (const char* mark = std::getenv("KILL_AT_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

}  // namespace

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    const When when = KillAt(path);
    if (when == When::Before) Die();
    const int result = real(path);
    if (when == When::After) Die();
    return result;
}
