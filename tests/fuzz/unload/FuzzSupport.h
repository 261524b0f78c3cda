#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/ProgramLauncher.h"

namespace platform {
class FakeSerialLine;
}

// What kohaul's fuzz targets share: one offscreen application per process with its home,
// configuration and install folders in one temporary folder, the program's end and its
// boxes caught, the unload utility's state reset between inputs, and a finding raised.
namespace fuzzsupport {

// Once per process (LLVMFuzzerInitialize): the folders, the application and the time scale
// every pause and time-out is run on.
void Initialize(int* argc, char*** argv, double timeScale);

// A folder of its own for one input, empty, ending in "/" (the one before is removed).
QString FreshFolder();

// Every global of the unload utility back as the program starts, the boxes shown so far
// forgotten and the unload window unloaded.
void ResetState();

// The boxes shown since the last reset (answered with their defaults unless a target
// gives the responder answers of its own).
const std::vector<platform::Dialogs::Box>& Boxes();
platform::Dialogs::ScriptedResponder& BoxResponder();

// The programs the unload utility started since the last reset: recorded, never started.
const std::vector<platform::Launch>& Launches();

// COM1 open on a fake serial line whose far end the target drives, for slot 1 as the
// current logger with the connection time-out given (seconds).
platform::FakeSerialLine* OpenComLine(int connectionTimeout);

// A property that must hold: when it does not, the input is a finding.
void Check(bool condition, const char* what);

// The input's bytes as the link hands them over: one byte, one character.
QString Latin1(const uint8_t* data, size_t size);

// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// The file made to hold exactly the bytes; false when it could not be written.
bool WriteBytes(const QString& path, const QByteArray& bytes);

// The rest of the input cut into chunks of 1 to maxChunk bytes, one character a byte,
// until the chunks hold maxText characters.
QStringList Chunks(FuzzedDataProvider& in, size_t maxChunk, qsizetype maxText);

// Hands the chunks to the sink one event at a time, as the link would while a wait pumps
// events.
class Feeder : public QObject {
public:
    Feeder(QStringList chunks, std::function<void(const QString&)> sink);

private:
    void next();
    QStringList chunks_;
    std::function<void(const QString&)> sink_;
};

}  // namespace fuzzsupport
