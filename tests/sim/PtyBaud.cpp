// Kept apart from the other terminal code: the kernel's termios2, which carries any
// rate as a number, cannot share a file with the C library's <termios.h>.

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

int ReadTerminalBaud(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return static_cast<int>(t.c_ospeed);
}

}  // namespace sim
