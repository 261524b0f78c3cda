/*
 * Scales pauses and reply time-outs by one shared factor, tells the time of day, and runs the
 * event loop during waits. SetTimeScale replaces the factor that both scaling functions read, and
 * PumpForMs drives PumpEvents in short slices until its real time has passed.
 */
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {
double& Scale() {
    // The variable is read on the first call only, and SetTimeScale overwrites this same value.
    static double scale = TimeScaleFromText(std::getenv("KOHAUL_TIME_SCALE"));
    return scale;
}
}  // namespace

double TimeScaleFromText(const char* text) {
    if (!text || !*text) return 1.0;
    // from_chars reads the point whatever the locale the program runs in says.
    const char* end = text + std::strlen(text);
    double value = 0.0;
    const auto [stop, error] = std::from_chars(text, end, value);
    // Trailing text, infinity, NaN, zero and negatives all fall back to 1: for "0.05s", parsing
    // stops before the end of the text.
    if (error != std::errc() || stop != end || !std::isfinite(value) || !(value > 0.0)) {
        qWarning(
            "KOHAUL_TIME_SCALE=%s is not a number above 0 written with a point (such as 0.05): "
            "pauses and time-outs run at their full length",
            text);
        return 1.0;
    }
    return value;
}

double TimeScale() {
    return Scale();
}
void SetTimeScale(double scale) {
    Scale() = scale > 0.0 ? scale : 1.0;
}

double ScaledPauseMs(double ms) {
    return ms <= 0.0 ? 0.0 : ms * Scale();
}

double ScaledTimeoutMs(double ms) {
    if (ms <= 0.0) return ms;
    // At scale 0.05, a 1000 ms time-out gives max(50, 250) = 250, and a 100 ms one gives max(5,
    // 100) = 100.
    return std::max(ms * Scale(), std::min(ms, kTimeoutFloorMs));
}

double SecondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void PumpEvents(int maxWaitMs) {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    // With zero or less, or with no dispatcher, pending events run once without sleeping.
    if (maxWaitMs <= 0 || !dispatcher) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The timer bounds the sleep: processEvents with WaitForMoreEvents returns as soon
    // as any event (data on a socket, a click, this timer) has been handled.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxWaitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void PumpForMs(double ms) {
    Stopwatch watch;
    PumpEvents(0);
    while (watch.elapsedMs() < ms) {
        const double left = ms - watch.elapsedMs();
        // The time left is rounded up (12.3 ms gives 13) and each sleep is capped at 20 ms, so the
        // stopwatch is checked often.
        PumpEvents(std::clamp(static_cast<int>(left + 0.999), 1, 20));
    }
}

}  // namespace platform
