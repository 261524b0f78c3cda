#pragma once

#include <QString>
#include <string_view>

// The two logger series. A model whose name holds "VX4" (exact case) is of the job-based
// series, with jobs and schedules A to K and X; every other model is of the older series,
// with schedules A to D and X.
namespace series {

inline bool IsJobSeries(const QString& model) {
    // Asked for every line of a stream: a plain search, without a search set up per call.
    const QStringView name(model);
    return std::u16string_view(name.utf16(), size_t(name.size())).find(u"VX4") != std::u16string_view::npos;
}

// A job-based model whose name begins with "VX4" (exact case). Only such a model's stream
// is written during an unload: its lines go to the schedule's files (a CSV schedule's
// into the raw stream file). A model that holds "VX4" further on writes no lines.
inline bool WritesJobStream(const QString& model) {
    return model.startsWith(QLatin1String("VX4"), Qt::CaseSensitive);
}

// The schedule letters of the model's series.
inline QString ScheduleLetters(const QString& model) {
    return IsJobSeries(model) ? QStringLiteral("ABCDEFGHIJKX") : QStringLiteral("ABCDX");
}

}  // namespace series
