/*
 * Turns raw fuzz bytes into the Qt types, chunk sizes and filtered text that the fuzz targets
 * consume.
 */
#include "tests/fuzz/FuzzInput.h"

namespace fuzzinput {

QByteArray Bytes(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString Latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QList<int> ChunkSizes(FuzzedDataProvider& in, int most, int largest) {
    QList<int> sizes;
    for (int n = in.ConsumeIntegralInRange(0, most); n > 0; --n)
        sizes << in.ConsumeIntegralInRange(1, largest);
    return sizes;
}

// Each pass drops the last byte of every match, so "aabb" without "ab" becomes "aab", then "aa".
QByteArray Without(QByteArray text, const QByteArray& part) {
    while (text.contains(part))
        text.replace(part, part.left(part.size() - 1));
    return text;
}

}  // namespace fuzzinput
