#pragma once

#include <QString>
#include <optional>

#include "library/SlotTable.h"

// The unload run's program-wide state that the run, the unload of one logger, the
// transfers and the receive path share. What tells whether data came starts fresh for
// every logger, so one logger's data never drives another logger's delivery.
namespace modRunState {

// Schedule indexes 0 to 11, and 12 for "any schedule".
constexpr int kNoDataEntries = 13;
using NoDataTable = tables::Table<bool, kNoDataEntries>;

extern bool NoDataFound;            // the current logger has delivered no data yet
extern NoDataTable ScheduleNoData;  // per schedule index of the current logger
extern bool JobListOk;              // the job list of the current logger may be used
extern bool AnyLoggerFailed;        // in this run a logger's data could not be written: the run is incomplete
extern bool AnyLoggerIncomplete;    // in this run a selected logger was not reached or not unloaded whole
extern bool AnyDeliveryFailed;      // in this run a logger's data was unloaded but not all delivered
extern bool RunRefused;             // the last run did not start: another kohaul unloads this install folder
extern bool RunStopped;             // the last run was stopped (the Stop button): it is incomplete
extern bool RunPending;  // the start-up is about to press Unload (RunKoHaulOnStartup, a command line)
extern bool AnyScheduleSelected;   // the current logger has a selected schedule
extern bool NoSchedulesSelected;   // no schedule is selected in any slot
extern bool NoLoggersConfigured;   // no slot holds a record
extern bool Receiving;             // a schedule transfer is under way: received lines are data
extern double DataPointsReceived;  // progress of an older-series transfer
extern double DataAmount;          // logged data of the current older-series logger
extern int CurrentSchedule;        // the schedule index of the transfer

// Per schedule index of the current logger: this unload's data file, or its HTML page, could
// not be written whole (a full disk). Neither is mailed or uploaded.
extern NoDataTable DataFileCut;
extern NoDataTable PageCut;

// Per logger slot: the job's record count of each schedule (job-based series), or the
// two data amounts and their sum in elements 0 to 2 (older series). Kept between unloads.
extern tables::PerSlot<tables::PerSchedule<double>> ScheduleRecords;

// Every variable back as the program starts.
void Reset();

// The state of one logger as it is before the logger is tried.
void StartLogger();

// The program's exit codes, so that a scheduler or script that started it can tell the
// outcome: every selected logger unloaded; a logger's data could not be written; a logger
// not reached or its unload incomplete; nothing set up to unload here (handed over to the
// control panel, or no control panel to hand over to); every logger unloaded, but database
// rows left waiting, an e-mail not sent or an FTP upload not done; another kohaul already
// unloading this install folder (nothing was changed); a command line handed over to the
// control panel, which could not do it; no logger has the key or description of the
// command line (nothing was unloaded).
constexpr int kExitUnloaded = 0;
constexpr int kExitWriteFailed = 1;
constexpr int kExitIncomplete = 2;
constexpr int kExitNothingSetUp = 3;
constexpr int kExitNoOptionsProgram = kExitNothingSetUp;
constexpr int kExitNotAllDelivered = 4;
constexpr int kExitAnotherUnloading = 5;
// A command line handed over to the control panel that it could not carry out.
constexpr int kExitHandOverFailed = 6;
constexpr int kExitNoSuchLogger = 7;

// The program's exit code after the last run: of what went wrong, the worst says: data not
// written, then a logger not reached or not unloaded whole, then data not delivered.
int ExitCode();

// What keeps a run from taking the install folder's lock.
struct UnloadLockHolder {
    QString lockFile;  // the lock file's path
    qint64 pid = 0;    // the process the lock names; 0 when it names none (one being made)
    QString computer;  // the other computer the lock names; empty for this one
    QString refusal;   // why the file is no lock ("a named pipe, not a lock file"); empty when one is held
};

// One unload at a time in an install folder: a run holds the folder's lock from its start
// to its end, and the lock of a kohaul of this computer that has ended is taken over.
// Empty when this process holds it now (or no lock can be made in the folder); else what
// holds it, or why the file at its name is no lock.
std::optional<UnloadLockHolder> LockUnload(const QString& installFolder);
void UnlockUnload();
// This process holds the install folder's lock (false where none can be made there).
bool HoldsUnloadLock();

// The series of a model: job-based when its name holds "VX4" (exact case), with the
// schedules A to K and X (indexes 0 to 11); otherwise A to D and X (0 to 4).
bool IsJobBased(const QString& model);
QString SeriesLetters(const QString& model);
int LastScheduleIndex(const QString& model);

}  // namespace modRunState
