#include "platform/ProgramLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace platform {
namespace {
RecordedLauncher*& ActiveRecorder() {
    static RecordedLauncher* recorder = nullptr;
    return recorder;
}
}  // namespace

RecordedLauncher::RecordedLauncher() {
    ActiveRecorder() = this;
}
RecordedLauncher::~RecordedLauncher() {
    if (ActiveRecorder() == this) ActiveRecorder() = nullptr;
}

bool StartProgram(const Launch& launch) {
    if (auto* recorder = ActiveRecorder()) {
        recorder->record(launch);
        return true;
    }
    if (launch.program.isEmpty()) return false;
    return QProcess::startDetached(launch.program, launch.arguments, launch.workingFolder);
}

QString ProgramBesideUs(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

}  // namespace platform
