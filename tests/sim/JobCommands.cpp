// Listing and deleting jobs as the control panel does it: the current job, the job list
// one name per line, the deletion of a job (refused while it runs or holds data), of its
// data, and of all jobs at once.
//
// The "/H" switch selects replies as records ("J,", "C,"), "/h" replies as text; the
// unload utility reads the records, the control panel the text.

#include "tests/sim/CommandTable.h"
#include "tests/sim/JobStore.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

QByteArray Latin1(const QString& s) {
    return s.toLatin1();
}

// The name of DELJOB"NAME" and DELDATA"NAME", without its quotes.
QString QuotedName(const CommandLine& cmd) {
    if (cmd.args.isEmpty()) return {};
    QByteArray arg = cmd.args.first();
    if (arg.startsWith('"')) arg.remove(0, 1);
    if (arg.endsWith('"')) arg.chop(1);
    return QString::fromLatin1(arg);
}

// Record form: "C,1;"NAME";" while a job runs, "C,0;;" otherwise. Text form: "*" and the
// running job's name.
void CurrentJob(LoggerSim& logger, const CommandLine&) {
    if (!logger.scenario().jobBased()) return;
    const QByteArray running = Latin1(logger.jobStore().running());
    if (logger.recordReplies())
        logger.reply(running.isEmpty() ? QByteArray("C,0;;\r\n") : "C,1;\"" + running + "\";\r\n");
    else
        logger.reply("*" + running + "\r\n");
}

// Text form: one job per line, the running one marked with "*"; nothing for no jobs.
CommandHandler JobList(CommandHandler recordForm) {
    return [recordForm](LoggerSim& logger, const CommandLine& cmd) {
        if (logger.recordReplies()) {
            if (recordForm) recordForm(logger, cmd);
            return;
        }
        if (!logger.scenario().jobBased()) return;
        QByteArray text;
        for (const JobStore::Job& job : logger.jobStore().jobs())
            text += (job.name == logger.jobStore().running() ? "*" : " ") + Latin1(job.name) + "\r\n";
        logger.reply(text);
    };
}

// Why the job may not go, or empty when it may.
QByteArray Refusal(const JobStore& store, const JobStore::Job& job) {
    const QByteArray name = Latin1(job.name);
    if (store.running() == job.name) return "Job " + name + " is running - not deleted\r\n";
    if (job.records > 0) return "Job " + name + " not deleted - it has data\r\n";
    return {};
}

void DeleteJob(LoggerSim& logger, const CommandLine& cmd) {
    JobStore& store = logger.jobStore();
    const QString name = QuotedName(cmd);
    const JobStore::Job* job = store.find(name);
    if (!job) {
        logger.reply("Job " + Latin1(name) + " not found\r\n");
        return;
    }
    const QByteArray refusal = Refusal(store, *job);
    if (!refusal.isEmpty()) {
        logger.reply(refusal);
        return;
    }
    store.remove(name);
    logger.reply("Job " + Latin1(name) + " deleted - done\r\n");
}

// Every job that may go goes; "done" only when none is left.
void DeleteAllJobs(LoggerSim& logger, const CommandLine&) {
    JobStore& store = logger.jobStore();
    QByteArray text;
    for (const JobStore::Job& job : QList<JobStore::Job>(store.jobs())) {
        const QByteArray refusal = Refusal(store, job);
        if (refusal.isEmpty()) {
            text += "Job " + Latin1(job.name) + " deleted\r\n";
            store.remove(job.name);
        } else {
            text += refusal;
        }
    }
    if (store.jobs().isEmpty()) text += "All jobs deleted - done\r\n";
    logger.reply(text);
}

void DeleteData(LoggerSim& logger, const CommandLine& cmd) {
    const QString name = QuotedName(cmd);
    JobStore::Job* job = logger.jobStore().find(name);
    if (!job) {
        logger.reply("Job " + Latin1(name) + " not found\r\n");
    } else if (logger.scenario().dataDeleteFails) {
        logger.reply("Data of job " + Latin1(name) + " kept - card error\r\n");
    } else {
        job->records = 0;
        logger.reply("Data of job " + Latin1(name) + " deleted\r\n");
    }
}

void DeleteAllData(LoggerSim& logger, const CommandLine&) {
    if (logger.scenario().dataDeleteFails) {
        logger.reply("Data kept - card error\r\n");
        return;
    }
    for (const JobStore::Job& job : logger.jobStore().jobs())
        logger.jobStore().find(job.name)->records = 0;
    logger.reply("All data deleted\r\n");
}

void DeleteAllAlarms(LoggerSim& logger, const CommandLine&) {
    logger.reply("All alarms deleted\r\n");
}

void Halt(LoggerSim& logger, const CommandLine&) {
    logger.jobStore().halt();
}

void Nothing(LoggerSim&, const CommandLine&) {}

}  // namespace

void RegisterJobCommands(CommandTable& table) {
    // The record form of the list is the log-on's; this adds the text form around it.
    const CommandTable::Entry* records = table.find(CommandLine::parse("DIRJOBS"));
    table.addWord("DIRJOBS", Access::Unlocked, JobList(records ? records->handler : CommandHandler()));
    table.addWord("CURJOB", Access::Unlocked, CurrentJob);
    table.addWord("H", Access::Unlocked, Halt);
    table.addWord("DELJOB", Access::Unlocked, DeleteJob);
    table.addWord("DELJOB*", Access::Unlocked, DeleteAllJobs);
    table.addWord("DELDATA", Access::Unlocked, DeleteData);
    table.addWord("DELDATA*", Access::Unlocked, DeleteAllData);
    table.addWord("DELALARMS*", Access::Unlocked, DeleteAllAlarms);
    // Mode lines before listing and deleting; not answered.
    table.addLine("/r/e/m/z", Access::Unlocked, Nothing);
    table.addLine("/M/E", Access::Unlocked, Nothing);
}

}  // namespace sim
