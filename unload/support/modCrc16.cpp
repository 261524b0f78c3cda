#include "unload/support/modCrc16.h"

#include <array>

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

// The characters of Windows-1252 that lie outside Latin-1, at their bytes 0x80 to 0x9F
// (0 where the code page has no character).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Text from a logger holds its bytes as characters 0 to 255 and keeps them; another
// character is its Windows-1252 byte, or "?" when the code page has none.
unsigned char AnsiByte(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x100) return static_cast<unsigned char>(u);
    for (unsigned i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

}  // namespace

quint16 Crc16(const QString& text) {
    quint16 crc = 0;
    for (const QChar c : text)
        crc = static_cast<quint16>((crc >> 8) ^ kTable[(crc ^ AnsiByte(c)) & 0xFF]);
    return crc;
}

QString Crc16Hex(const QString& text) {
    return QString::number(Crc16(text), 16).toUpper();
}

}  // namespace modCrc16
