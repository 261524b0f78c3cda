#pragma once

#include <sys/stat.h>

#include <QString>

// Who holds a lock on a file, from the kernel's list of locks.
namespace platform {

// The process, other than this one, that holds a lock (flock or fcntl) on the file with this
// device and inode; 0 when none is seen.
qint64 LockHolderOf(const struct stat& file);

// Whether this process holds a lock (flock or fcntl) on the file.
bool LockedByThisProcess(const struct stat& file);

// The name of a process's program: the kernel's name of it; empty when the system does not
// show it.
QString ProcessName(qint64 pid);

}  // namespace platform
