#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Starting another program without waiting for it: an executable, an argument list and
// a working folder, never through a shell; and opening a file or folder with the
// desktop's own application. Tests install a recorder that keeps each launch instead of
// starting anything; KOHAUL_LAUNCH_LOG=<file> does the same for a whole process, one
// JSON object a line.
namespace platform {

enum class WindowStyle { Normal, MinimizedWithFocus };

struct Launch {
    QString program;  // full path of the executable; empty when a path is opened on the desktop
    QStringList arguments;
    QString workingFolder;
    WindowStyle style = WindowStyle::Normal;
    QString openedPath;  // the file or folder handed to the desktop
};

// Starts the program detached. The window style is a wish a Linux desktop may ignore.
// Returns false when the program could not be started (or was not found).
bool StartProgram(const Launch& launch);

// Opens the file or folder with the desktop's application for it (a folder in the file
// manager). Returns false when the desktop could not open it.
bool OpenWithDesktop(const QString& path);

// Records the launch where launches are recorded (a RecordedLauncher, or the launch log);
// false when it is to be made.
bool RecordedLaunch(const Launch& launch);

// Where KOHAUL_LAUNCH_LOG points; empty when it is not set.
QString LaunchLogPath();
// The line the launch log holds for a launch.
QString FormatForLaunchLog(const Launch& launch);

// The executable of that name in the folder of the running executable.
QString ProgramBesideUs(const QString& name);

// How the two programs find each other: the executable of that name beside the running
// executable (where the build and an install put them together), else in the install
// folder (may be empty: not known); a file there that is not executable only when neither
// holds one that is. Empty when neither holds the name.
QString FindProgram(const QString& name, const QString& installFolder);
// The sentence saying where FindProgram looked for the program and found none.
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
