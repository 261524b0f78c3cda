#pragma once

#include <QByteArray>
#include <QString>

#include "platform/Dialogs.h"

namespace platform {
class FakeSerialLine;
}

// What every fuzz target of the control panel shares: an offscreen application, one
// temporary home and install folder per process, boxes answered with their defaults, and
// the program's modules put back to their start values before each input.
namespace panelfuzz {

// From LLVMFuzzerInitialize: the application and the folders; serial ports are fake lines.
void Start(int* argc, char*** argv);
// Every module of the control panel at its start value, the install folder empty.
void ResetProgram();
// The install folder, ending in "/".
QString Folder();
void WriteFile(const QString& name, const QByteArray& bytes);
QByteArray ReadFile(const QString& name);
// COM1 open on a fake line whose far end the target drives.
platform::FakeSerialLine* OpenComLine();
// The boxes shown since the last reset, answered by their defaults unless the target
// queues or gives answers of its own (both forgotten at the reset).
platform::Dialogs::ScriptedResponder& Boxes();
// A property that must hold: when it does not, says what and stops the run as a finding.
void Require(bool holds, const char* what, const QString& detail = QString());

}  // namespace panelfuzz
