#include "library/modRecordFields.h"

#include <QRegularExpression>

namespace modRecordFields {

namespace {

// Free text that an older writer stored as it was typed, "," included: the save folder,
// a plain password, the description, the program and command after the unload and the
// table names.
bool IsFreeTextField(int field) {
    return field == 71 || field == 73 || field == 74 || field == 77 || field == 78 ||
           (field >= 80 && field <= 91);
}

constexpr int kFirstFreeText = 71;
constexpr int kLastFreeText = 91;

bool IsLoggerKey(const QString& text) {
    static const QRegularExpression key(QRegularExpression::anchoredPattern(QStringLiteral("::[0-9]+")));
    return key.match(text).hasMatch();
}

}  // namespace

std::vector<std::optional<QString>> CutFields(const QString& record) {
    std::vector<qsizetype> commas;
    for (qsizetype i = 0; i < record.size(); ++i)
        if (record.at(i) == QLatin1Char(',')) commas.push_back(i);
    auto cut = [&](size_t comma) {
        const qsizetype start = comma == 0 ? 0 : commas[comma - 1] + 1;
        return record.mid(start, commas[comma] - start);
    };
    std::vector<std::optional<QString>> fields(kFields);
    const size_t surplus = commas.size() > kFields ? commas.size() - kFields : 0;
    for (int k = 0; k < kFields && static_cast<size_t>(k) < commas.size(); ++k) {
        const auto field = static_cast<size_t>(k);
        if (surplus == 0 || k < kFirstFreeText)
            fields[field] = cut(field);
        else if (k > kLastFreeText)
            fields[field] = cut(field + surplus);
        else if (IsFreeTextField(k))
            fields[field] = QString();
    }
    // The key is told apart from the text around it by its form, wherever the stray ","
    // before it put it.
    for (size_t shift = 0; surplus > 0 && shift <= surplus; ++shift) {
        const size_t at = kKeyField + shift;
        if (at < commas.size() && IsLoggerKey(cut(at))) {
            fields[kKeyField] = cut(at);
            break;
        }
    }
    return fields;
}

bool HasStrayComma(const QString& record) {
    return record.count(QLatin1Char(',')) > kFields;
}

namespace {
const QString kSettingsTag = QStringLiteral("veloMinerSettings=");
// The record starts after the last "=" among a line's first characters: past the line
// number and the tag, never inside the record.
constexpr qsizetype kTagSpan = 22;
}  // namespace

std::optional<QString> RecordAfterLineNumber(const QString& line) {
    const qsizetype eq = line.left(kTagSpan).lastIndexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    return line.mid(eq + 1);
}

std::optional<QString> SettingsRecordOfLine(const QString& line) {
    const qsizetype tag = line.indexOf(kSettingsTag, 0, Qt::CaseInsensitive);
    if (tag < 0) return std::nullopt;
    if (auto record = RecordAfterLineNumber(line)) return record;
    return line.mid(tag + kSettingsTag.size());
}

}  // namespace modRecordFields
