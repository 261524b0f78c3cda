#include "platform/VbConvert.h"

#include <cmath>
#include <limits>

namespace platform {

std::optional<double> ToDouble(const QString& text) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<float> ToSingle(const QString& text) {
    const auto number = ToDouble(text);
    if (!number || std::fabs(*number) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*number);
}

std::optional<qint16> ToInt16(const QString& text) {
    const auto number = ToDouble(text);
    if (!number) return std::nullopt;
    // nearbyint rounds in the current mode, half to even by default: 2.5 gives 2 and 3.5 gives 4.
    // The range is checked after rounding, so 32767.4 converts and 32767.6 does not.
    const double rounded = std::nearbyint(*number);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

std::optional<bool> ToTruth(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    if (const auto number = ToDouble(trimmed)) return *number != 0;
    return std::nullopt;
}

}  // namespace platform
