#pragma once

#include <QLockFile>
#include <QString>

// A lock file that one program holds for as long as its process lives, so that two
// programs never work in one place at once. The lock of a process that has ended (killed,
// or the computer switched off) is taken over; one held by a live process is never, however
// old it is.
namespace platform {

class ProgramLock {
public:
    enum class Outcome {
        Taken,          // this process holds it now
        HeldElsewhere,  // another live process holds it (holderProcessId says which)
        Unavailable     // no lock can be made there (a read-only folder, say)
    };

    explicit ProgramLock(const QString& path);
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    Outcome tryLock();
    bool isLocked() const { return file_.isLocked(); }
    // The process that holds the lock, after HeldElsewhere; 0 when it cannot be read.
    qint64 holderProcessId() const { return holder_; }
    // Lets the lock go (the destructor does too).
    void unlock() { file_.unlock(); }

private:
    QLockFile file_;
    qint64 holder_ = 0;
};

}  // namespace platform
