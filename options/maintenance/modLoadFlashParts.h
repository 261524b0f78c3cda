#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "platform/OutputFolder.h"
#include "platform/PrivateFolder.h"

// The work files of the flash chain ("temp", "cleantemp", "temp.bin", "temp.sre") lie in a
// folder of the user's alone (platform::PrivateFolder: made new, mode 0700, in the temporary
// folder), made by the first step that needs it and removed with everything in it when the
// chain ends. No other user can put anything at a work file's name there at any moment, so
// what the converters read and write, and what reaches the logger, is only what the chain
// made; the install folder is not written by the chain at all. Every work file is made, read
// and removed through the folder as it was made: a new one is made new, and only the user's
// own plain file is read or removed.
namespace modLoad {

// The folder the chain holds; none while no chain runs.
extern std::unique_ptr<platform::PrivateFolder> FlashFolder;

// The work folder held from the chain's first work file to its end (SendFlashProgram); made
// by the first step that needs it. Closed, with the text that says why in *error, when it
// cannot be made.
const platform::OutputFolder& FlashWorkFolder(QString* error = nullptr);
// The chain has ended: the folder goes, with what is in it.
void ReleaseFlashWorkFolder();

// Why what stands at the name in the folder is no work file the chain may use: the text
// naming it; empty for nothing or the user's own plain file.
QString WorkFileRefusal(const platform::OutputFolder& folder, const QString& name);
// The name made free for a new work file: the user's own plain file there is removed,
// anything else refused. Empty when it is free, else the text that says why.
QString ClearWorkFile(const platform::OutputFolder& folder, const QString& name);
// A new work file of the name holding the bytes, readable by the user alone; empty when it
// was written, else the text that says why.
QString WriteWorkFile(const platform::OutputFolder& folder, const QString& name, const QByteArray& bytes);
// The user's own plain work file whole; nullopt with the text that says why in *error.
std::optional<QByteArray> ReadWorkFile(const platform::OutputFolder& folder, const QString& name,
                                       QString* error);
// The user's own plain work files of those names in the chain's folder removed.
void RemoveWorkFiles(const QStringList& names);

}  // namespace modLoad
