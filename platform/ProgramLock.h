#pragma once

#include <QString>

#include "platform/PathWalk.h"

// A lock file that one program holds for as long as its process lives, so that two
// programs never work in one place at once. The file names the process, its program and
// its computer; the hold itself is a lock the system keeps on the open file, which goes
// with the process however it ends. So the lock of a process of this computer that has
// ended (killed, or the computer switched off) is taken over, and one held by a live
// process never is, however old it is. A lock that names another computer (an install
// folder on a share) is honoured: this computer cannot tell whether that process lives.
//
// The lock's folder is reached a folder at a time and held (WalkToName): another user's link
// on the way is refused, never followed, and the file is made, looked at and removed in the
// folder held. The file is read back only as a small plain file: anything else at its name (a pipe, a
// link, a device, a folder, a huge file) is refused at once, never opened or waited on.
namespace platform {

class ProgramLock {
public:
    enum class Outcome {
        Taken,          // this process holds it now
        HeldElsewhere,  // another process holds it (holderProcessId says which), or the file
                        // at the path can be neither held nor taken over (refusal says why)
        Unavailable     // no lock can be made there (a read-only folder, say)
    };

    explicit ProgramLock(const QString& path);
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    Outcome tryLock();
    bool isLocked() const { return fd_ >= 0; }
    QString path() const { return path_; }
    // After HeldElsewhere: the process that holds the lock as the file names it; 0 when it
    // names none (a lock being made just now).
    qint64 holderProcessId() const { return holderPid_; }
    // After HeldElsewhere: the computer the file names when it is not this one (the lock of
    // another computer that shares the folder); empty for this computer.
    QString holderComputer() const { return holderComputer_; }
    // After HeldElsewhere: why the file at the path is no lock that can be held or taken
    // over, said to follow "<path> is " ("a named pipe, not a lock file"); empty when a
    // process holds it.
    QString refusal() const { return refusal_; }
    // Which file the lock holds ("device:inode"), "0:0" while none: tells the folder it lies in.
    QString fileIdentity() const;
    // Lets the lock go and removes its file (the destructor does too).
    void unlock();

private:
    enum class Found { Held, Removed, Changed, Unavailable };
    Found examine();

    QString path_;
    WalkedName at_;  // the lock's folder, held, and its name
    int fd_ = -1;
    qint64 holderPid_ = 0;
    QString holderComputer_;
    QString refusal_;
};

}  // namespace platform
