#include "tests/sim/JobStore.h"

namespace sim {

JobStore::JobStore(const Scenario& scenario) {
    for (const QString& name : scenario.jobs)
        jobs_.append({name, scenario.jobRecords.value(name, 0)});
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
