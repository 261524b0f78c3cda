#include "tests/fuzz/panel/PanelFuzz.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modMaintenanceState.h"
#include "library/modRS232.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FakeSerial.h"
#include "tests/library/PanelStateTestSupport.h"

namespace panelfuzz {
namespace {

struct Process {
    QTemporaryDir sandbox;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<platform::Dialogs::ScriptedResponder> boxes;
};

// Never destroyed: the application and the windows of the modules go with the process,
// in no order that could run a destructor against an application already gone.
Process& State() {
    static Process* process = new Process;
    return *process;
}

QString InstallFolder() {
    return State().sandbox.path() + QStringLiteral("/install/");
}

}  // namespace

void Start(int* argc, char*** argv) {
    Process& p = State();
    qputenv("HOME", p.sandbox.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (p.sandbox.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pauses and time-outs of the dialogues shrink; a wait still ends by its own rule.
    platform::SetTimeScale(0.001);
    p.app = std::make_unique<QApplication>(*argc, *argv);
    p.boxes = std::make_unique<platform::Dialogs::ScriptedResponder>();
    platform::FakeSerialHub::instance().install();
    std::atexit([] {
        platform::FakeSerialHub::instance().removeAll();
        QDir(State().sandbox.path()).removeRecursively();
    });
}

void ResetProgram() {
    linktest::ResetProgram();
    platform::FakeSerialHub::instance().removeAll();
    // A new responder: the answers queued for the last input go with it.
    State().boxes.reset();
    State().boxes = std::make_unique<platform::Dialogs::ScriptedResponder>();

    QDir(InstallFolder()).removeRecursively();
    QDir().mkpath(InstallFolder());
    modAppPath::SetAppPath(InstallFolder());
}

QString Folder() {
    return InstallFolder();
}

void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(Folder() + name);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
            "the input file could be written", file.fileName());
}

QByteArray ReadFile(const QString& name) {
    QFile file(Folder() + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

platform::FakeSerialLine* OpenComLine() {
    auto* line = platform::FakeSerialHub::instance().addLine(QStringLiteral("/dev/ttyS0"));
    modMaintenanceState::LinkType = links::LinkType::RS232;
    modRS232::OpenComPort(1);
    Require(frmTaskbar::instance().MSComm1.PortOpen(), "the fake COM1 opens");
    return line;
}

platform::Dialogs::ScriptedResponder& Boxes() {
    return *State().boxes;
}

void Require(bool holds, const char* what, const QString& detail) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: does not hold: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

}  // namespace panelfuzz

// The font library keeps its caches until the process ends; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
