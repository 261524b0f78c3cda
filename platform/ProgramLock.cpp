#include "platform/ProgramLock.h"

namespace platform {

ProgramLock::ProgramLock(const QString& path) : file_(path) {
    // Held only as long as its process lives: age alone never lets another take it.
    file_.setStaleLockTime(0);
}

ProgramLock::Outcome ProgramLock::tryLock() {
    holder_ = 0;
    if (file_.isLocked() || file_.tryLock()) return Outcome::Taken;
    if (file_.error() != QLockFile::LockFailedError) return Outcome::Unavailable;
    QString host, application;
    file_.getLockInfo(&holder_, &host, &application);
    return Outcome::HeldElsewhere;
}

}  // namespace platform
