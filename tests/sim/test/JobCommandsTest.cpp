/*
 * Exercises job handling on a job-based simulated logger. It covers the scenario keys for jobs,
 * record counts and the running job, and how a command line splits a quoted name from its word. It
 * also checks the switches that choose record or text answers, and the rules for deleting jobs and
 * their data. Most tests start from ThreeJobs, whose running job and record counts decide which
 * deletions are refused.
 */
#include <gtest/gtest.h>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::Ask;
using simtest::DirectLink;

// Only BETA gets a record count (40), and ALPHA is running, so GAMMA is the only job deletable
// without first halting or clearing data.
sim::Scenario ThreeJobs() {
    auto s = sim::Scenario::forModel("VX422");
    s.jobs = QStringList{"ALPHA", "BETA", "GAMMA"};
    s.jobRecords.insert("BETA", 40);
    s.currentJob = "ALPHA";
    return s;
}

TEST(JobCommands, ScenarioKeysGiveRecordsAndTheRunningJob) {
    QString error;
    const auto s = sim::Scenario::parse(QStringLiteral("jobs = ALPHA, BETA\n"
                                                       "job_records = BETA:12, ALPHA:0\n"
                                                       "current_job = BETA\n"
                                                       "data_delete_fails = on\n"),
                                        &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->jobRecords.value("BETA"), 12);
    EXPECT_EQ(s->currentJob, "BETA");
    EXPECT_TRUE(s->dataDeleteFails);
    // Each line is malformed differently: a name with no count, a count with no name, and a count
    // that is not a number.
    for (const char* bad : {"job_records = BETA", "job_records = :3", "job_records = A:x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(sim::Scenario::parse(QLatin1String(bad), &error));
        EXPECT_TRUE(error.contains("job:records")) << error.toStdString();
    }
}

TEST(JobCommands, QuotedNameFollowsItsWordAndKeepsItsCase) {
    const auto cmd = sim::CommandLine::parse("DELJOB\"Alpha\"");
    EXPECT_EQ(cmd.word, "DELJOB");
    // The quotes stay in the argument and the name keeps its mixed case; with no quote, "DELJOB*"
    // stays one word.
    EXPECT_EQ(cmd.args, QList<QByteArray>{"\"Alpha\""});
    EXPECT_EQ(sim::CommandLine::parse("DELJOB*").word, "DELJOB*");
}

TEST(JobCommands, SwitchesChooseRecordsOrTextForTheListAndTheCurrentJob) {
    sim::LoggerSim logger(ThreeJobs());
    DirectLink link(logger);
    // A fresh logger answers in records, as the unload utility reads them.
    EXPECT_EQ(Ask(logger, link, "CURJOB"), "C,1;\"ALPHA\";\r\n");
    EXPECT_TRUE(Ask(logger, link, "DIRJOBS").startsWith("J,3;\"ALPHA\""));
    // After "/h" (the identification ends with "/h/R/U/N"): text, one job per line.
    Ask(logger, link, "/h/R/U/N");
    EXPECT_EQ(Ask(logger, link, "CURJOB"), "*ALPHA\r\n");
    EXPECT_EQ(Ask(logger, link, "DIRJOBS"), "*ALPHA\r\n BETA\r\n GAMMA\r\n");
    // "H" halts the running job, so the text answer names none; after "/H" the same empty state
    // comes back as a record.
    Ask(logger, link, "H");
    EXPECT_EQ(Ask(logger, link, "CURJOB"), "*\r\n");
    Ask(logger, link, "/H STATUS1");
    EXPECT_EQ(Ask(logger, link, "CURJOB"), "C,0;;\r\n");
}

TEST(JobCommands, AJobGoesOnlyWhenItIsHaltedAndHoldsNoData) {
    struct Step {
        QByteArray line;
        QByteArray answer;
    };
    const Step steps[] = {
        {"DELJOB\"ALPHA\"", "Job ALPHA is running - not deleted\r\n"},
        {"DELJOB\"BETA\"", "Job BETA not deleted - it has data\r\n"},
        {"DELJOB\"DELTA\"", "Job DELTA not found\r\n"},
        {"H", ""},
        {"DELJOB\"ALPHA\"", "Job ALPHA deleted - done\r\n"},
        {"DELDATA\"BETA\"", "Data of job BETA deleted\r\n"},
        {"DELJOB\"BETA\"", "Job BETA deleted - done\r\n"},
    };
    sim::LoggerSim logger(ThreeJobs());
    DirectLink link(logger);
    // Order matters: ALPHA is refused until "H" halts it, BETA until DELDATA clears its 40
    // records, and DELTA is never in the store, leaving only GAMMA.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line.toStdString());
        EXPECT_EQ(Ask(logger, link, step.line), step.answer);
    }
    EXPECT_EQ(logger.jobStore().names(), QStringList{"GAMMA"});
}

TEST(JobCommands, AllJobsAreDoneOnlyWhenNoneIsLeft) {
    sim::LoggerSim logger(ThreeJobs());
    DirectLink link(logger);
    Ask(logger, link, "H");
    // The first sweep removes ALPHA and GAMMA but keeps BETA for its data; only after DELDATA*
    // does the second sweep take BETA and report all jobs gone.
    const QByteArray first = Ask(logger, link, "DELJOB*");
    EXPECT_EQ(first, "Job ALPHA deleted\r\nJob BETA not deleted - it has data\r\nJob GAMMA deleted\r\n");
    EXPECT_EQ(Ask(logger, link, "DELALARMS*"), "All alarms deleted\r\n");
    EXPECT_EQ(Ask(logger, link, "DELDATA*"), "All data deleted\r\n");
    EXPECT_EQ(Ask(logger, link, "DELJOB*"), "Job BETA deleted\r\nAll jobs deleted - done\r\n");
    EXPECT_TRUE(logger.jobStore().jobs().isEmpty());
}

TEST(JobCommands, ALoggerThatKeepsItsDataSaysNotDeleted) {
    auto s = ThreeJobs();
    s.dataDeleteFails = true;
    sim::LoggerSim logger(s);
    DirectLink link(logger);
    // The refusal must be a non-empty answer both for one job and for the wildcard, and BETA keeps
    // all 40 records.
    for (const char* line : {"DELDATA\"BETA\"", "DELDATA*"}) {
        const QByteArray answer = Ask(logger, link, line);
        EXPECT_FALSE(answer.contains("deleted")) << answer.toStdString();
        EXPECT_FALSE(answer.isEmpty());
    }
    EXPECT_EQ(logger.jobStore().find("BETA")->records, 40);
}

}  // namespace
