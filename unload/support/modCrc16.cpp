#include "unload/support/modCrc16.h"

#include <array>

#include "unload/support/modLoggerBytes.h"

namespace modCrc16 {
namespace {

constexpr std::array<quint16, 256> MakeTable() {
    std::array<quint16, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[n] = static_cast<quint16>(crc);
    }
    return table;
}
constexpr auto kTable = MakeTable();

}  // namespace

quint16 Crc16(const QString& text) {
    quint16 crc = 0;
    // Over the bytes the text is stored as, so a reader of the file finds the same CRC.
    for (const char byte : modLoggerBytes::Bytes(text))
        crc = static_cast<quint16>((crc >> 8) ^ kTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF]);
    return crc;
}

QString Crc16Hex(const QString& text) {
    return QString::number(Crc16(text), 16).toUpper();
}

}  // namespace modCrc16
