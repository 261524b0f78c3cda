#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The settings files are small text files, written whole: UTF-8 without BOM, every line
// ended by CR LF. Readers take CR LF, LF or CR alone (files edited on other systems), and
// read a line that is not UTF-8 as Latin-1.
//
// The install folder may be shared with other users who can write in it. A symbolic link at
// a settings file's name that another user made could lead to any file of the user's: it is
// never followed, neither to read nor to write (kNotOwnRefused). A link of the user's own,
// made on purpose, is followed: the file it leads to is read, and replaced whole in its own
// folder. A plain file of another user at the name is read, and replaced by one of the
// user's own.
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
// No regular file stands at the path: nothing, or something no settings file can be (a
// FIFO, a device, a folder). Readers treat it as a missing file. Another user's link is no
// missing file: it stands there, and is refused when read or written.
bool NoRegularFile(const QString& path);

// A file the user chose (a logger program) whole, however large; nullopt when it cannot be
// read, with the reason in *error when asked for. Only a regular file is read: a FIFO, a
// device or a folder in its place is never waited on.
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
// one put there meanwhile is replaced, never written through. The new file gets the mode
// given, else the old file's, else the usual one for a new file.
[[nodiscard]] bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error = nullptr,
                                  unsigned mode = 0);

// Opens a file of the install folder that lines are added to (a log) for appending, made
// when missing, as the settings files are opened: another user's link at the name is
// refused (kNotOwnRefused), never written through, and only a regular file is taken (a FIFO
// or a device is never waited on). The open descriptor; -1 with the reason in *error.
int OpenForAppending(const QString& path, QString* error = nullptr);

// Writes every byte to the open device. A file system that fills up takes part of a
// write without a word; the rest is tried again, so a failure is false with the
// system's reason ("No space left on device") in the device's errorString().
[[nodiscard]] bool WriteAll(QIODevice& device, QByteArrayView bytes);

}  // namespace platform
