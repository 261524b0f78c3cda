#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modIdentify.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "platform/Clock.h"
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

QString OneJobQuestion(const QString& job) {
    return QStringLiteral("WARNING : The Job ") + job +
           QStringLiteral(
               " has Data associated with it. If you delete this Job all Data for the Job will also be "
               "deleted. If you want to keep the Data, click No and either unload it or copy it to a memory "
               "card.\r\rClick Yes to delete the Job and all Data for the Job, or click No to Exit.");
}

QString AllJobsQuestion(const QString& label) {
    return QStringLiteral("WARNING : There is Data associated with some or all of the Jobs in the ") + label +
           QStringLiteral(
               ". If you click Yes, all data and all jobs will be permanently deleted. This action cannot be "
               "reversed. If you want to keep the Data, click No and either unload it or copy it to a memory "
               "card.\r\rClick Yes to delete all Jobs and all Data for all Jobs, or click No to Exit.");
}

// The job dialogues against the simulator. The job list and the refusal are read after
// fixed pauses alone: they get room enough for a busy machine.
class JobDialogue : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        scaleFound_ = platform::TimeScale();
        platform::SetTimeScale(std::max(scaleFound_, 0.1));
        recordEveryStatus();
    }
    void TearDown() override {
        platform::SetTimeScale(scaleFound_);
        DialogueTest::TearDown();
    }

    // Opens the link with the logger in the state the identification leaves it in: its
    // last line asks for replies as text.
    std::unique_ptr<SimLogger> connect(const sim::Scenario& scenario, Via via) {
        auto sim = std::make_unique<SimLogger>(scenario, home);
        if (!sim->open(via)) return nullptr;
        modCommand::SendCommand(QStringLiteral("/h/R/U/N\r\n"));
        if (!testenv::PumpUntil([&] { return sim->logger.commandsReceived().contains("/h/R/U/N"); }))
            return nullptr;
        // An echoing logger's echo of that line has come in before any dialogue starts.
        if (scenario.echo && !testenv::PumpUntil([&] {
                return frmTaskbar::instance().txtCharacterWindow.Text().contains(
                    QStringLiteral("/h/R/U/N\r"));
            }))
            return nullptr;
        identified_ = sim->logger.commandsReceived().size();
        return sim;
    }
    // The lines the logger got after that.
    QList<QByteArray> sentSince(SimLogger& sim) const {
        return sim.logger.commandsReceived().mid(identified_);
    }
    // The boxes shown so far as "buttons|icon|text"; each must carry the dialogue's title.
    QStringList jobBoxes() const {
        QStringList list;
        for (const D::Box& box : responder.boxes()) {
            EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul")) << box.text.toStdString();
            list << box.buttonNames() + QLatin1Char('|') + box.iconName() + QLatin1Char('|') + box.text;
        }
        return list;
    }

private:
    double scaleFound_ = 1;
    qsizetype identified_ = 0;
};

class Jobs : public JobDialogue, public ::testing::WithParamInterface<Via> {
protected:
    std::unique_ptr<SimLogger> connect(const sim::Scenario& scenario) {
        return JobDialogue::connect(scenario, GetParam());
    }
};

TEST_P(Jobs, TheListHasOneEntryPerLineOfTheAnswer) {
    const auto firstFour = [] {
        return QStringList{modJobs::JobNames[1], modJobs::JobNames[2], modJobs::JobNames[3],
                           modJobs::JobNames[4]};
    };
    auto sim = connect(ThreeJobs());
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_FALSE(modJobs::NoJobListReply);
    EXPECT_EQ(firstFour(), (QStringList{QStringLiteral("*ALPHA"), QStringLiteral("BETA"),
                                        QStringLiteral("GAMMA"), QString()}));
    EXPECT_EQ(sentSince(*sim), (QList<QByteArray>{"/r/e/m/z", "DIRJOBS"}));

    // An echoing logger puts the command line first: the entry that stands for all jobs.
    auto echoing = ThreeJobs();
    echoing.echo = true;
    sim.reset();  // one link at a time: the old one is closed first
    sim = connect(echoing);
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_EQ(firstFour(), (QStringList{QStringLiteral("DIRJOBS"), QStringLiteral("*ALPHA"),
                                        QStringLiteral("BETA"), QStringLiteral("GAMMA")}));

    // A logger without jobs answers nothing: the last list stays.
    auto empty = ThreeJobs();
    empty.jobs.clear();
    sim.reset();
    sim = connect(empty);
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_TRUE(modJobs::NoJobListReply);
    EXPECT_EQ(modJobs::JobNames[1], QStringLiteral("DIRJOBS"));

    // A nameless job lists as a line of blanks: the list ends there, and nothing of the
    // last list is left behind it.
    auto gap = ThreeJobs();
    gap.jobs = QStringList{QStringLiteral("ALPHA"), QString(), QStringLiteral("GAMMA")};
    sim.reset();
    sim = connect(gap);
    ASSERT_TRUE(sim);
    modJobs::GetJobList();
    EXPECT_FALSE(modJobs::NoJobListReply);
    EXPECT_EQ(firstFour(), (QStringList{QStringLiteral("*ALPHA"), QString(), QString(), QString()}));
}

TEST_P(Jobs, DeletionAsksBeforeDataGoesAndReportsOnlyWhatTheLoggerConfirmed) {
    struct Case {
        QString job;
        int answer = 0;  // to the data question (Yes or No); 0 when none is asked
        bool showMessages = true;
        bool dataDeleteFails = false;
        bool echo = false;
        QString refusal{};  // the answer to the first DELJOB, in the reply buffer at the end
        QString dataJob{};  // a fourth job, holding data
        QList<QByteArray> sent;
        QStringList statuses;
        QStringList boxes;  // "buttons|icon|text", the question included
        QStringList left;
    };
    const QString label = QStringLiteral("VX422 on Com 4");
    const QString checking = QStringLiteral("Checking for Data ...");
    const QString noData = QStringLiteral("No Data Found");
    const QString foundData = QStringLiteral("Found Data for Job");
    const QString alpha = QStringLiteral("ALPHA"), beta = QStringLiteral("BETA"),
                  gamma = QStringLiteral("GAMMA");
    const QString betaDeleted = QStringLiteral(
        "OK|information|The Job BETA and all it's Data have been "
        "successfully deleted.     ");
    const Case cases[] = {
        {.job = gamma,
         .sent = {"CURJOB", "/M/E", "DELJOB\"GAMMA\""},
         .statuses = {checking, noData, QStringLiteral("Deleting Job GAMMA ..."),
                      QStringLiteral("Job GAMMA Deleted")},
         .boxes = {QStringLiteral("OK|information|The Job GAMMA has been successfully deleted.     ")},
         .left = {alpha, beta}},
        // The running job is halted first.
        {.job = alpha,
         .sent = {"CURJOB", "/M/E", "H", "DELJOB\"ALPHA\""},
         .statuses = {checking, noData, QStringLiteral("Deleting Job ALPHA ..."),
                      QStringLiteral("Job ALPHA Deleted")},
         .boxes = {QStringLiteral("OK|information|The Job ALPHA has been successfully deleted.     ")},
         .left = {beta, gamma}},
        {.job = beta,
         .answer = D::vbYes,
         .sent = {"CURJOB", "/M/E", "DELJOB\"BETA\"", "DELDATA\"BETA\"", "DELJOB\"BETA\""},
         .statuses = {checking, foundData, QStringLiteral("Deleting Job BETA and all Data ..."),
                      QStringLiteral("Job BETA Deleted")},
         .boxes = {QStringLiteral("Yes/No|exclamation|") + OneJobQuestion(beta), betaDeleted},
         .left = {alpha, gamma}},
        {.job = beta,
         .answer = D::vbNo,
         .sent = {"CURJOB", "/M/E", "DELJOB\"BETA\""},
         .statuses = {checking, foundData},
         .boxes = {QStringLiteral("Yes/No|exclamation|") + OneJobQuestion(beta),
                   QStringLiteral("OK|information|No Jobs or Data Deleted.     ")},
         .left = {alpha, beta, gamma}},
        // Messages off: the question is taken as Yes.
        {.job = beta,
         .showMessages = false,
         .sent = {"CURJOB", "/M/E", "DELJOB\"BETA\"", "DELDATA\"BETA\"", "DELJOB\"BETA\""},
         .statuses = {checking, foundData, QStringLiteral("Deleting Job BETA and all Data ..."),
                      QStringLiteral("Job BETA Deleted")},
         .boxes = {betaDeleted},
         .left = {alpha, gamma}},
        {.job = modJobs::kAllJobs,
         .answer = D::vbYes,
         .sent = {"CURJOB", "/M/E", "H", "DELJOB*", "DELALARMS*", "DELDATA*", "DELJOB*"},
         .statuses = {checking, foundData, QStringLiteral("Deleting Job DIRJOBS and all Data ..."),
                      QStringLiteral("Job DIRJOBS Deleted")},
         .boxes = {QStringLiteral("Yes/No|exclamation|") + AllJobsQuestion(label),
                   QStringLiteral("OK|information|The Job DIRJOBS and all it's Data have been successfully "
                                  "deleted.     ")},
         .left = {}},
        // The logger keeps the data: the refusal line, which also says "deleted", is not
        // taken for the confirmation.
        {.job = beta,
         .answer = D::vbYes,
         .dataDeleteFails = true,
         .sent = {"CURJOB", "/M/E", "DELJOB\"BETA\"", "DELDATA\"BETA\""},
         .statuses = {checking, foundData, QStringLiteral("Deleting Job BETA and all Data ...")},
         .boxes = {QStringLiteral("Yes/No|exclamation|") + OneJobQuestion(beta),
                   QStringLiteral("OK|critical|There was an error deleting the Data for Job BETA")},
         .left = {alpha, beta, gamma}},
        // An echoing logger answers CURJOB after the echoed command: the running job is
        // still known and halted before it goes.
        {.job = alpha,
         .echo = true,
         .sent = {"CURJOB", "/M/E", "H", "DELJOB\"ALPHA\""},
         .statuses = {checking, noData, QStringLiteral("Deleting Job ALPHA ..."),
                      QStringLiteral("Job ALPHA Deleted")},
         .boxes = {QStringLiteral("OK|information|The Job ALPHA has been successfully deleted.     ")},
         .left = {beta, gamma}},
        // A job the logger does not hold: no confirmation, no success.
        {.job = QStringLiteral("DELTA"),
         .refusal = QStringLiteral("Job DELTA not found"),
         .sent = {"CURJOB", "/M/E", "DELJOB\"DELTA\""},
         .statuses = {checking, noData, QStringLiteral("Deleting Job DELTA ...")},
         .boxes = {QStringLiteral("OK|critical|There was an error deleting the Job DELTA")},
         .left = {alpha, beta, gamma}},
        // Refusals that hold the confirmation's word in the job's name are no confirmation.
        {.job = QStringLiteral("undone"),
         .refusal = QStringLiteral("Job undone not found"),
         .sent = {"CURJOB", "/M/E", "DELJOB\"undone\""},
         .statuses = {checking, noData, QStringLiteral("Deleting Job undone ...")},
         .boxes = {QStringLiteral("OK|critical|There was an error deleting the Job undone")},
         .left = {alpha, beta, gamma}},
        {.job = QStringLiteral("deleted"),
         .answer = D::vbYes,
         .dataDeleteFails = true,
         .dataJob = QStringLiteral("deleted"),
         .sent = {"CURJOB", "/M/E", "DELJOB\"deleted\"", "DELDATA\"deleted\""},
         .statuses = {checking, foundData, QStringLiteral("Deleting Job deleted and all Data ...")},
         .boxes = {QStringLiteral("Yes/No|exclamation|") + OneJobQuestion(QStringLiteral("deleted")),
                   QStringLiteral("OK|critical|There was an error deleting the Data for Job deleted")},
         .left = {alpha, beta, gamma, QStringLiteral("deleted")}},
        // A name that would change the command line is not sent at all.
        {.job = QStringLiteral("BE\"TA"),
         .sent = {},
         .statuses = {checking},
         .boxes = {QStringLiteral("OK|critical|There was an error deleting the Job BE\"TA")},
         .left = {alpha, beta, gamma}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job.toStdString() + " answer " + std::to_string(c.answer) + (c.echo ? " echo" : ""));
        auto scenario = ThreeJobs();
        if (!c.dataJob.isEmpty()) {
            scenario.jobs << c.dataJob;
            scenario.jobRecords.insert(c.dataJob, 7);
        }
        scenario.dataDeleteFails = c.dataDeleteFails;
        scenario.echo = c.echo;
        auto sim = connect(scenario);
        ASSERT_TRUE(sim);
        modOptions::ShowMessages = c.showMessages;
        modJobs::VeloMinerLabel = label;
        modMaintenanceState::JobToDelete = c.job;
        modReply::DefaultReplyTimeout = 5000;
        responder.clear();
        if (c.answer) responder.queueButton(c.answer);
        const qsizetype before = statuses().size();

        modJobs::DeleteJobs();

        testenv::PumpUntil([&] { return !sim->logger.hasPendingOutput(); });
        const QString buffer = frmTaskbar::instance().txtCharacterWindow.Text();
        EXPECT_EQ(sentSince(*sim), c.sent) << "reply buffer: " << buffer.toStdString();
        EXPECT_EQ(statuses().mid(before), c.statuses);
        EXPECT_EQ(jobBoxes(), c.boxes);
        EXPECT_EQ(sim->logger.jobStore().names(), c.left);
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(buffer.contains(c.refusal)) << buffer.toStdString();
        }
        // Every way out leaves the program's default time-out at 2000 ms.
        EXPECT_EQ(modReply::DefaultReplyTimeout, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, Jobs, ::testing::Values(Via::Pty, Via::Tcp));

TEST_F(JobDialogue, ALanguageFileGivesTheFoundLinesAndTheJobMessagesItsWords) {
    const std::pair<int, const char*> entries[] = {
        {304, "Kein Logger an Com"}, {305, "Gefunden:"},       {306, "Serie"},     {307, "an Com"},
        {387, "Suche Daten"},        {391, "Auftrag"},         {392, "geloescht"}, {393, "Loesche Auftrag"},
        {733, "Der Auftrag"},        {736, "wurde geloescht"},
    };
    for (const auto& [entry, text] : entries)
        modLanguage::SetLangText(entry, QLatin1String(text));
    modLanguage::LanguageInUse = true;
    auto sim = connect(ThreeJobs(), Via::Tcp);
    ASSERT_TRUE(sim);

    // The lines of a search: a job-based logger, an older one, and nothing found.
    modPanelState::SearchRunning = true;
    modVeloMinerSettings::CurrentVeloMiner = 1;
    const qsizetype before = statuses().size();
    for (const char* reply : {"veloMiner 422 ;Firmware", ":526,5", ""}) {
        modIdentify::FoundModel[1].clear();
        modReply::LastResponse = QLatin1String(reply);
        modIdentify::DecodeIdentReply();
    }
    EXPECT_EQ(statuses().mid(before),
              (QStringList{QStringLiteral("Gefunden: VX422 an Com 9"),
                           QStringLiteral("Gefunden: VX722 with a EXU Serie 2 an Com 9"),
                           QStringLiteral("Kein Logger an Com 9")}));
    modPanelState::SearchRunning = false;

    // A job without data deleted; "No Data Found" has no entry of its own.
    modMaintenanceState::JobToDelete = QStringLiteral("GAMMA");
    const qsizetype beforeJob = statuses().size();
    modJobs::DeleteJobs();
    EXPECT_EQ(statuses().mid(beforeJob),
              (QStringList{QStringLiteral("Suche Daten ..."), QStringLiteral("No Data Found"),
                           QStringLiteral("Loesche Auftrag GAMMA ..."),
                           QStringLiteral("Auftrag GAMMA geloescht")}));
    EXPECT_EQ(jobBoxes(),
              QStringList{QStringLiteral("OK|information|Der Auftrag GAMMA wurde geloescht.     ")});
}

}  // namespace
