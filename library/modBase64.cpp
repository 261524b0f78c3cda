/*
 * Encodes text as Base64 by building a string of '0' and '1' characters, eight per character. That
 * string is read back six bits at a time through BinaryToDecimal and the alphabet lookup, then
 * padded with '=' to a multiple of four.
 */
#include "library/modBase64.h"

namespace modBase64 {
namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

QString ByteToBinary8(int n) {
    QString digits;
    while (n >= 1) {
        digits.prepend(QLatin1Char(n % 2 ? '1' : '0'));
        n /= 2;
    }
    // Zero or negative n gives no digits and so "00000000"; a value over 255 keeps all its digits,
    // more than eight.
    return digits.rightJustified(8, QLatin1Char('0'));
}

QString BinaryToDecimal(const QString& binary) {
    const qsizetype dot = binary.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? binary : binary.left(dot);
    const QString fraction = dot < 0 ? QString() : binary.mid(dot + 1);
    double value = 0;
    double weight = 1;
    for (qsizetype i = whole.size() - 1; i >= 0; --i, weight *= 2)
        if (whole.at(i) == QLatin1Char('1')) value += weight;
    weight = 0.5;
    for (qsizetype i = 0; i < fraction.size(); ++i, weight /= 2)
        if (fraction.at(i) == QLatin1Char('1')) value += weight;
    return QString::number(value, 'g', 15);
}

QString Base64Char(int n) {
    if (n < 0 || n > 63) return QString();
    return QString(QLatin1Char(kAlphabet[n]));
}

QString Base64Encode(const QString& text) {
    // Characters outside Latin-1 become "?" as the one-byte conversion gives them.
    QString bits;
    bits.reserve(text.size() * 8);
    for (QChar c : text)
        bits += ByteToBinary8(c.unicode() > 255 ? '?' : c.unicode());
    QString result;
    for (qsizetype i = 0; i < bits.size(); i += 6) {
        // The last group is padded on the right with zeros: two trailing bits "01" become
        // "010000", value 16.
        const QString group = bits.mid(i, 6).leftJustified(6, QLatin1Char('0'));
        result += Base64Char(BinaryToDecimal(group).toInt());
    }
    while (result.size() % 4 != 0)
        result += QLatin1Char('=');
    return result;
}

}  // namespace modBase64
