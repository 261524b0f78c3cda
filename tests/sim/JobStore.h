#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "tests/sim/Scenario.h"

// The jobs a job-based logger holds while it runs: made from the scenario, changed by
// the deletion commands. A job runs until it is halted; a running job or one that holds
// data is not deleted.
namespace sim {

class JobStore {
public:
    struct Job {
        QString name;
        int records = 0;  // data logged by the job; more than 0 = the job holds data
    };

    explicit JobStore(const Scenario& scenario);

    const QList<Job>& jobs() const { return jobs_; }
    QStringList names() const;
    // The job of that name (exact case), or nullptr.
    Job* find(const QString& name);
    // The running job; empty when none runs.
    QString running() const { return running_; }
    void halt() { running_.clear(); }
    // Starts the job of that name (one the logger holds): the one that ran stops.
    bool start(const QString& name) {
        if (!find(name)) return false;
        running_ = name;
        return true;
    }
    void remove(const QString& name);

private:
    QList<Job> jobs_;
    QString running_;
};

}  // namespace sim
