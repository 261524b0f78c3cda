#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Output files in a logger's output folder, a folder others may be able to write to: a
// symbolic link planted there under an output file's name is never written through (it
// could point at any file of the user's). Appends open the name itself with O_NOFOLLOW;
// whole-file replacements write a new file beside it and rename that over the name,
// which replaces a link instead of following it.
namespace platform {

// The system's reason, as a failed open gives it, for a name that is a symbolic link.
inline const QString kSymbolicLinkRefused = QStringLiteral("Symbolic link refused");

// Opens the file (its fileName()) to append to it, or to read and write it (the mode must
// not truncate), created when missing; a symbolic link at the name is refused. Empty when
// it worked, else the reason.
QString OpenOutputFile(QFile& file, QIODevice::OpenMode mode);

// A file replaced whole: what is written goes into a new file in the same folder, which
// takes the name at commit(), so until then the old file stays as it was. A symbolic
// link at the name is refused at open(). The new file gets the old one's permissions, or
// the usual ones for a new file (0666 less the umask).
class OutputReplacement {
public:
    explicit OutputReplacement(const QString& path);
    ~OutputReplacement();
    OutputReplacement(const OutputReplacement&) = delete;
    OutputReplacement& operator=(const OutputReplacement&) = delete;

    // Empty when the new file is ready for writing through device(), else the reason.
    QString open();
    QFileDevice& device() { return temp_; }
    // Puts the new file in place; empty when it worked, else the reason (the old file stays).
    QString commit();
    // Drops what was written; the old file stays.
    void cancel();

private:
    QString path_;
    QTemporaryFile temp_;  // removes the new file unless it was put in place
    unsigned mode_ = 0;
    bool open_ = false;
};

// WriteTextLines for an output file: the lines, each ended by CR LF, as one replacement.
// Empty when it worked, else the reason.
[[nodiscard]] QString WriteOutputLines(const QString& path, const QStringList& lines);

}  // namespace platform
