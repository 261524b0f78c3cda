#pragma once

#include <QString>

#include "library/SlotTable.h"

// The jobs of a job-based logger: the list of their names for the job chooser, and the
// deletion of one job or of all of them with their data.
namespace modJobs {

constexpr int kMaxJobs = 1000;
extern tables::Table<QString, kMaxJobs + 1> JobNames;  // entries 1 on; the list ends at the first empty one
extern bool NoJobListReply;                            // the last job list came back (nearly) empty
// The label of the logger being handled in messages (its model and port, or its
// address); set when its settings window opens and when a connection is made.
extern QString VeloMinerLabel;

// The job chooser's entry that stands for all jobs.
inline const QString kAllJobs = QStringLiteral("DIRJOBS");

// Asks the logger on the open link for its jobs: one entry per line of its answer.
void GetJobList();
// Deletes modMaintenanceState::JobToDelete (or all jobs) on the open link; asks before
// data goes too, and shows the outcome.
void DeleteJobs();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modJobs
