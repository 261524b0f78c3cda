#pragma once

#include <QElapsedTimer>

// The programs' sense of time: one scale for every pause and time-out, a monotonic
// stopwatch for waits, the seconds-since-midnight clock, and the event pump that
// every wait runs so that receive events and clicks keep flowing.
namespace platform {

// KOHAUL_TIME_SCALE, read once (default 1). Tests set it small to run fixed pauses fast.
double TimeScale();
void SetTimeScale(double scale);
// The scale a KOHAUL_TIME_SCALE text gives: a number above 0 written with a point, read the
// same in every locale; any other text gives 1, with a warning.
double TimeScaleFromText(const char* text);

// A pause of ms milliseconds as it is really waited.
double ScaledPauseMs(double ms);
// A reply time-out as it is really waited: scaled, but never below the floor so a
// scaled wait still sees a round trip, also on a machine whose every core is busy (where
// one takes well over 50 ms). A time-out of 0 or less stays as it is.
double ScaledTimeoutMs(double ms);
constexpr double kTimeoutFloorMs = 250.0;

// Seconds since local midnight with fractions (the VB Timer).
double SecondsSinceMidnight();

// Elapsed time on a monotonic clock, unaffected by midnight or clock changes.
class Stopwatch {
public:
    Stopwatch() { timer_.start(); }
    void restart() { timer_.restart(); }
    double elapsedMs() const { return static_cast<double>(timer_.nsecsElapsed()) / 1e6; }

private:
    QElapsedTimer timer_;
};

// Runs the events that are waiting; when none are, sleeps until one arrives or
// maxWaitMs has passed, so that a polling loop never spins a core.
void PumpEvents(int maxWaitMs = 5);
// Pumps events for ms milliseconds of real time (no scaling).
void PumpForMs(double ms);

}  // namespace platform
