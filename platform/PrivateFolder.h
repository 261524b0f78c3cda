#pragma once

#include <QString>

#include "platform/OutputFolder.h"

// A folder of the user's alone (mode 0700), made new in the temporary folder (TMPDIR, else
// /tmp), for work files no other user may reach at any moment: what is made there, read back
// and handed on (a program of another maker removing and making its output anew by name too)
// no one else can have replaced or put a link in place of. Held open as it was made; removed
// with what is in it when the object goes.
namespace platform {

// The temporary folder (TMPDIR, else /tmp), its links resolved; empty, with why in *why, where
// TMPDIR names no folder that is there (Qt's own answer, empty, would be the current folder).
QString TemporaryFolder(QString* why);

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes the folder; empty when it was made, else the reason.
    QString make();
    // The folder held; closed until make() worked.
    const OutputFolder& folder() const { return folder_; }

private:
    OutputFolder parent_;
    OutputFolder folder_;
    QString name_;
};

}  // namespace platform
