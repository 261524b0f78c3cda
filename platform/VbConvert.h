#pragma once

#include <QString>
#include <optional>

// The value conversions the settings files rely on: a text that does not convert gives
// nullopt, and the caller keeps what it had.
namespace platform {

// A decimal number (surrounding blanks allowed); not "nan" or "inf".
std::optional<double> ToDouble(const QString& text);
// Single precision; out of its range does not convert.
std::optional<float> ToSingle(const QString& text);
// A 16-bit integer, rounded half to even; out of range does not convert.
std::optional<qint16> ToInt16(const QString& text);
// "True" or "False" in any case, or a number: 0 is false, any other number true.
std::optional<bool> ToTruth(const QString& text);

}  // namespace platform
