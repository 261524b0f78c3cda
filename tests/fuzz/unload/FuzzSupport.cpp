/*
 * Sets up and resets the world the unload fuzz targets run in. Initialize, once per process,
 * builds a temporary folder tree, points HOME and XDG_CONFIG_HOME into it, selects the offscreen
 * platform, sets the time scale, and creates the application, a recording launcher and the fake
 * serial hub, with clean-up at exit. ResetState, run for each input and at the end of Initialize,
 * resets the program's globals, drops fake lines, points AppPath at the install folder and
 * replaces the dialog responder that Boxes and BoxResponder read. The globals here are shared by
 * every function, so Initialize must come first.
 */
#include "tests/fuzz/unload/FuzzSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "platform/ProgramLauncher.h"
#include "tests/unload_support/ProgramStateTestSupport.h"
#include "unload/delivery/modMDB.h"
#include "unload/delivery/modSMTP.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace fuzzsupport {

namespace {

// The folder lives for the whole process; the exit handler set in Initialize removes it.
QTemporaryDir* gRoot = nullptr;
// Null until the first ResetState; Boxes and BoxResponder dereference it.
platform::Dialogs::ScriptedResponder* gBoxes = nullptr;
// Nothing the program would start is started: the hand-over to the control panel and
// the program after an unload are recorded.
platform::RecordedLauncher* gLauncher = nullptr;

}  // namespace

void Initialize(int* argc, char*** argv, double timeScale) {
    // Everything the program writes stays in the process's own folder.
    gRoot = new QTemporaryDir();
    // Check aborts, so no run goes on without the folder.
    if (!gRoot->isValid()) Check(false, "a temporary folder");
    const QString root = gRoot->path();
    QDir().mkpath(root + QStringLiteral("/home/.config"));
    QDir().mkpath(root + QStringLiteral("/install"));
    // The variables are set before the QApplication exists, so Qt and any configuration read see
    // the temporary home.
    qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::SetTimeScale(timeScale);
    new QApplication(*argc, *argv);
    gLauncher = new platform::RecordedLauncher();
    platform::FakeSerialHub::instance().install();
    // A program end requested by the code under test does nothing, so the fuzzing process keeps
    // running.
    platform::SetEndHandler([](int) {});
    std::atexit([] {
        platform::FakeSerialHub::instance().removeAll();
        QDir(gRoot->path()).removeRecursively();
    });
    // The first input then starts from the same reset state as every later one.
    ResetState();
}

QString FreshFolder() {
    const QString folder = gRoot->path() + QStringLiteral("/input/");
    // Removing before creating empties whatever the last input left there.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void ResetState() {
    unloadtest::ResetProgramState();
    platform::FakeSerialHub::instance().removeAll();
    modAppPath::AppPath = gRoot->path() + QStringLiteral("/install/");
    // The control panel the hand-over finds there (it is recorded, never started), as an
    // install folder holds one.
    QFile panel(modAppPath::AppPath + QStringLiteral("kohaulop"));
    // The file is made once and found by later resets; owner read, write and execute make it look
    // runnable.
    if (!panel.exists()) {
        Check(panel.open(QIODevice::WriteOnly), "a stand-in control panel in the install folder");
        panel.close();
        panel.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A new responder: the answers queued for the last input go with it.
    delete gBoxes;
    gBoxes = new platform::Dialogs::ScriptedResponder();
    gLauncher->clear();
}

const std::vector<platform::Dialogs::Box>& Boxes() {
    return gBoxes->boxes();
}

platform::Dialogs::ScriptedResponder& BoxResponder() {
    return *gBoxes;
}

const std::vector<platform::Launch>& Launches() {
    return gLauncher->launches();
}

platform::FakeSerialLine* OpenComLine(int connectionTimeout) {
    // The line is added before the port opens so OpenComPort finds it.
    auto* line = platform::FakeSerialHub::instance().addLine(QStringLiteral("/dev/ttyS0"));
    modVeloMinerSettings::CurrentVeloMiner = 1;
    // The time-out is narrowed to qint16, so it must fit that range.
    modVeloMinerSettings::ConnectionTimeout[1] = static_cast<qint16>(connectionTimeout);
    Check(modRS232::OpenComPort(1), "the fake COM1 opens");
    return line;
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

QString Latin1(const uint8_t* data, size_t size) {
    return QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList Chunks(FuzzedDataProvider& in, size_t maxChunk, qsizetype maxText) {
    QStringList chunks;
    qsizetype text = 0;
    // Each chunk asks for 1 to maxChunk bytes but is shorter when the input runs out; the total
    // can pass maxText by up to one chunk.
    while (in.remaining_bytes() > 0 && text < maxText) {
        const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, maxChunk));
        chunks << QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        text += chunks.constLast().size();
    }
    return chunks;
}

Feeder::Feeder(QStringList chunks, std::function<void(const QString&)> sink)
    : chunks_(std::move(chunks)), sink_(std::move(sink)) {
    // Nothing is delivered until a wait pumps events; a timer with this as context is dropped when
    // the Feeder is destroyed.
    QTimer::singleShot(0, this, [this] { next(); });
}

void Feeder::next() {
    // Each call delivers one chunk and schedules the next, stopping once the list is empty.
    if (chunks_.isEmpty()) return;
    sink_(chunks_.takeFirst());
    QTimer::singleShot(0, this, [this] { next(); });
}

}  // namespace fuzzsupport
