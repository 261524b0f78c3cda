#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

// A small file read back that other programs or users may have made (a lock file). The name
// is looked at first without following it, so anything but a plain file (a pipe, which would
// hold the reader up for ever, a link to /dev/zero, which never ends, a device, a folder) is
// never opened; a plain file is opened without following a link and without waiting on it,
// and must still be the file looked at; one larger than the caller allows is not read.
namespace platform {

struct SmallFile {
    // Changed: another file took the name between the look and the open; look again.
    enum class State { Opened, Missing, NotPlain, TooLarge, Unreadable, Changed };
    State state = State::Missing;
    int fd = -1;          // open for reading when Opened; the caller closes it
    struct stat info {};  // of the name itself (a link's own, for a link)
    int error = 0;        // Unreadable: the system's reason (errno)

    // What stands at the name, as a message says it: "a named pipe", "a symbolic link",
    // "a folder", "a device", "a socket"; empty for a plain file.
    QString kind() const;
};

SmallFile OpenSmallFile(const QString& path, qint64 maxBytes);
// The same for the name in a folder held open (AT_FDCWD: a path).
SmallFile OpenSmallFileAt(int folder, const QByteArray& name, qint64 maxBytes);
// At most maxBytes of the open file, from its start.
QByteArray ReadSmallFile(int fd, qint64 maxBytes);
// The user name of a user id; the number when it has none.
QString UserName(uid_t uid);

}  // namespace platform
