#pragma once
// file-door-file: the output files' writer (a replacement named by its path is made beside
// the file, in a QTemporaryFile).

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <optional>

#include "platform/OutputFolder.h"

// Output files in a logger's output folder, a folder others may be able to write to: a
// symbolic link planted there, under an output file's name or a folder's, is never written
// through (it could point at any file of the user's), and only plain files are written (a
// pipe planted there would hold the program up for ever, a device is no place for data).
// Folders below the output base are made and entered one at a time without following a
// link; appends open the name itself with O_NOFOLLOW; whole-file replacements write a new
// file beside it and rename that over the name, which replaces a link instead of following it.
namespace platform {

// First thing in main: a write past the file-size limit a user or a scheduler set (ulimit -f)
// fails like one to a full disk, named and handled, instead of ending the program on the
// spot with its files, locks and last-unload times half done. A program this one starts
// keeps the signal's default.
void FailWritesPastTheFileSizeLimit();

// The system's reason, as a failed open gives it, for a name that is a symbolic link.
inline const QString kSymbolicLinkRefused = QStringLiteral("Symbolic link refused");
// The reason for a name that is neither a plain file nor free: a pipe, a device, a folder.
inline const QString kNotAFileRefused = QStringLiteral("Not a regular file, refused");

// A folder of the output tree that could not be made or used, and why.
struct OutputFolderProblem {
    QString folder;  // ending in "/"
    QString reason;
};

// Makes the folders of levels below base, each inside the one before (base ending in "/"
// or not; levels are single names). The base is the user's own folder: it is made when
// missing, links and all. No level below it is entered through a symbolic link or taken
// when it is no folder; every folder must be writable. nullopt when they all stand; the
// last folder is then held open in *held when asked for.
[[nodiscard]] std::optional<OutputFolderProblem> MakeOutputFolders(const QString& base,
                                                                   const QStringList& levels,
                                                                   OutputFolder* held = nullptr);

// Opens the file (its fileName()) to append to it, or to read and write it (the mode must
// not truncate), created when missing; a symbolic link or anything but a plain file at the
// name is refused, without waiting on it, and with ownOnly a file of another user too.
// Empty when it worked, else the reason.
QString OpenOutputFile(QFile& file, QIODevice::OpenMode mode, bool ownOnly = false);

// Opens an output file (at path) to read it: a plain file only, never through a symbolic
// link at its name, and never waiting on it. Empty when it was opened, or when nothing is
// at the path (the file then stays closed); else the reason. The file is opened from the
// descriptor checked, so its fileName() is empty: the caller keeps the path.
QString OpenOutputForReading(QFile& file, const QString& path, QIODevice::OpenMode extra = {});

// Gives the plain file at `from` the name `to` in one step, never replacing what stands at
// `to` and never moving a symbolic link, and puts the change on the disk before it returns.
// Empty when it worked, else the reason.
[[nodiscard]] QString MoveOutputFile(const QString& from, const QString& to);

// A file replaced whole: what is written goes into a new file in the same folder, which
// takes the name at commit(), so until then the old file stays as it was. A symbolic
// link or anything but a plain file at the name is refused at open(). The new file gets
// the old one's permissions, or the usual ones for a new file (0666 less the umask).
// Whether a replacement in a held folder refuses a link at the file's name, or replaces the
// link (never writing through it).
enum class LinkAtName { Refused, Replaced };

class OutputReplacement {
public:
    explicit OutputReplacement(const QString& path);
    // The file of the name in the folder held open, whatever its path names by now (its path
    // is for messages); its new file is named by NewFileName. A folder that is not open
    // fails at open(), with the reason given.
    OutputReplacement(const OutputFolder& folder, const QString& name, const QString& path,
                      const QString& folderReason = QString(), LinkAtName link = LinkAtName::Refused);
    ~OutputReplacement();
    OutputReplacement(const OutputReplacement&) = delete;
    OutputReplacement& operator=(const OutputReplacement&) = delete;

    // Empty when the new file is ready for writing through device(), else the reason.
    QString open();
    QFileDevice& device() { return inFolder_ ? static_cast<QFileDevice&>(file_) : temp_; }
    // Puts the new file in place; empty when it worked, else the reason (the old file stays).
    // With `kept`, the file stays open for writing on a descriptor of its own given there
    // (the caller closes it), so what is written later goes into this file, whatever its
    // name holds by then.
    QString commit(int* kept = nullptr);
    // The file put in place by the last commit in a held folder, as it was then (which file
    // it is, its size); nothing before.
    const FolderEntry& written() const { return written_; }
    // Drops what was written; the old file stays.
    void cancel();

private:
    QString path_;
    QTemporaryFile temp_;    // removes the new file unless it was put in place
    bool inFolder_ = false;  // in place of the path: the folder held, the name and the new file's
    OutputFolder folder_;
    QString folderReason_;
    LinkAtName link_ = LinkAtName::Refused;
    QString name_;
    QString newName_;
    QFile file_;
    unsigned mode_ = 0;
    bool open_ = false;
    FolderEntry written_;
};

// WriteTextLines for an output file: the lines, each ended by CR LF, as one replacement.
// Empty when it worked, else the reason.
[[nodiscard]] QString WriteOutputLines(const QString& path, const QStringList& lines);

}  // namespace platform
