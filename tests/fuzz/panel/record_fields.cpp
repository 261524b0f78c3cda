// The field cutting of a settings record: GetField with delimiters the input chooses, and
// CutFields of a whole record.
#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "library/modCommand.h"
#include "library/modRecordFields.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // ConsumeRandomLengthString(3) gives zero to three characters, so the empty delimiter set is
    // reached and GetField must replace it through its reference argument.
    const QString delimiters = QString::fromLatin1(input.ConsumeRandomLengthString(3));
    // Field numbers from -2 to 520 try numbers below 1 and numbers above the 500 pieces the walk
    // below reaches.
    const int n = input.ConsumeIntegralInRange(-2, 520);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QString record = QString::fromLatin1(rest.data(), static_cast<qsizetype>(rest.size()));

    // The set is copied because GetField may rewrite its delimiter argument, and the walk below
    // reuses the rewritten set.
    QString used = delimiters;
    const QString piece = modCommand::GetField(record, n, used);
    Require(!used.isEmpty(), "empty delimiters are replaced by \",\"");
    Require(piece.size() <= record.size(), "a piece is no longer than the record");
    Require(record.contains(piece), "a piece is a part of the record", piece);

    // The pieces put back together with their delimiters give the record again.
    if (!record.isEmpty() && record.size() <= 10000) {
        // at is the index just past the last piece and its delimiter. With "a,b" and ",": k=1
        // gives "a", at becomes 1, the ',' there is a delimiter, at becomes 2; k=2 gives "b", at
        // reaches 3, the size, and the walk ends.
        qsizetype at = 0;
        for (int k = 1; k <= 500; ++k) {
            const QString field = modCommand::GetField(record, k, used);
            Require(QStringView(record).mid(at, field.size()) == field, "piece k stands where k-1 ended",
                    QString::number(k));
            at += field.size();
            if (at >= record.size()) break;
            Require(used.contains(record.at(at)), "a delimiter follows each piece", QString::number(k));
            ++at;
            // A record ending in a delimiter, such as "a,", leaves at equal to the size after
            // piece 1, so piece 2 must be empty; k == 500 spares asking for piece 501.
            if (at == record.size()) {
                Require(k == 500 || modCommand::GetField(record, k + 1, used).isEmpty(),
                        "the piece after a final delimiter is empty");
                break;
            }
        }
    }

    // CutFields: without a stray ",", field k is the k-th piece of GetField; with one, no
    // field holds a ",", and the key is a key.
    const auto fields = modRecordFields::CutFields(record);
    Require(fields.size() == modRecordFields::kFields, "every field has its place");
    const bool stray = modRecordFields::HasStrayComma(record);
    // Every ',' is counted, so a present field k (counted from 0) needs at least k+1 commas.
    const qsizetype commas = record.count(QLatin1Char(','));
    for (int k = 0; k < modRecordFields::kFields; ++k) {
        const auto& field = fields[static_cast<size_t>(k)];
        // An absent field has no text to check.
        if (!field) continue;
        Require(!field->contains(QLatin1Char(',')), "no field holds a \",\"", QString::number(k));
        Require(k < commas, "a field is present only when its \",\" is", QString::number(k));
        // This GetField call passes no delimiters; the size and k limits are the same as the
        // walk's above.
        if (!stray && record.size() <= 10000 && k < 500)
            Require(*field == modCommand::GetField(record, k + 1), "a cut field is its GetField piece",
                    QString::number(k));
    }
    // Only without a stray comma must every field up to the comma count be present; with one,
    // fields may be left out.
    if (!stray)
        for (int k = 0; k < modRecordFields::kFields && k < commas; ++k)
            Require(fields[static_cast<size_t>(k)].has_value(), "a field with its \",\" is present",
                    QString::number(k));
    return 0;
}
