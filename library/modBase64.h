#pragma once

#include <QString>

// Base64 of a text's bytes (one byte per character), for the SMTP login.
namespace modBase64 {

QString Base64Encode(const QString& text);
QString ByteToBinary8(int n);
QString BinaryToDecimal(const QString& binary);
QString Base64Char(int n);

}  // namespace modBase64
