#pragma once

#include <QString>

#include "library/SlotTable.h"

#include "library/Links.h"

// The unload utility's reply wait, in seconds: a command line goes out and the reply
// buffer is watched until the pass marker has been seen passCount times and after it the
// end marker endCount times. Markers never overlap: each is looked for only after the
// whole of the previous hit, and end markers only after the last pass marker.
namespace modReply {

constexpr int kJobs = 1000;

extern links::Result LastResult;                    // of the last completed wait
extern QString LastReply;                           // reply of the last wait that passed; "" after a failure
extern tables::Table<QString, kJobs + 1> JobNames;  // entries 1 to 1000 of the last job list

// No wait done and no job list, as the program starts.
void Reset();

// Empties the reply buffer, sends the command and waits at most timeoutSeconds + 0.055 s
// (0 takes the current logger's ConnectionTimeout; a logger time-out below 1 is an
// assertion failure, as is an empty end marker or an end count of 0). The reply is the
// text from just after the last pass marker to just before the first end marker.
// Returns false at once, sending nothing, while a dial-up call is expected and the
// carrier is down.
bool SendTest(const QString& command, const QString& passMarker, int passCount, const QString& endMarker,
              int endCount, double timeoutSeconds);

// The date and time in days with fractions of a second.
double NowWithFraction();

// Pauses ms milliseconds while events keep flowing.
void Delay(double ms);

// "DIRJOBS": true when the logger listed at least one job; fills JobNames from entry 1.
bool GetJobList();

}  // namespace modReply
