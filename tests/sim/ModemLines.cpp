// The modem lines of a serial port on a pseudo-terminal, which has none: loaded into a
// program under test (LD_PRELOAD), it answers the program's questions about the lines of
// the one device KOHAUL_SIM_MODEM_DEVICE names as a serial port would, from the small file
// KOHAUL_SIM_MODEM_LINES that the simulated modem (logger-sim --modem) keeps:
//
//   byte 0   the carrier ("1" while a call stands), written by the modem
//   byte 1   DTR as the program left it: "0" once the program dropped it, by clearing the
//            line or by closing the port with hang-up on close (HUPCL) set; the modem hangs
//            up then and puts "1" back, as the next open raises DTR again
//
// Every other device, and everything else asked, goes to the system as it is.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

namespace {

struct Lines {
    bool set = false;
    dev_t device = 0;
    const char* file = nullptr;
};

const Lines& Config() {
    static const Lines lines = [] {
        Lines l;
        const char* device = std::getenv("KOHAUL_SIM_MODEM_DEVICE");
        l.file = std::getenv("KOHAUL_SIM_MODEM_LINES");
        struct stat st {};
        if (device && l.file && ::stat(device, &st) == 0 && S_ISCHR(st.st_mode)) {
            l.device = st.st_rdev;
            l.set = true;
        }
        return l;
    }();
    return lines;
}

bool IsModemLine(int fd) {
    const Lines& l = Config();
    struct stat st {};
    return l.set && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == l.device;
}

// The file is read and written with the system's own calls: nothing here comes back in.
char ReadByte(long at) {
    char c = '0';
    const long fd = ::syscall(SYS_openat, AT_FDCWD, Config().file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return c;
    if (::syscall(SYS_pread64, fd, &c, 1, at) != 1) c = '0';
    ::syscall(SYS_close, fd);
    return c;
}

void DropDtr() {
    const long fd = ::syscall(SYS_openat, AT_FDCWD, Config().file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const char c = '0';
    ::syscall(SYS_pwrite64, fd, &c, 1, 1);
    ::syscall(SYS_close, fd);
}

using IoctlFunction = int (*)(int, unsigned long, ...);
using CloseFunction = int (*)(int);

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static const auto next = reinterpret_cast<IoctlFunction>(::dlsym(RTLD_NEXT, "ioctl"));
    const bool lines =
        request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
    if (!lines || !arg || !IsModemLine(fd)) return next(fd, request, arg);
    int* bits = static_cast<int*>(arg);
    if (request == TIOCMGET) {
        *bits = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | (ReadByte(0) == '1' ? TIOCM_CAR : 0);
        return 0;
    }
    const bool dtrDropped =
        (request == TIOCMBIC && (*bits & TIOCM_DTR)) || (request == TIOCMSET && !(*bits & TIOCM_DTR));
    if (dtrDropped) DropDtr();
    return 0;
}

extern "C" int close(int fd) {
    static const auto next = reinterpret_cast<CloseFunction>(::dlsym(RTLD_NEXT, "close"));
    if (IsModemLine(fd)) {
        termios t{};
        if (::syscall(SYS_ioctl, fd, TCGETS, &t) == 0 && (t.c_cflag & HUPCL)) DropDtr();
    }
    return next(fd);
}
