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
namespace platform {

// The lines of the bytes, each ended by CR LF, LF or CR, without their line ends.
QList<QByteArray> SplitLines(const QByteArray& bytes);
// The lines of the bytes as text, each line UTF-8 or else Latin-1.
QStringList DecodeLines(const QByteArray& bytes);

// A name that stays inside the folder it is joined to: no "/", no "..", no NUL.
bool IsPlainFileName(const QString& name);

// The file's lines without their line ends; nullopt when it cannot be opened or read.
std::optional<QStringList> ReadTextLines(const QString& path);
// The first line of the file; empty when the file is missing or unreadable.
QString ReadFirstLine(const QString& path);
// The bytes of the lines as a file holds them: UTF-8, each line followed by CR LF (LF alone
// when crlf is false).
QByteArray JoinLines(const QStringList& lines, bool crlf = true);
// Writes the lines, each followed by CR LF (LF alone when crlf is false), as one atomic
// replacement: when anything fails the old file stays as it was and false is returned,
// with the system's reason in *error when asked for.
[[nodiscard]] bool WriteTextLines(const QString& path, const QStringList& lines, bool crlf = true,
                                  QString* error = nullptr);

// Writes every byte to the open device. A file system that fills up takes part of a
// write without a word; the rest is tried again, so a failure is false with the
// system's reason ("No space left on device") in the device's errorString().
[[nodiscard]] bool WriteAll(QIODevice& device, QByteArrayView bytes);

}  // namespace platform
