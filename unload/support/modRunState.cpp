#include "unload/support/modRunState.h"

#include "library/Series.h"
#include "unload/support/modScheduleFiles.h"

namespace modRunState {

bool NoDataFound = true;
NoDataTable ScheduleNoData;
bool JobListOk = false;
bool AnyLoggerFailed = false;
bool AnyLoggerIncomplete = false;
bool AnyScheduleSelected = false;
bool NoSchedulesSelected = false;
bool NoLoggersConfigured = false;
bool Receiving = false;
double DataPointsReceived = 0;
double DataAmount = 0;
int CurrentSchedule = 0;
tables::PerSlot<tables::PerSchedule<double>> ScheduleRecords;

void Reset() {
    NoDataFound = true;
    ScheduleNoData.fill(false);
    JobListOk = false;
    AnyLoggerFailed = false;
    AnyLoggerIncomplete = false;
    AnyScheduleSelected = false;
    NoSchedulesSelected = false;
    NoLoggersConfigured = false;
    Receiving = false;
    DataPointsReceived = 0;
    DataAmount = 0;
    CurrentSchedule = 0;
    ScheduleRecords.fill(tables::PerSchedule<double>{});
}

void StartLogger() {
    NoDataFound = true;
    ScheduleNoData.fill(true);
    // A job list that did not come from one logger says nothing of the next one's.
    JobListOk = true;
    DataAmount = 0;
    DataPointsReceived = 0;
    // A header of an earlier logger must never name the columns of this one's database.
    modScheduleFiles::ScheduleCsvHeaders.fill(QString());
}

int ExitCode() {
    if (AnyLoggerFailed) return kExitWriteFailed;
    if (AnyLoggerIncomplete) return kExitIncomplete;
    return kExitUnloaded;
}

bool IsJobBased(const QString& model) {
    return series::IsJobSeries(model);
}

QString SeriesLetters(const QString& model) {
    return series::ScheduleLetters(model);
}

int LastScheduleIndex(const QString& model) {
    return static_cast<int>(SeriesLetters(model).size()) - 1;
}

}  // namespace modRunState
