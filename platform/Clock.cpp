#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {
double ReadScaleFromEnvironment() {
    const char* text = std::getenv("KOHAUL_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !(value > 0.0)) return 1.0;
    return value;
}
double& Scale() {
    static double scale = ReadScaleFromEnvironment();
    return scale;
}
}  // namespace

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
    return std::max(ms * Scale(), std::min(ms, kTimeoutFloorMs));
}

double SecondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void PumpEvents(int maxWaitMs) {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    auto* dispatcher = QAbstractEventDispatcher::instance();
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
        PumpEvents(std::clamp(static_cast<int>(left + 0.999), 1, 20));
    }
}

}  // namespace platform
