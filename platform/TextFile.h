#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The settings files are small text files, written whole: UTF-8 without BOM, every line
// ended by CR LF. Readers take CR LF, LF or CR alone (files edited on other systems), and
// read a line that is not UTF-8 as Latin-1.
//
// The install folder may be shared with other users who can write in it, and so may the
// folders on the way to it. Every file here is reached a folder at a time (WalkToName,
// platform/PathWalk.h): a symbolic link another user made, at a settings file's name or at
// a folder's on the way, could lead to any file of the user's, and is never followed,
// neither to read nor to write (kNotOwnRefused, OthersLinkOnTheWay). A link of the user's
// own, made on purpose, is followed: the file it leads to is read, and replaced whole in
// its own folder. A plain file of another user at the name is read, and replaced by one of
// the user's own when the user may write it; one the user may not write is refused
// ("Permission denied").
namespace platform {

// The lines of the bytes, each ended by CR LF, LF or CR, without their line ends.
QList<QByteArray> SplitLines(const QByteArray& bytes);
// The lines of the bytes as text, each line UTF-8 or else Latin-1.
QStringList DecodeLines(const QByteArray& bytes);

// A name that stays inside the folder it is joined to: no "/", no "..", no NUL.
bool IsPlainFileName(const QString& name);

// The most a settings or language file is read of: far above any real one (a language file
// of every entry holds some hundred kB), so that a larger file is named, never taken into
// memory.
inline constexpr qint64 kMostSettingsFileBytes = 4 * 1024 * 1024;
// The reason given for a file larger than that.
QString TooLargeReason();

// A settings or language file whole; nullopt when it cannot be read, with the reason in
// *error when asked for: another user's link at the name (kNotOwnRefused), anything but a
// regular file (a FIFO, a device or a folder, never waited on), or a file larger than
// kMostSettingsFileBytes (TooLargeReason()).
std::optional<QByteArray> ReadSettingsFile(const QString& path, QString* error = nullptr);
// Nothing stands at the path (nor, maybe, at a folder on the way): a missing file, which
// readers pass over without a word. Anything else that cannot be read (another user's link,
// a FIFO, a device, a folder, a file too large) stands there: it is refused, and said.
bool NothingAt(const QString& path);
// The reason given for a FIFO, a device or a folder where a file is read.
QString NotRegularReason();

// A file the user chose (a logger program) whole, read as a settings file is
// (ReadSettingsFile): it may stand in a folder others may write to (the chooser opens in the
// install folder), so another user's link at its name or on the way is refused, never
// followed, and so is anything but a regular file, or a file larger than
// kMostSettingsFileBytes. Nullopt when it cannot be read, with the reason in *error when
// asked for. Read once: what is sent is what was read here.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error = nullptr);

// The settings file's lines without their line ends (ReadSettingsFile); nullopt when it
// cannot be read.
std::optional<QStringList> ReadTextLines(const QString& path, QString* error = nullptr);
// The first line of the file; empty when the file is missing or unreadable.
QString ReadFirstLine(const QString& path);
// The bytes of the lines as a file holds them: UTF-8, each line followed by CR LF (LF alone
// when crlf is false).
QByteArray JoinLines(const QStringList& lines, bool crlf = true);
// Writes the lines, each followed by CR LF (LF alone when crlf is false), as one atomic
// replacement (WriteWholeFile).
[[nodiscard]] bool WriteTextLines(const QString& path, const QStringList& lines, bool crlf = true,
                                  QString* error = nullptr);
// Replaces the file whole by the bytes: a new file in its folder takes the name, so when
// anything fails the old file stays as it was and false is returned, with the reason in
// *error when asked for. Another user's link at the name is refused (kNotOwnRefused), and
// one put there meanwhile is replaced, never written through. The new file, named by
// NewFileName, is held (flock) and only the user may read it until it takes the name; it
// then gets the mode given, else the permissions of the user's own file it replaces (never
// a set-id or sticky bit), else the usual ones for a new file.
[[nodiscard]] bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error = nullptr,
                                  unsigned mode = 0);

// Opens a file of the install folder that lines are added to (a log) for appending, made
// when missing, as the settings files are opened: another user's link at the name is
// refused (kNotOwnRefused), never written through, and only a regular file is taken (a FIFO
// or a device is never waited on). The open descriptor; -1 with the reason in *error.
int OpenForAppending(const QString& path, QString* error = nullptr);

// The file at the path moves aside to the name given in its folder (the log to its backup):
// renamed there in one step, never copied. Only the user's own plain file moves, and only
// over nothing or the user's own plain file: anything else at either name (another user's
// file or link, a link of the user's, a FIFO) is refused. Empty when moved, else the reason.
[[nodiscard]] QString MoveAside(const QString& path, const QString& asideName);

// The settings file at the path goes, reached as the writer reaches it (a link of the user's
// own leads to its file; another user's link is refused, never followed), in its folder as
// walked; nothing there is no failure. With followName false the name itself goes, a link
// too, never the file it leads to. Empty when gone, else the reason.
[[nodiscard]] QString RemoveName(const QString& path, bool followName = true);

// The folder at the path, and every folder on the way that is missing, made as walked. Empty
// when it stands, else the reason.
[[nodiscard]] QString MakeFolders(const QString& path);
// The empty folder at the path goes. Empty when gone, else the reason.
[[nodiscard]] QString RemoveEmptyFolder(const QString& path);

// The new files (NewFileName) of the files `ofFile` names that a writer ended midway (killed,
// the computer switched off) left in the folder at the path go: the user's own plain files
// that no writer holds any more and that were last written a while ago. No other name is
// ever removed.
void DropLeftNewFiles(const QString& folder, const std::function<bool(const QString& file)>& ofFile);

// Writes every byte to the open device. A file system that fills up takes part of a
// write without a word; the rest is tried again, so a failure is false with the
// system's reason ("No space left on device") in the device's errorString().
[[nodiscard]] bool WriteAll(QIODevice& device, QByteArrayView bytes);

}  // namespace platform
