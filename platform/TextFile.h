#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The settings files are small text files, written whole: UTF-8 without BOM, every line
// ended by CR LF. Readers take CR LF or LF, and read a line that is not UTF-8 as Latin-1.
namespace platform {

// The file's lines without their line ends; nullopt when it cannot be opened.
std::optional<QStringList> ReadTextLines(const QString& path);
// The first line of the file; empty when the file is missing or unreadable.
QString ReadFirstLine(const QString& path);
// Writes the lines, each followed by CR LF (LF alone when crlf is false), as one atomic
// replacement: when anything fails the old file stays as it was and false is returned,
// with the system's reason in *error when asked for.
bool WriteTextLines(const QString& path, const QStringList& lines, bool crlf = true,
                    QString* error = nullptr);

}  // namespace platform
