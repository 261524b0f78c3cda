// Deleting a job-based logger's jobs through the job chooser, an older logger's programs
// and the programs on its memory card, against the logger simulator over TCP: the
// questions and boxes the user sees and the lines the logger receives.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/frmDelJob.h"
#include "options/maintenance/modLoad.h"
#include "options/panel/frmMessages.h"
#include "platform/Clock.h"
#include "tests/library/DialogueTestSupport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace D = platform::Dialogs;
namespace vm = modVeloMinerSettings;
namespace ms = modMaintenanceState;

// Slot that SetUp makes current; the model, the card flag and the scenario all go into this slot.
constexpr int kSlot = 1;
// Appears verbatim in the job warning and the chooser texts, so expected strings are built from it
// rather than retyped.
const QString kLabel = QStringLiteral("VX422 at 127.0.0.1:4001");
const QString kOlderLabel = QStringLiteral("VX722 on Com 4");

// Expected job warning, compared exactly, including the run of spaces and the two carriage returns
// before the second sentence.
QString JobQuestion() {
    return QStringLiteral("WARNING : You are about to delete a job from internal memory in the ") + kLabel +
           QStringLiteral(
               ". You will be asked to choose which job you want to delete.    \r\rClick Yes to "
               "search for current jobs or click No to Exit.");
}

// Expected card warning, compared exactly; its wording, spacing and carriage returns must match
// the box character for character.
QString CardQuestion() {
    return QStringLiteral(
               "WARNING : You are about delete all programs stored on the memory card plugged into "
               "the ") +
           kOlderLabel +
           QStringLiteral(".     \r\rClick Yes to delete all programs on the card, or click No to exit.");
}

// What the user does in the job chooser.
enum class Act { Delete, Cancel, CloseBox, Escape };

// Each test starts with the current slot set, load messages on and every status recorded; the
// protected fields are filled by the chooser poll and read by the tests after the call under test
// returns.
class Delete : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        // The job list is read after fixed pauses alone: room enough for a busy machine.
        scaleFound_ = platform::TimeScale();
        // Keeps the larger of the scale found and 0.1: a scale of 0.02 becomes 0.1, while 1 stays
        // 1.
        platform::SetTimeScale(std::max(scaleFound_, 0.1));
        recordEveryStatus();
        // Set on every SetUp, so a test that turns load messages off affects only itself.
        modOptions::ShowLoadMessages = true;
        vm::CurrentVeloMiner = kSlot;
    }
    void TearDown() override {
        // Destroying the scope also destroys every poll timer parented to it, so no poll left
        // waiting for a chooser that never came fires after the test.
        scope_.reset();
        // Restores the scale SetUp found, so later tests run at it again.
        platform::SetTimeScale(scaleFound_);
        DialogueTest::TearDown();
    }

    // The link open to the logger, in the state the identification leaves it in: replies
    // as text, an echo of that line already in.
    std::unique_ptr<SimLogger> connect(const sim::Scenario& scenario, const QString& label) {
        // The model and label go into the globals before the link opens, because the code under
        // test reads them from there.
        vm::Model[kSlot] = scenario.model;
        modJobs::VeloMinerLabel = label;
        auto sim = std::make_unique<SimLogger>(scenario, home);
        if (!sim->open(Via::Tcp)) return nullptr;
        // Sends the identification line and waits until the simulator records it; a timeout yields
        // null, which every caller asserts against.
        modCommand::SendCommand(QStringLiteral("/h/R/U/N"));
        if (!testenv::PumpUntil([&] { return sim->logger.commandsReceived().contains("/h/R/U/N"); }))
            return nullptr;
        // With an echoing logger, also waits for the echo to reach the character window, so it
        // cannot arrive later and mix with the replies the test reads.
        if (scenario.echo && !testenv::PumpUntil([] {
                return frmTaskbar::instance().txtCharacterWindow.Text().contains(
                    QStringLiteral("/h/R/U/N\r"));
            }))
            return nullptr;
        // From here on, commandsReceived holds only the lines the code under test sends.
        sim->logger.clearReceived();
        return sim;
    }

    // Acts on the job chooser once it is shown; what it showed is kept.
    void inChooser(Act act, int choice = 0) {
        // Armed before the call that shows the chooser and serviced by the event loop running
        // during that call; it polls every 5 ms until the chooser is loaded and visible.
        auto* poll = new QTimer(scope_.get());
        QObject::connect(poll, &QTimer::timeout, scope_.get(), [this, poll, act, choice] {
            if (!frmDelJob::isLoaded() || !frmDelJob::instance().isVisible()) return;
            // Stopped at once, so the act is applied a single time even though the chooser stays
            // up while the act is handled.
            poll->stop();
            frmDelJob& f = frmDelJob::instance();
            // Everything shown is read before acting, because any act ends with the chooser
            // unloaded.
            for (int i = 0; i < f.cbxJobs->count(); ++i)
                shownEntries << f.cbxJobs->itemText(i);
            shownChoice = f.cbxJobs->currentIndex();
            deleteOffered = f.cmdYes->isEnabled();
            chooserTitle = f.windowTitle();
            chooserTexts = QStringList{f.lblDeljob->text(), f.cmdYes->text(), f.cmdNo->text()};
            // Read while the chooser is up, because that is the moment the messages window must be
            // hidden.
            messagesHidden = !frmMessages::instance().isVisible();
            switch (act) {
                case Act::Delete:
                    // The choice is an index into the shown list: with {"*ALPHA", "GAMMA",
                    // "DIRJOBS"}, 1 picks GAMMA and 2 picks the all-jobs entry.
                    f.cbxJobs->setCurrentIndex(choice);
                    f.cmdYes->click();
                    break;
                case Act::Cancel:
                    f.cmdNo->click();
                    break;
                case Act::CloseBox:
                    f.close();
                    break;
                case Act::Escape:
                    // Sent as a key event to the chooser, not as a close() call, so the path taken
                    // is the key handling.
                    testenv::Key(&f, Qt::Key_Escape);
                    break;
            }
        });
        poll->start(5);
    }

    // The job deletion on a logger of the scenario: Yes to the warning, the chooser left
    // as the act says. The logger stays for a look at what it got.
    std::unique_ptr<SimLogger> deleteJob(const sim::Scenario& scenario, Act act, int choice = 0) {
        // shownEntries is appended to by the poll, so it must be emptied, or a second case would
        // see six entries; the other fields keep the previous case's values unless a chooser
        // appears.
        responder.clear();
        shownEntries.clear();
        auto sim = connect(scenario, kLabel);
        if (!sim) return nullptr;
        // The answer is queued before the call, so the warning gets Yes as soon as it is shown.
        responder.queueButton(D::vbYes);
        inChooser(act, choice);
        modLoad::DeleteProgramsOrJob();
        return sim;
    }

    // Texts of all boxes shown since the last responder.clear(), in the order shown.
    QStringList boxTexts() const {
        QStringList texts;
        for (const D::Box& box : responder.boxes())
            texts << box.text;
        return texts;
    }

    QStringList shownEntries;
    // -2 is a value a combo box never reports, so it stays apart from -1, the combo box value for
    // no current item.
    int shownChoice = -2;
    bool deleteOffered = false;
    bool messagesHidden = false;
    QString chooserTitle;
    QStringList chooserTexts;  // the explanation and the two buttons

private:
    double scaleFound_ = 1;
    // Parent of the poll timers; TearDown resets it first.
    std::unique_ptr<QObject> scope_ = std::make_unique<QObject>();
};

// Two jobs with ALPHA running, which the chooser lists as "*ALPHA".
sim::Scenario JobLogger(bool echo) {
    auto s = sim::Scenario::forModel(QStringLiteral("VX422"));
    s.jobs = QStringList{QStringLiteral("ALPHA"), QStringLiteral("GAMMA")};
    s.currentJob = QStringLiteral("ALPHA");
    s.echo = echo;
    return s;
}

TEST_F(Delete, TheChooserOffersTheJobsThenAllJobsAndDeletesTheOneChosen) {
    struct Case {
        const char* name;
        bool echo;
        int choice;
        QString job;                  // JobToDelete
        QList<QByteArray> deletions;  // the deleting lines the logger got
        QStringList jobsLeft;
    };
    // Deleting a running job or all jobs sends "H" before the deletion; a job that is not running
    // is deleted with no "H". For all jobs, JobToDelete holds the entry text DIRJOBS.
    const Case cases[] = {
        {"another job", false, 1, "GAMMA", {"DELJOB\"GAMMA\""}, {"ALPHA"}},
        {"an echoing logger", true, 1, "GAMMA", {"DELJOB\"GAMMA\""}, {"ALPHA"}},
        // The running job loses its star; it is halted before it goes.
        {"the running job", false, 0, "ALPHA", {"H", "DELJOB\"ALPHA\""}, {"GAMMA"}},
        {"all jobs", true, 2, "DIRJOBS", {"H", "DELJOB*"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = deleteJob(JobLogger(c.echo), Act::Delete, c.choice);
        ASSERT_TRUE(sim);

        // The echo of the list command is no job; the first job is chosen, never all jobs.
        EXPECT_EQ(shownEntries, (QStringList{"*ALPHA", "GAMMA", "DIRJOBS"}));
        EXPECT_EQ(shownChoice, 0);
        EXPECT_TRUE(deleteOffered);
        EXPECT_TRUE(messagesHidden) << "the messages window is hidden while the chooser is up";
        EXPECT_EQ(chooserTitle, QStringLiteral("Delete a Job in the VX422"));
        EXPECT_EQ(ms::JobToDelete, c.job);
        EXPECT_FALSE(frmDelJob::isLoaded());

        const QStringList texts = boxTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), JobQuestion());
        // The first box must carry both the Yes/No buttons and the exclamation icon, not only one
        // of them.
        EXPECT_EQ(responder.boxes().front().flags, D::vbYesNo | D::vbExclamation);
        EXPECT_EQ(texts.last(), QStringLiteral("The Job ") + c.job +
                                    QStringLiteral(" has been successfully deleted.     "));
        EXPECT_TRUE(sawStatus(QStringLiteral("Getting Job List ...")));
        EXPECT_TRUE(sawStatus(QStringLiteral("Deleting Job ...")));

        const auto got = sim->logger.commandsReceived();
        ASSERT_GE(got.size(), 2);
        // The identification was cleared in connect, so these two lines are the first the deletion
        // sends.
        EXPECT_EQ(got.mid(0, 2), (QList<QByteArray>{"/r/e/m/z", "DIRJOBS"}));
        QList<QByteArray> deletions;
        // Only halting and deleting lines are kept, so other traffic does not matter while their
        // order is still checked.
        for (const QByteArray& line : got)
            if (line == "H" || line.startsWith("DELJOB")) deletions << line;
        EXPECT_EQ(deletions, c.deletions);
        QStringList left;
        // The simulator's job store, not the dialogue, shows which jobs survived.
        for (const auto& job : sim->logger.jobStore().jobs())
            left << job.name;
        EXPECT_EQ(left, c.jobsLeft);
    }
}

TEST_F(Delete, LeavingTheChooserWithoutDeleteDeletesNothing) {
    for (const Act act : {Act::Cancel, Act::CloseBox, Act::Escape}) {
        // Traced as the enum value: 1 Cancel, 2 CloseBox, 3 Escape.
        SCOPED_TRACE(static_cast<int>(act));
        // A deletion confirmed earlier in the run counts for nothing now.
        ms::JobDeleteConfirmed = true;
        // A stale job name is left in as well, so a deletion would show up if either stale value
        // were acted on.
        ms::JobToDelete = QStringLiteral("GAMMA");
        auto sim = deleteJob(JobLogger(false), act);
        ASSERT_TRUE(sim);

        EXPECT_EQ(boxTexts(), (QStringList{JobQuestion(), QStringLiteral("No Jobs deleted.     ")}));
        EXPECT_EQ(responder.boxes().back().icon(), D::vbInformation);
        // Only the two list lines arrive, with no "H" and no DELJOB line.
        EXPECT_EQ(sim->logger.commandsReceived(), (QList<QByteArray>{"/r/e/m/z", "DIRJOBS"}));
        EXPECT_EQ(sim->logger.jobStore().jobs().size(), 2);
        EXPECT_FALSE(frmDelJob::isLoaded());
    }
}

TEST_F(Delete, ALoggerWithoutJobs) {
    // No answer to the list: nothing to choose from.
    auto none = JobLogger(false);
    // With no jobs the logger has no list to send.
    none.jobs.clear();
    {
        auto sim = deleteJob(none, Act::Cancel);
        ASSERT_TRUE(sim);
        EXPECT_EQ(
            boxTexts(),
            (QStringList{JobQuestion(), QStringLiteral("There are no jobs in the VX422 to delete.     ")}));
        // Emptied in deleteJob and never filled, since the poll found no chooser.
        EXPECT_TRUE(shownEntries.isEmpty()) << "no chooser";
        EXPECT_FALSE(modJobs::NoJobListReply) << "the flag is cleared once read";
    }
    // An echoing logger answers with its echo alone: only the entry for all jobs is
    // offered, and it is not chosen for the user.
    {
        // Here the only reply is the echo, so the chooser gets just the all-jobs entry.
        none.echo = true;
        auto sim = deleteJob(none, Act::Cancel);
        ASSERT_TRUE(sim);
        EXPECT_EQ(shownEntries, QStringList{QStringLiteral("DIRJOBS")});
        // No current item, so Yes stays disabled and nothing can be deleted by accident.
        EXPECT_EQ(shownChoice, -1);
        EXPECT_FALSE(deleteOffered);
        EXPECT_EQ(boxTexts().last(), QStringLiteral("No Jobs deleted.     "));
    }
}

TEST_F(Delete, TheWarningDecidesWhetherTheJobListIsAskedFor) {
    // No: the logger hears nothing.
    auto sim = connect(JobLogger(false), kLabel);
    ASSERT_TRUE(sim);
    responder.queueButton(D::vbNo);
    modLoad::DeleteProgramsOrJob();
    EXPECT_EQ(boxTexts(), QStringList{JobQuestion()});
    // connect cleared the received lines, so an empty list means the No answer stopped everything.
    EXPECT_TRUE(sim->logger.commandsReceived().isEmpty());
    EXPECT_FALSE(sawStatus(QStringLiteral("Getting Job List ...")));

    // Load messages off: no question, straight to the list; the chooser still comes.
    responder.clear();
    modOptions::ShowLoadMessages = false;
    inChooser(Act::Cancel);
    modLoad::DeleteProgramsOrJob();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("No Jobs deleted.     ")});
    // The same three entries as with the question, so skipping it changes nothing after it.
    EXPECT_EQ(shownEntries, (QStringList{"*ALPHA", "GAMMA", "DIRJOBS"}));
}

// No jobs are set; only the model and the echo differ from the defaults.
sim::Scenario OlderLogger(bool echo) {
    auto s = sim::Scenario::forModel(QStringLiteral("VX722"));
    s.echo = echo;
    return s;
}

// The lines the logger got from the first of the given line on.
QList<QByteArray> From(const QList<QByteArray>& got, const QByteArray& first) {
    // An absent line gives an empty list, so a missing line fails the comparison. Lines after it
    // are kept: for {"a", "/E", "CPROG"} and "/E" the result is {"/E", "CPROG"}.
    const qsizetype at = got.indexOf(first);
    return at < 0 ? QList<QByteArray>{} : got.mid(at);
}

// A deletion the logger confirms or refuses, and the box that reports it.
struct Outcome {
    const char* name;
    bool echo;
    bool refuses;
    QString box;
    int icon;
};

TEST_F(Delete, AnOlderLoggersProgramsAreReportedDeletedOnlyWhenItConfirms) {
    const Outcome cases[] = {
        {"confirmed", false, false, "Programs successfully deleted from the VX722 on Com 4.     ",
         D::vbInformation},
        {"refused", false, true, "There was an error deleting the Programs from the VX722 on Com 4.     ",
         D::vbCritical},
        // The echo of the command names it too: it is no confirmation.
        {"refused by an echoing logger", true, true,
         "There was an error deleting the Programs from the VX722 on Com 4.     ", D::vbCritical},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        auto s = OlderLogger(c.echo);
        // The simulator is told whether to refuse the clear.
        s.programClearFails = c.refuses;
        auto sim = connect(s, kOlderLabel);
        ASSERT_TRUE(sim);
        // A program is put into memory after connecting, so an empty store can only come from the
        // deletion.
        sim->logger.programs().memoryProgram = {"RA1S"};
        responder.queueButton(D::vbYes);
        modLoad::DeleteProgramsOrJob();
        EXPECT_EQ(sim->logger.programs().memoryProgram.isEmpty(), !c.refuses);
        // The stored-data check runs before anything is deleted.
        EXPECT_TRUE(sim->logger.commandsReceived().contains("H BEGIN"));
        // The clear command must be the last line received, with nothing sent after it.
        EXPECT_EQ(From(sim->logger.commandsReceived(), "CALARMS CSCANS"),
                  QList<QByteArray>{"CALARMS CSCANS"});
        ASSERT_FALSE(responder.boxes().empty());
        EXPECT_EQ(responder.boxes().back().text, c.box);
        EXPECT_EQ(responder.boxes().back().icon(), c.icon);
        // Compared exactly; the card test expects a title with a leading space.
        EXPECT_EQ(responder.boxes().back().title, QStringLiteral("veloMiner KoHaul"));
        EXPECT_TRUE(sawStatus(QStringLiteral("Deleting Programs ...")));
    }
}

TEST_F(Delete, AnOlderLoggersProgramsStayWhenTheWarningIsAnsweredNo) {
    auto sim = connect(OlderLogger(false), kOlderLabel);
    ASSERT_TRUE(sim);
    responder.queueButton(D::vbNo);
    modLoad::DeleteProgramsOrJob();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "WARNING : You are about to delete all programs in internal memory in "
                              "the VX722 on Com 4.     \r\rClick Yes to delete the programs or No "
                              "to Exit.")});
    // Neither the stored-data check nor the clear goes out after No.
    EXPECT_FALSE(sim->logger.commandsReceived().contains("H BEGIN"));
    EXPECT_FALSE(sim->logger.commandsReceived().contains("CALARMS CSCANS"));
    EXPECT_FALSE(frmMessages::instance().isVisible());
}

TEST_F(Delete, CardProgramsAreReportedDeletedOnlyWhenTheLoggerConfirms) {
    const Outcome cases[] = {
        {"confirmed", false, false, "Memory card programs successfully deleted.     ", D::vbInformation},
        {"confirmed by an echoing logger", true, false, "Memory card programs successfully deleted.     ",
         D::vbInformation},
        {"refused", false, true,
         "There was an error deleting the programs on the memory card in the VX722 on Com 4.     ",
         D::vbCritical},
        {"refused by an echoing logger", true, true,
         "There was an error deleting the programs on the memory card in the VX722 on Com 4.     ",
         D::vbCritical},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        auto s = OlderLogger(c.echo);
        s.cardClearFails = c.refuses;
        // Both the scenario and the card flag are set so that the card is present.
        s.cardPresent = true;
        auto sim = connect(s, kOlderLabel);
        ASSERT_TRUE(sim);
        sim->logger.programs().cardProgram = {"RA1S"};
        responder.queueButton(D::vbYes);
        modLoad::DeleteCardPrograms();
        EXPECT_EQ(sim->logger.programs().cardProgram.isEmpty(), !c.refuses);
        // These two lines must be the last ones sent, in this order.
        EXPECT_EQ(From(sim->logger.commandsReceived(), "/E"), (QList<QByteArray>{"/E", "CPROG"}));
        EXPECT_EQ(boxTexts(), (QStringList{CardQuestion(), c.box}));
        EXPECT_EQ(responder.boxes().back().icon(), c.icon);
        // Leading space included; it differs from the memory-program box title.
        EXPECT_EQ(responder.boxes().back().title, QStringLiteral(" veloMiner KoHaul"));
        EXPECT_TRUE(sawStatus(QStringLiteral("Deleting Memory Card Programs ...")));
        EXPECT_FALSE(frmMessages::instance().isVisible());
    }
}

TEST_F(Delete, CardProgramsStayWithoutConsentOrCard) {
    auto sim = connect(OlderLogger(false), kOlderLabel);
    ASSERT_TRUE(sim);
    // Set directly, so the No answer is the only thing that stops the deletion.
    modLoad::CardPresent[kSlot] = true;
    responder.queueButton(D::vbNo);
    modLoad::DeleteCardPrograms();
    EXPECT_EQ(boxTexts(), QStringList{CardQuestion()});
    // The refusal is reported in the status line, not in a box.
    EXPECT_TRUE(sawStatus(QStringLiteral("Card Programs not Deleted")));
    EXPECT_TRUE(sim->logger.commandsReceived().isEmpty());

    // No card: the box says so and no card command goes out. Load messages off: no question.
    responder.clear();
    modOptions::ShowLoadMessages = false;
    // With no card and load messages off, the no-card box is the only one shown.
    modLoad::CardPresent[kSlot] = false;
    modLoad::DeleteCardPrograms();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("No memory card found in the VX722 on Com 4.     ")});
    EXPECT_EQ(responder.boxes().back().icon(), D::vbCritical);
    EXPECT_FALSE(sim->logger.commandsReceived().contains("/E"));
    EXPECT_FALSE(sim->logger.commandsReceived().contains("CPROG"));
}

TEST_F(Delete, WithALanguageFileEveryTextComesFromIt) {
    // Each entry's text is its own number in angle brackets, so every expected string shows which
    // entry gave each piece and which literal punctuation the code adds around it.
    modLanguage::LanguageInUse = true;
    for (const int entry : {150, 151, 152, 153, 154, 155, 624, 625, 626, 628, 630, 631, 632, 664})
        modLanguage::SetLangText(entry, QStringLiteral("<%1>").arg(entry));

    auto sim = deleteJob(JobLogger(false), Act::Cancel);
    ASSERT_TRUE(sim);
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("<624> ") + kLabel + QStringLiteral(". <625>.    \r\r<626>."),
                           QStringLiteral("<628>.     ")}));
    EXPECT_EQ(chooserTitle, QStringLiteral("<150>"));
    // In the explanation the label sits directly between entries 151 and 152, with two newlines
    // before entry 153.
    EXPECT_EQ(chooserTexts, (QStringList{QStringLiteral("<151>") + kLabel + QStringLiteral("<152>\n\n<153>"),
                                         QStringLiteral("<154>"), QStringLiteral("<155>")}));

    // The job logger's link is closed before the older logger's opens.
    sim.reset();
    sim = connect(OlderLogger(false), kOlderLabel);
    ASSERT_TRUE(sim);
    responder.clear();
    responder.queueButton(D::vbNo);
    modLoad::DeleteCardPrograms();
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("<630> ") + kOlderLabel + QStringLiteral(".     \r\r<631>.")});
    EXPECT_TRUE(sawStatus(QStringLiteral("<664>")));

    responder.clear();
    modOptions::ShowLoadMessages = false;
    modLoad::DeleteCardPrograms();
    // The no-card box keeps the label and the trailing spaces around entry 632.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("<632> ") + kOlderLabel + QStringLiteral(".     ")});
}

}  // namespace
