#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Logger text is bytes. The program holds what a logger sent as the characters 0 to 255,
// one character a byte, and every output file gets those bytes back unchanged. Where a
// reader needs to know what the bytes stand for (the HTML page, an e-mail attachment,
// the database) they are read in the loggers' code page, Windows-1252.
namespace modLoggerBytes {

// The character set name the page and the attachments declare.
inline constexpr char kCharset[] = "windows-1252";

// The bytes a file gets for a text: a character 0 to 255 is its byte (so logger text
// comes out as it came in); any other character, which only the program's own text
// holds (a description, a folder name), is its Windows-1252 byte, or its UTF-8 bytes
// where the code page has none, so nothing of it is lost.
void AppendBytes(QByteArray& out, QStringView text);
QByteArray Bytes(QStringView text);
// The text's bytes and CR LF: a line of an output file.
void AppendLine(QByteArray& out, QStringView text);

// Bytes read back from an output file, one character a byte.
QString FromBytes(QByteArrayView bytes);

// Logger text as the characters its bytes stand for in Windows-1252 (0xB0 is the degree
// sign, 0x80 the euro sign); a byte the code page leaves undefined keeps its code.
QString Decoded(QStringView loggerText);
// The same straight from the bytes, into a string whose memory is reused line after line.
void DecodeInto(QByteArrayView bytes, QString& out);

}  // namespace modLoggerBytes
