#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Starting another program without waiting for it: an executable, an argument list and
// a working folder, never through a shell. Tests install a recorder that keeps each
// launch instead of starting anything.
namespace platform {

enum class WindowStyle { Normal, MinimizedWithFocus };

struct Launch {
    QString program;  // full path of the executable
    QStringList arguments;
    QString workingFolder;
    WindowStyle style = WindowStyle::Normal;
};

// Starts the program detached. The window style is a wish a Linux desktop may ignore.
// Returns false when the program could not be started (or was not found).
bool StartProgram(const Launch& launch);

// The executable of that name in the folder of the running executable.
QString ProgramBesideUs(const QString& name);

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
