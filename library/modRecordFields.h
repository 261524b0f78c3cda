#pragma once

#include <QString>
#include <optional>
#include <vector>

// Cutting a logger settings record (93 fields, each followed by ",") into its fields, and
// finding it in its found.ini line, the same in both programs' readers.
namespace modRecordFields {

constexpr int kFields = 93;
constexpr int kKeyField = 76;  // the logger's key, "::" and digits

// The fields of a record as far as they can be cut out: field k is the text between the
// k-th and the (k+1)-th "," (field 0 the text before the first); a field whose closing
// "," is missing is absent. A record with more "," than fields has a stray "," in free
// text, which cannot be located: the fields before the first free-text field (71) are
// cut from the front, those after the last (92) from the back; in between, the free-text
// fields are empty and the others absent, so that no text lands in another field's table;
// only the logger's key (76) is found among them by its form, "::" and digits.
std::vector<std::optional<QString>> CutFields(const QString& record);

// The record holds more "," than fields: CutFields had to repair it.
bool HasStrayComma(const QString& record);

// The record of a found.ini settings line (one holding "veloMinerSettings=", any case):
// what follows the last "=" among its first 22 characters, or, when a long line number
// leaves none there, what follows "veloMinerSettings=". nullopt for any other line.
std::optional<QString> SettingsRecordOfLine(const QString& line);
// What follows the last "=" among the line's first 22 characters, where a line number of
// at most two digits and the tag put the record; nullopt when no "=" stands there.
std::optional<QString> RecordAfterLineNumber(const QString& line);

}  // namespace modRecordFields
