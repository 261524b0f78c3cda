#pragma once

#include <QString>

// The two logger series. A model whose name holds "VX4" (exact case) is of the job-based
// series, with jobs and schedules A to K and X; every other model is of the older series,
// with schedules A to D and X.
namespace series {

inline bool IsJobSeries(const QString& model) {
    return model.contains(QLatin1String("VX4"), Qt::CaseSensitive);
}

// The file opener's and the receive path's stricter test: the name begins with "VX4"
// (exact case).
inline bool StartsAsJobSeries(const QString& model) {
    return model.startsWith(QLatin1String("VX4"), Qt::CaseSensitive);
}

// The schedule letters of the model's series.
inline QString ScheduleLetters(const QString& model) {
    return IsJobSeries(model) ? QStringLiteral("ABCDEFGHIJKX") : QStringLiteral("ABCDX");
}

}  // namespace series
