#include "unload/support/modLoggerBytes.h"

namespace modLoggerBytes {
namespace {

// The characters of Windows-1252 at its bytes 0x80 to 0x9F (0 where it has none there).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The program's own character above 0xFF: its byte in the code page, or its UTF-8 bytes.
void AppendOther(QByteArray& out, QStringView text, qsizetype& i) {
    const char16_t u = text[i].unicode();
    for (unsigned k = 0; k < 32; ++k) {
        if (kHigh[k] == u) {
            out += static_cast<char>(0x80 + k);
            return;
        }
    }
    const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    out += text.sliced(i, width).toUtf8();
    i += width - 1;
}

}  // namespace

void AppendBytes(QByteArray& out, QStringView text) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    // One pointer for the whole line: indexing the array would check its sharing per byte.
    char* const to = out.data() + start;
    const char16_t* const from = text.utf16();
    const qsizetype n = text.size();
    // Two plain loops the compiler turns into vector code: the check, then the copy.
    char16_t high = 0;
    for (qsizetype i = 0; i < n; ++i)
        high |= from[i] & 0xFF00;
    if (high == 0) {
        for (qsizetype i = 0; i < n; ++i)
            to[i] = static_cast<char>(from[i]);
        return;
    }
    // Rare: the program's own text beyond the code page goes the slow way.
    out.resize(start);
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i].unicode() < 0x100)
            out += static_cast<char>(text[i].unicode());
        else
            AppendOther(out, text, i);
    }
}

void AppendLine(QByteArray& out, QStringView text) {
    AppendBytes(out, text);
    const qsizetype at = out.size();
    out.resize(at + 2);
    char* const end = out.data() + at;
    end[0] = '\r';
    end[1] = '\n';
}

QByteArray Bytes(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    AppendBytes(out, text);
    return out;
}

QString FromBytes(QByteArrayView bytes) {
    return QString::fromLatin1(bytes);
}

QString Decoded(QStringView loggerText) {
    QString text = loggerText.toString();
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] != 0) c = QChar(kHigh[u - 0x80]);
    }
    return text;
}

void DecodeInto(QByteArrayView bytes, QString& out) {
    out.resize(bytes.size());
    // Two plain loops the compiler turns into vector code: every byte as the character of
    // its code, then, only where there are any, the code page's own characters at 0x80 to 0x9F.
    char16_t* const to = reinterpret_cast<char16_t*>(out.data());
    const auto* const from = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    unsigned char high = 0;
    for (qsizetype i = 0; i < n; ++i) {
        to[i] = from[i];
        high |= from[i];
    }
    if (high < 0x80) return;
    for (qsizetype i = 0; i < n; ++i)
        if (from[i] >= 0x80 && from[i] <= 0x9F && kHigh[from[i] - 0x80] != 0) to[i] = kHigh[from[i] - 0x80];
}

}  // namespace modLoggerBytes
