#pragma once

#include <QString>

// CRC-16/ARC (polynomial 0x8005 reflected, initial 0, no final XOR) over the bytes the
// text is written as in a file (modLoggerBytes).
namespace modCrc16 {

quint16 Crc16(const QString& text);
// Upper-case hexadecimal without leading zeros ("0" for 0): "123456789" gives "BB3D".
QString Crc16Hex(const QString& text);

}  // namespace modCrc16
