/*
 * Builds the job list from the scenario and keeps the running job's name, which is cleared when
 * that job is removed.
 */
#include "tests/sim/JobStore.h"

#include <algorithm>
#include <climits>

namespace sim {

JobStore::JobStore(const Scenario& scenario) {
    // Without a count of its own, a job holds the records of its schedules.
    for (const QString& name : scenario.jobs) {
        // Capped at INT_MAX because Job::records is an int; a per-job count from the scenario
        // replaces it.
        const qint64 logged = std::min<qint64>(scenario.data.recordsOfJob(name), INT_MAX);
        jobs_.append({name, scenario.jobRecords.value(name, static_cast<int>(logged))});
    }
    // A current job the scenario does not list leaves none running.
    if (scenario.jobs.contains(scenario.currentJob)) running_ = scenario.currentJob;
}

QStringList JobStore::names() const {
    QStringList list;
    for (const Job& job : jobs_)
        list << job.name;
    return list;
}

JobStore::Job* JobStore::find(const QString& name) {
    for (Job& job : jobs_)
        if (job.name == name) return &job;
    return nullptr;
}

void JobStore::remove(const QString& name) {
    jobs_.removeIf([&](const Job& job) { return job.name == name; });
    if (running_ == name) running_.clear();
}

}  // namespace sim
