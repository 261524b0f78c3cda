#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <string>

// Pieces of a fuzz input as the targets of both programs take them.
namespace fuzzinput {

// The bytes as they came.
QByteArray Bytes(const std::string& bytes);
// The bytes as text, one character a byte, as a link hands them over.
QString Latin1(const std::string& bytes);
// Up to `most` chunk sizes of 1 to `largest` (fuzzline::Cut cuts a reply with them).
QList<int> ChunkSizes(FuzzedDataProvider& in, int most, int largest);
// The text with every `part` taken out, also one that taking out another makes.
QByteArray Without(QByteArray text, const QByteArray& part);

}  // namespace fuzzinput
