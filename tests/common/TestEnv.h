#pragma once

#include "platform/MSComm.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/Clock.h"

class QWidget;

// Each test gets its own folders: HOME, XDG_CONFIG_HOME, the desktop and an install
// folder. Nothing touches the real home folder.
namespace testenv {

// Pumps events until the condition holds or ms of real time have passed.
template <class F>
bool PumpUntil(F cond, double ms = 3000) {
    platform::Stopwatch w;
    while (!cond() && w.elapsedMs() < ms)
        platform::PumpEvents(10);
    return cond();
}

// One key pressed and let go on the widget, as a user types it.
void Key(QWidget* w, int key, const QString& text = QString(),
         Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A user's click on a control of a shown window, and a key typed into a shown window (to the
// control that has its focus), given through the window system: a window that a modal
// dialogue blocks takes neither, as on a screen. False when the control or window is not
// shown (a control on a page not chosen is not).
bool Click(QWidget* control);
bool Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// While it lives, no file may grow past `bytes`: a write past it fails as on a full disk
// (even for root, whom read-only folders do not stop).
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long oldLimit_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

// The process's current folder is the given one for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString old_;
};

class TempHome {
public:
    TempHome();
    ~TempHome();
    QString root() const { return dir_.path(); }
    QString home() const { return home_; }
    QString config() const { return config_; }
    QString desktop() const { return desktop_; }
    // The install folder, with a trailing "/".
    QString appPath() const { return appPath_; }
    QString file(const QString& name) const { return appPath_ + name; }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString home_, config_, desktop_, appPath_;
    QByteArray oldHome_, oldConfig_;
};

// A pseudo-terminal whose far end is COM `port` of the home's install folder (comports.ini
// written, the port map pointed there); the test reads and writes the master end itself.
class ComPortPty {
public:
    ComPortPty(const TempHome& home, int port);
    ~ComPortPty();
    ComPortPty(const ComPortPty&) = delete;
    ComPortPty& operator=(const ComPortPty&) = delete;
    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const QString& slavePath() const { return slave_; }
    // The far end hangs up: the master is closed.
    void hangUp();

private:
    int master_ = -1;
    QString slave_;
};

// COM `port` of the home's install folder on a pseudo-terminal that this process holds open,
// as another program would: an open of that port finds it busy under this process's lock.
class HeldComPort {
public:
    HeldComPort(const TempHome& home, int port);
    bool ok() const { return ok_; }
    QString heldBy() const;  // as HeldByThisProcess says it

private:
    ComPortPty pty_;
    platform::MSComm holder_;
    bool ok_ = false;
};

// What a message says holds a port this process has open: " (in use by <this program>
// (process N) of the user U; its lock file is P)".
QString HeldByThisProcess(const QString& devicePath);
// How such a message begins, the user named as given: " (in use by <this program> (process N)
// of the user U" (root, seen from a lock folder of the program's own, OwnLockFolder).
QString InUseByThisProcess(const QString& user);

// Removes the serial lock files that name the process (one that was killed, or this test
// program at its end) and gives their paths: no run leaves a port locked for later runs.
QStringList RemoveSerialLocksOf(qint64 pid);

// Puts the file's last change back by the seconds, as an older file has it.
bool Age(const QString& path, int seconds);
// Puts the file's last change before the machine last started, as a file left from before
// has it: every process that runs now started after it.
bool AgeBeforeBoot(const QString& path);

// The user that plays another user of a shared folder: kohaulother where the machine has it,
// else nobody (65534). Giving a file or link to it needs root.
unsigned OtherUser();
// The file or link at the path (the link itself) given to OtherUser(), with the mode given
// (0: as it is; never for a link). False when it could not be.
bool GiveToOtherUser(const QString& path, unsigned mode = 0);
// A case of a table that gives a file to another user, run by a user who cannot (not root):
// says that the case is left out, as the root stage runs it, and returns true.
bool LeftOutWithoutRoot(const char* what);

// The command (for ProgramRun::setWrapper) that runs a program with `folder` in place of
// the system's lock folder (/run/lock, and /var/lock where that is a folder of its own), in
// a mount namespace of its own: root needs no more; any other user gets it in a user
// namespace where it is root (so the files there show root as their owner). What a test puts
// in that folder no other program of the machine meets. Read-only, the folder is one the
// program may read but not write (as a lock folder of a group the user is not in). With
// ownPids the program runs in a PID namespace of its own too, with its /proc, as the first
// process there (as in a container sharing the lock folder and the devices), where no process
// outside has a number. Empty when the machine refuses both.
QStringList OwnLockFolder(const QString& folder, bool readOnly = false, bool ownPids = false);

// The write end of the pipe (FIFO) at the path, opened only once a process has it open for
// reading (or waits to): -1 while none has. Held open, it keeps that reader waiting for
// data that never comes.
int WriteEndOnceRead(const QString& fifo);

// A loopback port where nothing listens, held for the object's life: bound, never listening,
// so a connection to it is refused, and no server started meanwhile can be given it (a port
// taken and released at once went to the next server a test started). 0 when none was had.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

}  // namespace testenv
