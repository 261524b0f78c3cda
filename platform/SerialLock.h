#pragma once

#include <QString>
#include <optional>

// The lock files that mark a serial port in use. The system's programs, and these programs,
// put one in the system's lock folder while they hold a port (/run/lock/LCK..ttyUSB0 for
// /dev/ttyUSB0); a program that ended without closing its port leaves it behind, and only
// its owner or root may remove it there.
namespace platform {

// The device's own path, every link in it resolved (/dev/serial/by-id/... gives /dev/ttyUSB0):
// one device has one lock, whatever name it was given. The path as given when it leads nowhere.
QString DeviceOwnPath(const QString& devicePath);

// The lock file of the device's port, named by the device's own path, where the system's
// programs look for it: in the first lock folder this user may read where one stands, or else
// that this user may write.
QString SerialLockPath(const QString& devicePath);

// A lock file as a message names it.
struct SerialLock {
    // Why a process that may hold the port is not known to: the message says so, and names the
    // lock file to delete if that process does not use the port.
    enum class Doubt {
        None,
        StartedAfter,          // it seems to have started after the lock was written (a number given
                               // again, or the clock set forward since)
        OtherNamespace,        // it goes by the lock's number in a PID namespace of its own
        Unseen,                // no process here has the number, and this program, in a PID namespace
                               // of its own, does not see every process
        HereOrOtherNamespace,  // it has the number here, and the other process (otherPid) goes by
                               // it in a PID namespace of its own: either may have written it
        HereOrUnseen,          // it has the number here, and this program, in a PID namespace of its own,
                               // does not see every process: one it cannot see may have written it
    };
    QString path;
    QString owner;    // the user who owns the file
    qint64 pid = 0;   // the process the file names (or that holds the port); 0 when it names none
    QString program;  // the program of that process, as the file or the system says
    QString user;     // the user that process runs as, where it is not the lock's own process
    // Whether that process may hold the port: a process has the port's device open, or holds
    // the file locked, or runs by the file's number (in a PID namespace of its own too), or this
    // program cannot see whether one does. Only a lock whose number no process has, seen from
    // the first PID namespace, holds nothing: this process (which holds no lock it did not
    // take) and the kernel's own threads do not count, as no program writes their number.
    bool running = false;
    Doubt doubt = Doubt::None;
    // With Doubt::HereOrOtherNamespace: the process that goes by the number in a PID namespace
    // of its own, and its program. For a device held with no holder seen: its far end (the
    // process that holds the master of its pseudo-terminal), where this user sees it.
    qint64 otherPid = 0;
    QString otherProgram;
    // What stands at the path when it is no lock file that can be read: "a named pipe", "a
    // symbolic link", "a folder", "a device", "a file of 5000000 bytes"; empty for a lock file.
    // Such a thing keeps the port from being opened until it is removed.
    QString fault = QString();
    // No lock file but the device itself, held by another program: path is the device's path
    // as given, and the process is the one that holds it when the system shows it.
    bool device = false;
    // That program has the device open, neither locked nor made its own alone.
    bool deviceOpen = false;
};

// A lock file left behind, to be taken over: it names a process, no process has that number
// (but this one, or a thread of the kernel's),
// and this program sees every process of the system (it runs in the first PID namespace);
// nothing holds the file locked and no process has the port's device open. A lock that names
// no process, and anything but a lock file, is never one.
bool LeftBehind(const SerialLock& lock);

// The lock of the device's port; nullopt when there is none.
std::optional<SerialLock> ReadSerialLock(const QString& devicePath);

// The lock of a port as this process tries to take it.
struct SerialLockTaking {
    int fd = -1;   // the lock file this process made and holds; -1 when it holds none
    QString path;  // where the port's lock belongs
    // When another has the port: its lock, or what stands at the path in its place.
    std::optional<SerialLock> holder = std::nullopt;
    int error = 0;  // when no lock could be made and none stands there: why (errno)
};
// Takes the lock of the device's port for this process. The file is made new at its path,
// never through a link and never opening what stands there already, which is only looked at
// as ReadSerialLockFile does; a lock left behind is taken over. The file holds this process's
// number, program and computer, a line each, and stays open and locked (flock) while the port
// is held, so that no other program takes it for one left behind.
SerialLockTaking TakeSerialLock(const QString& devicePath);
// Lets the lock go: its file is removed while it is still the one this process made.
void ReleaseSerialLock(int fd, const QString& path);
// The lock file at the path; nullopt when there is none. Read only as a small plain file,
// never through a link and never waiting on it: anything else is told by its fault. With the
// port's device path, a process that has that device open holds the lock as SerialLock says.
std::optional<SerialLock> ReadSerialLockFile(const QString& path, const QString& devicePath = QString());

// Who holds the device open on fd (with fd -1: at its path) for itself, locked (flock) or
// made its own alone (TIOCEXCL), where no lock file says so: the process the system's list of
// locks shows on it, else one this user sees with the device open, where there is one. Where
// none but the far end of a pseudo-terminal is seen with it open, that far end.
SerialLock HeldDevice(int fd, const QString& devicePath);

// Another process this user can see that has the device open (the far end of a
// pseudo-terminal, which holds its master, is none), as a message names it; nullopt when
// there is none. Such a process uses the port, whatever lock it wrote or did not.
std::optional<SerialLock> DeviceInUse(int fd, const QString& devicePath);

// A pseudo-terminal for a simulated serial port, its master opened with the flags
// (O_RDWR and O_NOCTTY always) and granted and unlocked; -1 with errno on failure. The
// device path of its other end goes to *slavePath. A terminal whose port a lock file names
// (one left behind by an ended program of another user, say) is passed over, so what
// earlier runs left in the lock folder never makes a simulated port busy.
int OpenPseudoTerminal(int flags, QString* slavePath);

}  // namespace platform
