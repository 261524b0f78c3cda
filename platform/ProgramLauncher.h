#pragma once

#include <sys/stat.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/PathWalk.h"

// Starting another program without waiting for it: an executable, an argument list and
// a working folder, never through a shell; and opening a file or folder with the
// desktop's own application. Tests install a recorder that keeps each launch instead of
// starting anything; KOHAUL_LAUNCH_LOG=<file> does the same for a whole process, one
// JSON object a line.
namespace platform {

enum class WindowStyle { Normal, MinimizedWithFocus };

// A program file looked at and held open, from a folder others may write to: what is
// started is the file held, whatever takes its name meanwhile. Closed with its last copy.
class HeldProgram {
public:
    explicit HeldProgram(int fd) : fd_(fd) {}
    ~HeldProgram();
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct Launch {
    QString program;  // full path of the executable; empty when a path is opened on the desktop
    QStringList arguments;
    QString workingFolder;
    WindowStyle style = WindowStyle::Normal;
    QString openedPath;  // the file or folder handed to the desktop
    // The program's file as it was looked at (ProgramToStart's, or LookInInstallFolder's):
    // started in place of `program`, which then names it in messages. Null: StartProgram
    // looks at `program` itself.
    std::shared_ptr<const HeldProgram> held;
};

// What exec is given for the launch: the held file (/proc/self/fd/N), else the program.
QString StartedPath(const Launch& launch);
// The held file of the launch is passed on to the program started, so that a script's
// interpreter can open it by that path too; while it lives, and never for long.
class PassHeldProgram {
public:
    explicit PassHeldProgram(const Launch& launch);
    ~PassHeldProgram();
    PassHeldProgram(const PassHeldProgram&) = delete;
    PassHeldProgram& operator=(const PassHeldProgram&) = delete;

private:
    int fd_ = -1;
};

// The launch's working folder reached a folder at a time (platform::WalkToFolder: another
// user's link on the way refuses it, the user's own leads on), held while a program is
// started there: what the system resolves later is no longer the path, which a folder others
// may write to could have made a link to anywhere.
class HeldWorkingFolder {
public:
    explicit HeldWorkingFolder(const Launch& launch);
    // Reached, or no working folder given.
    bool ok() const { return why_.isEmpty(); }
    // The folder the program is to change to, as it was reached ("/proc/self/fd/N"); empty for none.
    QString path() const;
    // Not reached: the folder and why, as the end of "could not be started: ".
    const QString& why() const { return why_; }

private:
    WalkedName at_;
    QString why_;
};

// Starts the program detached, as HoldProgram holds it, in its working folder as
// HeldWorkingFolder reaches it. The window style is a wish a Linux desktop may ignore. Returns
// false when the program could not be started (or was not found), with why in *why where the
// program or its working folder was refused.
bool StartProgram(const Launch& launch, QString* why = nullptr);
// A helper of the desktop's (gio, which marks a launcher trusted; xdg-open), started as
// StartProgram starts a program but never recorded: it is no program the user's settings name.
// It runs in the root folder where the launch names none, with the PATH of HelperSearchPath,
// so that nothing it starts by a bare name comes from a folder another user may change.
bool StartHelper(const Launch& launch);
// The folders of the PATH that no one else may change (FolderRefusal), in their order: an
// empty or relative entry (the current folder, perhaps a shared install folder) and a folder
// others may write to are left out.
QStringList HelperSearchPath();
// The desktop's helper of that name, looked for in HelperSearchPath's folders; empty when none
// stands there. Where one stands only in a folder left out, *why says which and why.
QString FindHelper(const QString& name, QString* why = nullptr);

// Opens the file or folder with the desktop's application for it (a folder in the file
// manager), through its opener, xdg-open, found by FindHelper. Returns false when the desktop
// could not open it, with why in *why where the opener was passed over.
bool OpenWithDesktop(const QString& path, QString* why = nullptr);

// Records the launch where launches are recorded (a RecordedLauncher, or the launch log);
// false when it is to be made.
bool RecordedLaunch(const Launch& launch);

// Where KOHAUL_LAUNCH_LOG points; empty when it is not set.
QString LaunchLogPath();
// The line the launch log holds for a launch.
QString FormatForLaunchLog(const Launch& launch);

// The executable of that name in the folder of the running executable.
QString ProgramBesideUs(const QString& name);

// Why the program file, looked at, may not be run from a folder others may write to: only
// a plain file of the user's own that no one else may change (not writable by its group or
// by everyone) and that the user may run is; `path` names it in the advice. Empty when it
// may run.
QString ProgramRefusal(const struct stat& st, const QString& path);

// A program looked for: its path (empty when none stands there), held open as it was looked
// at when it may be started (`runs`); else why not.
struct FoundProgram {
    QString path;
    std::shared_ptr<const HeldProgram> held;
    QString passedOver;  // why the install folder's file of the name was passed over
    QString refused;     // why the file at `path` may not be started (it, or a folder on its way)
    bool runs = false;   // the file held may be run (its mode says so)
};

// The one rule for every program either program starts, wherever it was found: the path
// (made absolute) reached a folder at a time from the root, every folder on the way the
// user's or root's that no one else may change (others may add names to one with the sticky
// bit, not take the user's), every link followed the user's or root's, and the file a plain
// file of the user's or root's that no one else may change and that may be run (a script's
// interpreter too: InterpreterRefusal); held open
// as it was looked at, to be started as that file (Launch::held). Otherwise `refused` names
// the file, folder or link and why, with the command that makes it the user's alone where
// there is one; `path` stays empty when nothing stands there.
FoundProgram ProgramToStart(const QString& path);
// Why the program file held (a descriptor) may not be started for the interpreter its first
// line names (a script's "#!/bin/sh"), which the system starts in its place: that interpreter
// by ProgramToStart's rule (a name without its full path is refused); empty for a file that names
// none, or one that may start. ProgramToStart and LookInInstallFolder ask it of every file.
QString InterpreterRefusal(int held);
// Why the folder, or one on its way, may be changed by another user, by ProgramToStart's rule
// for the folders and links on a program's way: that folder or link and why, with the command
// that makes it the user's alone where there is one; the system's reason where it cannot be
// reached. Empty when no one else may change it (a folder for files no one else may reach).
QString FolderRefusal(const QString& folder);
// The launch's program, held as ProgramToStart looks at it, unless it is held already (the
// install folder's copy, LookInInstallFolder's own rule); why it may not be started, else empty.
QString HoldProgram(Launch& launch);

// The install folder's program of the name (a path below it too), held open as it was looked
// at: only a plain file of the user's own that no one else may change, reached without another
// user's link on the way (ProgramRefusal); else why it was passed over (nothing there is no
// reason). One of the user's own alone that may not run is still found (`runs` false).
FoundProgram LookInInstallFolder(const QString& name, const QString& installFolder);
// How the two programs find each other: the executable of that name beside the running
// executable (where the build and an install put them together) when ProgramToStart lets it
// start, else the install folder's (may be empty: not known), which others may be able to
// write to: there only a plain file of the user's own that no one else may change, reached
// without another user's link on the way (ProgramRefusal), held open, and started as the
// file held. Where neither may run, the one meant (beside us first) is still found, so that
// starting it says why it does not run.
FoundProgram LookForProgram(const QString& name, const QString& installFolder);
// LookForProgram's path alone (a launcher on the desktop names it).
QString FindProgram(const QString& name, const QString& installFolder);
// The sentence saying where FindProgram looked for the program and found none, and why the
// install folder's file of that name, where one stands, was passed over.
QString ProgramNotFoundText(const QString& name, const QString& installFolder);
// Tells a program's failure twice: in a critical box and on standard error, so that a
// script or scheduler that started us sees it too.
void ReportProgramFailure(const QString& text, const QString& title);

// While one exists, StartProgram records instead of starting and reports success.
class RecordedLauncher {
public:
    RecordedLauncher();
    ~RecordedLauncher();
    RecordedLauncher(const RecordedLauncher&) = delete;
    RecordedLauncher& operator=(const RecordedLauncher&) = delete;

    const std::vector<Launch>& launches() const { return launches_; }
    void clear() { launches_.clear(); }
    void record(const Launch& launch) { launches_.push_back(launch); }

private:
    std::vector<Launch> launches_;
};

}  // namespace platform
