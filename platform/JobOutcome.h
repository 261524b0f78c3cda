#pragma once

#include <QString>
#include <optional>

#include "platform/ProgramLauncher.h"

// A job handed to another program, and how it ended. The starter gives the program one end
// of a connected socket pair (its descriptor in KOHAUL_OUTCOME_FD) and waits: the program
// either ends, and its exit code is the outcome, or tells the outcome there and stays open
// (with a terminal it opened for the job).
namespace platform {

struct JobOutcome {
    bool started = false;
    int code = 0;   // the exit code or the code told; kJobKilled when the program was killed
    QString error;  // why it could not be started
};
constexpr int kJobKilled = -1;

// Starts the program (as StartProgram does: held as HoldProgram looks at it, its own
// working folder, argument list, no shell) and waits, keeping events flowing, until it has told or ended.
// Where launches are recorded instead (tests), the launch is recorded and counts as done (code 0).
JobOutcome RunForOutcome(const Launch& launch);

// In the program started so: takes its end out of the environment, so that the programs
// it starts in turn neither see nor inherit it. Call once, first thing.
void TakeOutcomeChannel();
// Tells the starter the outcome and closes its end; only the first call tells. A program
// that was not started for an outcome does nothing.
void TellOutcome(int code);

}  // namespace platform
