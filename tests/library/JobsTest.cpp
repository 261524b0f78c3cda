#include <gtest/gtest.h>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modJobs.h"
#include "library/modOptions.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modMaintenanceState.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace D = platform::Dialogs;

// ALPHA runs, BETA holds data, GAMMA neither.
sim::Scenario ThreeJobs() {
    auto s = sim::Scenario::forModel(QStringLiteral("VX422"));
    s.jobs = QStringList{QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")};
    s.jobRecords.insert(QStringLiteral("BETA"), 40);
    s.currentJob = QStringLiteral("ALPHA");
    return s;
}

class Jobs : public DialogueTest, public ::testing::WithParamInterface<Via> {
protected:
    // The job list and the refusal are read after fixed pauses alone: they get room
    // enough for a busy machine.
    void SetUp() override {
        DialogueTest::SetUp();
        platform::SetTimeScale(0.1);
    }
    void TearDown() override {
        platform::SetTimeScale(0.02);
        DialogueTest::TearDown();
    }

    // Opens the link with the logger in the state the identification leaves it in: its
    // last line asks for replies as text.
    std::unique_ptr<SimLogger> connect(const sim::Scenario& scenario) {
        auto sim = std::make_unique<SimLogger>(scenario, home);
        if (!sim->open(GetParam())) return nullptr;
        modCommand::SendCommand(QStringLiteral("/h/R/U/N\r\n"));
        if (!testenv::PumpUntil([&] { return sim->logger.commandsReceived().contains("/h/R/U/N"); }))
            return nullptr;
        identified = sim->logger.commandsReceived().size();
        return sim;
    }
    // The lines the logger got after that.
    QList<QByteArray> sentSince(const SimLogger& sim) const {
        return const_cast<SimLogger&>(sim).logger.commandsReceived().mid(identified);
    }
    qsizetype identified = 0;
};

TEST_P(Jobs, TheListHasOneEntryPerLineOfTheAnswer) {
    auto sim = connect(ThreeJobs());
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_FALSE(modJobs::NoJobListReply);
    EXPECT_EQ(
        (QStringList{modJobs::JobNames[1], modJobs::JobNames[2], modJobs::JobNames[3], modJobs::JobNames[4]}),
        (QStringList{QStringLiteral("*ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA"), QString()}));
    EXPECT_EQ(sentSince(*sim), (QList<QByteArray>{"/r/e/m/z", "DIRJOBS"}));

    // An echoing logger puts the command line first: the entry that stands for all jobs.
    auto echoing = ThreeJobs();
    echoing.echo = true;
    sim.reset();  // one link at a time: the old one is closed first
    sim = connect(echoing);
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_EQ(modJobs::JobNames[1], QStringLiteral("DIRJOBS"));
    EXPECT_EQ(modJobs::JobNames[2], QStringLiteral("*ALPHA"));

    // A logger without jobs answers nothing: the last list stays.
    auto empty = ThreeJobs();
    empty.jobs.clear();
    sim.reset();
    sim = connect(empty);
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_TRUE(modJobs::NoJobListReply);
    EXPECT_EQ(modJobs::JobNames[1], QStringLiteral("DIRJOBS"));
}

TEST_P(Jobs, DeletionAsksBeforeDataGoesAndReportsOnlyWhatTheLoggerConfirmed) {
    const QString yes = QStringLiteral("yes"), no = QStringLiteral("no");
    struct Case {
        QString job;
        QString answer;  // to the data question; "" when none is expected
        bool showMessages;
        bool dataDeleteFails;
        QList<QByteArray> sent;
        QStringList boxes;  // after the question
        QStringList left;
    };
    const QString label = QStringLiteral("VX422 on Com 4");
    const Case cases[] = {
        {QStringLiteral("GAMMA"),
         {},
         true,
         false,
         {"CURJOB", "/M/E", "DELJOB\"GAMMA\""},
         {QStringLiteral("information|The Job GAMMA has been successfully deleted.     ")},
         {QStringLiteral("ALPHA"), QStringLiteral("BETA")}},
        // The running job is halted first.
        {QStringLiteral("ALPHA"),
         {},
         true,
         false,
         {"CURJOB", "/M/E", "H", "DELJOB\"ALPHA\""},
         {QStringLiteral("information|The Job ALPHA has been successfully deleted.     ")},
         {QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
        {QStringLiteral("BETA"),
         yes,
         true,
         false,
         {"CURJOB", "/M/E", "DELJOB\"BETA\"", "DELDATA\"BETA\"", "DELJOB\"BETA\""},
         {QStringLiteral("information|The Job BETA and all it's Data have been successfully deleted.     ")},
         {QStringLiteral("ALPHA"), QStringLiteral("GAMMA")}},
        {QStringLiteral("BETA"),
         no,
         true,
         false,
         {"CURJOB", "/M/E", "DELJOB\"BETA\""},
         {QStringLiteral("information|No Jobs or Data Deleted.     ")},
         {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
        // Messages off: the question is taken as Yes.
        {QStringLiteral("BETA"),
         {},
         false,
         false,
         {"CURJOB", "/M/E", "DELJOB\"BETA\"", "DELDATA\"BETA\"", "DELJOB\"BETA\""},
         {QStringLiteral("information|The Job BETA and all it's Data have been successfully deleted.     ")},
         {QStringLiteral("ALPHA"), QStringLiteral("GAMMA")}},
        {modJobs::kAllJobs,
         yes,
         true,
         false,
         {"CURJOB", "/M/E", "H", "DELJOB*", "DELALARMS*", "DELDATA*", "DELJOB*"},
         {QStringLiteral(
             "information|The Job DIRJOBS and all it's Data have been successfully deleted.     ")},
         {}},
        // The logger keeps the data: the refusal line, which also says "deleted", is not
        // taken for the confirmation.
        {QStringLiteral("BETA"),
         yes,
         true,
         true,
         {"CURJOB", "/M/E", "DELJOB\"BETA\"", "DELDATA\"BETA\""},
         {QStringLiteral("critical|There was an error deleting the Data for Job BETA")},
         {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
        // The logger refuses without data: no confirmation, no success.
        {QStringLiteral("DELTA"),
         {},
         true,
         false,
         {"CURJOB", "/M/E", "DELJOB\"DELTA\""},
         {QStringLiteral("critical|There was an error deleting the Job DELTA")},
         {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
        // A name that would change the command line is not sent at all.
        {QStringLiteral("BE\"TA"),
         {},
         true,
         false,
         {},
         {QStringLiteral("critical|There was an error deleting the Job BE\"TA")},
         {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job.toStdString() + " " + c.answer.toStdString());
        auto scenario = ThreeJobs();
        scenario.dataDeleteFails = c.dataDeleteFails;
        auto sim = connect(scenario);
        ASSERT_TRUE(sim);
        modOptions::ShowMessages = c.showMessages;
        modJobs::VeloMinerLabel = label;
        modMaintenanceState::JobToDelete = c.job;
        responder.clear();
        if (!c.answer.isEmpty()) responder.queueButton(c.answer == yes ? D::vbYes : D::vbNo);

        modJobs::DeleteJobs();

        testenv::PumpUntil([&] { return !sim->logger.hasPendingOutput(); });
        EXPECT_EQ(sentSince(*sim), c.sent)
            << "reply buffer: " << frmTaskbar::instance().txtCharacterWindow.Text().toStdString();
        QStringList shown = boxes();
        if (!c.answer.isEmpty()) {
            ASSERT_FALSE(shown.isEmpty());
            const QString question = shown.takeFirst();
            EXPECT_TRUE(question.startsWith(QStringLiteral("exclamation|WARNING : ")))
                << question.toStdString();
            if (c.job == modJobs::kAllJobs)
                EXPECT_TRUE(
                    question.contains(QStringLiteral("Jobs in the ") + label + QStringLiteral(". If")));
            else
                EXPECT_TRUE(
                    question.contains(QStringLiteral("The Job ") + c.job + QStringLiteral(" has Data")));
            EXPECT_TRUE(question.contains(QStringLiteral("memory card.\r\rClick Yes")));
        }
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(sim->logger.jobStore().names(), c.left);
        EXPECT_EQ(modReply::DefaultReplyTimeout, c.sent.isEmpty() ? 5000 : 2000);
        modReply::DefaultReplyTimeout = 5000;
    }
}

INSTANTIATE_TEST_SUITE_P(Link, Jobs, ::testing::Values(Via::Pty, Via::Tcp));

}  // namespace
