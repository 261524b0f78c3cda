/*
 * Holds the run state that many parts of the unload share, and the lock that allows one unload per
 * install folder. Reset returns everything to start-up values and drops any lock held. StartLogger
 * resets the per-logger data flags before each logger, while the Any* and Run* flags build up over
 * a run and feed ExitCode. The lock object stays in a file-local owner until UnlockUnload or Reset
 * releases it.
 */
#include "unload/support/modRunState.h"

#include <memory>

#include "library/Series.h"
#include "platform/ProgramLock.h"
#include "unload/support/modScheduleFiles.h"

namespace modRunState {

bool NoDataFound = true;
NoDataTable ScheduleNoData;
NoDataTable DataFileCut;
NoDataTable PageCut;
bool JobListOk = false;
bool AnyLoggerFailed = false;
bool AnyLoggerIncomplete = false;
bool AnyDeliveryFailed = false;
bool RunRefused = false;
bool RunStopped = false;
bool RunPending = false;
bool AnyScheduleSelected = false;
bool NoSchedulesSelected = false;
bool NoLoggersConfigured = false;
bool Receiving = false;
double DataPointsReceived = 0;
double DataAmount = 0;
int CurrentSchedule = 0;
tables::PerSlot<tables::PerSchedule<double>> ScheduleRecords;

namespace {
std::unique_ptr<platform::ProgramLock> gUnloadLock;  // held while a run of this process unloads
}  // namespace

void Reset() {
    NoDataFound = true;
    ScheduleNoData.fill(false);
    DataFileCut.fill(false);
    PageCut.fill(false);
    JobListOk = false;
    AnyLoggerFailed = false;
    AnyLoggerIncomplete = false;
    AnyDeliveryFailed = false;
    RunRefused = false;
    RunStopped = false;
    RunPending = false;
    AnyScheduleSelected = false;
    NoSchedulesSelected = false;
    NoLoggersConfigured = false;
    Receiving = false;
    DataPointsReceived = 0;
    DataAmount = 0;
    CurrentSchedule = 0;
    ScheduleRecords.fill(tables::PerSchedule<double>{});
    // Destroying the lock object gives up the install folder's lock.
    gUnloadLock.reset();
}

void StartLogger() {
    NoDataFound = true;
    // Every schedule index starts the logger marked as having no data.
    ScheduleNoData.fill(true);
    DataFileCut.fill(false);
    PageCut.fill(false);
    // A job list that did not come from one logger says nothing of the next one's.
    JobListOk = true;
    DataAmount = 0;
    DataPointsReceived = 0;
    // A header of an earlier logger must never name the columns of this one's database.
    modScheduleFiles::ScheduleCsvHeaders.fill(QString());
    // What an earlier logger's work files were says nothing of this one's.
    modScheduleFiles::MdbWorkFileStood.fill(QString());
}

// The checks go in order of severity: a failed write together with a stopped run gives 1, not 2.
int ExitCode() {
    if (RunRefused) return kExitAnotherUnloading;
    if (AnyLoggerFailed) return kExitWriteFailed;
    if (AnyLoggerIncomplete || RunStopped) return kExitIncomplete;
    if (AnyDeliveryFailed) return kExitNotAllDelivered;
    return kExitUnloaded;
}

std::optional<UnloadLockHolder> LockUnload(const QString& installFolder) {
    // If this process already holds the lock, or no folder is given, the result is empty, the same
    // as a lock just taken.
    if (gUnloadLock || installFolder.isEmpty()) return std::nullopt;
    // The folder is joined to the file name directly: "C:/kohaul/" gives "C:/kohaul/kohaul.lock".
    auto lock = std::make_unique<platform::ProgramLock>(installFolder + QStringLiteral("kohaul.lock"));
    const platform::ProgramLock::Outcome outcome = lock->tryLock();
    // Only a lock held by someone else produces a holder; any other outcome returns empty.
    if (outcome == platform::ProgramLock::Outcome::HeldElsewhere)
        return UnloadLockHolder{lock->path(), lock->holderProcessId(), lock->holderComputer(),
                                lock->refusal()};
    // A lock that was not taken is destroyed when the function returns.
    if (outcome == platform::ProgramLock::Outcome::Taken) gUnloadLock = std::move(lock);
    return std::nullopt;
}

void UnlockUnload() {
    gUnloadLock.reset();
}

bool HoldsUnloadLock() {
    // The lock must exist and still report itself locked.
    return gUnloadLock && gUnloadLock->isLocked();
}

bool IsJobBased(const QString& model) {
    return series::IsJobSeries(model);
}

QString SeriesLetters(const QString& model) {
    return series::ScheduleLetters(model);
}

int LastScheduleIndex(const QString& model) {
    // Letters "ABCDX" give 4; no letters gives -1.
    return static_cast<int>(SeriesLetters(model).size()) - 1;
}

}  // namespace modRunState
