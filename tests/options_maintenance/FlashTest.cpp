// The flash memory of a logger against the simulator: erasing it for both series, the older
// series' S-record download through the bootstrap loader, and the job-based series' job file
// with its reset settings.

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modCommand.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadFlashParts.h"
#include "options/panel/frmMessages.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/sim/TcpTransport.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;

const QByteArray kBootstrap = QByteArray(1, '\x1a') + "BOOTSTRAP";
const QString kLabel = QStringLiteral("the test logger");

// What the user does with the first question.
enum class Answer { Yes, No, NotAsked };

class Flash : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        modOptions::ShowLoadMessages = true;
        modJobs::VeloMinerLabel = kLabel;
    }

    // A logger of the scenario's model in slot 1, linked as the flash chain finds it.
    SimLogger& link(const sim::Scenario& scenario, Via via = Via::Tcp,
                    const QString& storedFirmware = QString()) {
        logger_.reset();
        logger_.emplace(scenario, home);
        vms::CurrentVeloMiner = 1;
        vms::Model[1] = scenario.model;
        vms::FirmwareVersion[1] = storedFirmware.isNull() ? scenario.firmwareVersion() : storedFirmware;
        EXPECT_TRUE(logger_->open(via));
        return *logger_;
    }
    // The first question (Yes/No with the exclamation icon) answered as given; the question
    // whether to reset now answered by resetNow.
    void answer(Answer a, bool resetNow = false) {
        modOptions::ShowLoadMessages = a != Answer::NotAsked;
        responder.onBox = [a, resetNow](const dlg::Box& box) -> std::optional<dlg::Answer> {
            if (box.buttons() != dlg::vbYesNo) return std::nullopt;
            dlg::Answer reply;
            const bool yes = box.icon() == dlg::vbQuestion ? resetNow : a == Answer::Yes;
            reply.button = yes ? dlg::vbYes : dlg::vbNo;
            return reply;
        };
    }
    // The lines the logger heard, once what it answers has arrived.
    QList<QByteArray> heard() {
        testenv::PumpUntil([this] { return !logger_->logger.hasPendingOutput(); });
        return logger_->logger.commandsReceived();
    }
    sim::FlashState& flash() { return logger_->logger.flash(); }
    QByteArray bytes() const { return logger_->logger.received(); }
    // The boxes after the questions, as "icon|text".
    QStringList boxesAfter(int questions) const { return boxes().mid(questions); }

private:
    std::optional<SimLogger> logger_;
};

// ---- Erase ----

TEST_F(Flash, EraseAsksSendsTheFlashCommandsAndReportsTheOutcome) {
    const QString erased =
        QStringLiteral("information|Flash successfully erased in the ") + kLabel + QStringLiteral(".     ");
    const QString failed = QStringLiteral("critical|There was an error erasing the Flash in the ") + kLabel +
                           QStringLiteral(".     \r\r");
    const QList<QByteArray> olderAll{"H", kBootstrap, "EF 60000,1", "J"};
    struct Case {
        const char* name;
        const char* model;
        Answer answer;
        std::function<void(sim::Scenario&)> fault;
        QList<QByteArray> heard;
        QString box;  // "" = none after the question
        double timeoutAfter;
    };
    const Case cases[] = {
        {"job-based", "VX422", Answer::Yes, {}, {"DELONRESET", "DELFLASHONRESET"}, erased, 5000},
        {"job-based, unasked",
         "VX422",
         Answer::NotAsked,
         {},
         {"DELONRESET", "DELFLASHONRESET"},
         erased,
         5000},
        {"job-based, refused", "VX422", Answer::No, {}, {}, QString(), 5000},
        {"job-based, erase refused by the logger",
         "VX422",
         Answer::Yes,
         [](sim::Scenario& s) { s.flashEraseFails = true; },
         {"DELONRESET", "DELFLASHONRESET", "J"},
         failed,
         5000},
        // The echo of the command names it too: it is no confirmation.
        {"job-based, erase refused by an echoing logger",
         "VX422",
         Answer::Yes,
         [](sim::Scenario& s) {
             s.flashEraseFails = true;
             s.echo = true;
         },
         {"DELONRESET", "DELFLASHONRESET", "J"},
         failed,
         5000},
        {"job-based, echoing logger",
         "VX422",
         Answer::Yes,
         [](sim::Scenario& s) { s.echo = true; },
         {"DELONRESET", "DELFLASHONRESET"},
         erased,
         5000},
        {"older", "VX722", Answer::Yes, {}, olderAll, erased, 2000},
        {"older, unasked", "VX722", Answer::NotAsked, {}, olderAll, erased, 2000},
        {"older, refused", "VX722", Answer::No, {}, {}, QString(), 5000},
        {"older, no bootstrap",
         "VX722",
         Answer::Yes,
         [](sim::Scenario& s) { s.bootstrapFails = true; },
         {"H", kBootstrap, "J"},
         failed,
         4000},
        {"older, erase fails",
         "VX722",
         Answer::Yes,
         [](sim::Scenario& s) { s.flashEraseFails = true; },
         {"H", kBootstrap, "EF 60000,1", "J"},
         failed,
         4000},
        {"older, no reset",
         "VX722",
         Answer::Yes,
         [](sim::Scenario& s) { s.resetFails = true; },
         {"H", kBootstrap, "EF 60000,1", "J", "J"},
         failed,
         4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scenario = sim::Scenario::forModel(QLatin1String(c.model));
        if (c.fault) c.fault(scenario);
        link(scenario);
        modReply::DefaultReplyTimeout = 5000;
        responder.clear();
        answer(c.answer);

        modLoad::ClearFlash();

        EXPECT_EQ(heard(), c.heard);
        const bool job = scenario.jobBased();
        const int questions = c.answer == Answer::NotAsked ? 0 : 1;
        if (questions) {
            const dlg::Box& q = responder.boxes().front();
            EXPECT_EQ(q.title, job ? QStringLiteral(" KoHaul") : QStringLiteral(" veloMiner KoHaul"));
            EXPECT_EQ(q.flags, dlg::vbYesNo | dlg::vbExclamation);
            EXPECT_TRUE(q.text.contains(QStringLiteral("Flash in the ") + kLabel + QLatin1Char('.')))
                << q.text.toStdString();
        }
        EXPECT_EQ(boxesAfter(questions), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        for (size_t i = questions; i < responder.boxes().size(); ++i)
            EXPECT_EQ(responder.boxes()[i].title, QStringLiteral(" KoHaul"));
        EXPECT_EQ(modReply::DefaultReplyTimeout, c.timeoutAfter);
        // Only the older series' refusal leaves the messages window up, with its status.
        const bool refusedOlder = c.answer == Answer::No && !job;
        EXPECT_EQ(frmMessages::instance().isVisible(), refusedOlder);
        if (refusedOlder) {
            EXPECT_EQ(statuses().last(), QStringLiteral("Flash Program not Cleared"));
        }
        if (c.box == erased && !job) {
            EXPECT_EQ(flash().erases, 1);
            EXPECT_EQ(flash().resets, 1);
            EXPECT_EQ(statuses().last(), QStringLiteral("veloMiner Reset"));
        }
    }
}

// The bootstrap line on the wire: Ctrl-Z, the word, CR LF.
TEST_F(Flash, TheEraseOnTheSerialLineSendsCtrlZBootstrap) {
    link(sim::Scenario::forModel(QStringLiteral("VX722")), Via::Pty);
    answer(Answer::NotAsked);
    modLoad::ClearFlash();
    heard();
    EXPECT_EQ(bytes(), QByteArray("H\r\n\x1a"
                                  "BOOTSTRAP\r\nEF 60000,1\r\nJ\r\n"));
}

// The logger window's clear-flash button: it connects, the erase runs, the link is closed.
TEST_F(Flash, TheClearFlashButtonConnectsErasesAndClosesTheLink) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
    scenario.ident = QStringLiteral(":52,7");  // series 3, which has flash
    SimLogger logger(scenario, home);
    ASSERT_TRUE(logger.mapToComPort(4));
    vms::Model[1] = QStringLiteral("VX722 Series 3");
    vms::PortOrAddress[1] = QStringLiteral("4");
    vms::BaudOrPhone[1] = QStringLiteral("9600");
    vms::ParityOrModemInit[1] = QStringLiteral("None");
    vms::DataBitsOrModemBaud[1] = QStringLiteral("8");
    vms::StopBits[1] = QStringLiteral("1");
    vms::FlowControl[1] = QStringLiteral("NOFC");
    answer(Answer::Yes);
    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->cmdFlashClear->isEnabled());

    window->cmdFlashClear->click();

    testenv::PumpUntil([&] { return !logger.logger.hasPendingOutput(); });
    const QList<QByteArray> heard = logger.logger.commandsReceived();
    // The identification first, then the erase.
    ASSERT_GT(heard.size(), 4);
    EXPECT_TRUE(heard.mid(0, heard.size() - 4).contains("TEST0"));
    EXPECT_EQ(heard.mid(heard.size() - 4), (QList<QByteArray>{"H", kBootstrap, "EF 60000,1", "J"}));
    EXPECT_EQ(logger.logger.flash().erases, 1);
    EXPECT_EQ(boxes().last(),
              QStringLiteral("information|Flash successfully erased in the VX722 Series 3 on Com 4.     "));
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
    EXPECT_TRUE(window->cmdFlashClear->isEnabled());
    EXPECT_TRUE(window->cmdFlash->isEnabled());
}

// ---- Older series: S-records through the bootstrap loader ----

// S2 records of a small image at 0x60000, checksums and all, as the preparation leaves them.
QList<QByteArray> SRecords(int dataLines) {
    auto record = [](const QByteArray& type, const QByteArray& body) {
        const QByteArray raw = QByteArray::fromHex(body);
        int sum = raw.size() + 1;
        for (const char b : raw)
            sum += static_cast<unsigned char>(b);
        const QByteArray count = QByteArray::number(raw.size() + 1, 16).rightJustified(2, '0');
        const QByteArray check = QByteArray::number(0xff - (sum & 0xff), 16).rightJustified(2, '0');
        return (type + count + body.toUpper() + check).toUpper();
    };
    QList<QByteArray> lines{record("S0", "000068656c6c6f")};
    for (int n = 0; n < dataLines; ++n)
        lines << record("S2", QByteArray::number(0x60000 + n * 16, 16).rightJustified(6, '0') +
                                  QByteArray("31560d0a3253542031350d0a454e440d").toHex().left(32));
    lines << record("S8", "060000");
    return lines;
}

QByteArray Lines(const QList<QByteArray>& lines) {
    QByteArray all;
    for (const QByteArray& line : lines)
        all += line + "\r\n";
    return all;
}

const QString kSent = QStringLiteral("information|Program successfully sent to Flash in the ") + kLabel +
                      QStringLiteral(" and started running.     ");
const QString kSendError =
    QStringLiteral("critical|There was an error sending the file to the veloMiner.     \r\r");

// Why nothing was sent when the stored firmware version gives no number.
QString UnknownVersion(const char* version) {
    return QStringLiteral("The stored firmware version \"") + QLatin1String(version) +
           QStringLiteral(
               "\" does not begin with a number, so whether the flash must be asked for is not known: "
               "nothing was sent.");
}

class FlashOlder : public Flash {
protected:
    // The work files of the preparation in its work folder, its S-records in temp.sre.
    void prepare(const QList<QByteArray>& srecords) {
        const platform::OutputFolder& work = modLoad::FlashWorkFolder();
        ASSERT_EQ(modLoad::WriteWorkFile(work, QStringLiteral("temp"), "1V\r\n2ST 15\r\n"), QString());
        ASSERT_EQ(
            modLoad::WriteWorkFile(work, QStringLiteral("temp.bin"), QByteArray("1V\r\n2ST 15\r\n\0", 13)),
            QString());
        ASSERT_EQ(modLoad::WriteWorkFile(work, QStringLiteral("temp.sre"), Lines(srecords)), QString());
        modLoad::ProgramFile = QStringLiteral("temp");
        modLoad::ProgramFileTitle = home.appPath() + QStringLiteral("weir level.cmd");
    }
    QString workFile(const QString& name) const { return modLoad::FlashWorkFolder().path() + name; }
    QStringList workFilesLeft() const {
        QStringList left;
        for (const char* name : {"temp", "temp.bin", "temp.sre"})
            if (QFile::exists(workFile(QLatin1String(name)))) left << QLatin1String(name);
        return left;
    }
};

class FlashOlderOver : public FlashOlder, public ::testing::WithParamInterface<Via> {};

// Thousands of lines: each reaches the loader as the file holds it, the bar following.
TEST_P(FlashOlderOver, SendsTempSreThroughTheBootstrapLoaderResetsAndDeletesTheWorkFiles) {
    const QList<QByteArray> srecords = SRecords(3000);
    // The reset's short wait starts only once the thousands of lines have left this computer.
    link(sim::Scenario::forModel(QStringLiteral("VX722")), GetParam());
    prepare(srecords);
    answer(Answer::Yes);
    recordEveryStatus();
    QList<int> bar;
    QObject::connect(frmMessages::instance().pbMessages, &QProgressBar::valueChanged,
                     &frmMessages::instance(), [&bar](int value) { bar << value; });

    modLoad::SendProgramToFlash({});

    QList<QByteArray> expected{kBootstrap, "EF 60000,1"};
    expected << srecords << "J";
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(bytes(), kBootstrap + "\r\nEF 60000,1\r\n" + Lines(srecords) + "J\r\n");
    EXPECT_EQ(flash().srecords, srecords);
    EXPECT_EQ(flash().erases, 1);
    EXPECT_EQ(flash().resets, 1);

    ASSERT_EQ(responder.boxes().size(), 2u);
    const dlg::Box& question = responder.boxes().front();
    EXPECT_EQ(question.title, QStringLiteral(" KoHaul"));
    EXPECT_EQ(question.flags, dlg::vbYesNo | dlg::vbExclamation);
    EXPECT_TRUE(question.text.startsWith(
        QStringLiteral("WARNING : You are about to send a new program to Flash RAM in the ") + kLabel))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("You have selected the following file : \r\r") +
                                       modLoad::ProgramFileTitle + QStringLiteral("\r\rClick Yes")));
    EXPECT_EQ(boxesAfter(1), QStringList{kSent});
    EXPECT_EQ(responder.boxes().back().title, QStringLiteral(" KoHaul"));
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("Erasing veloMiner Flash RAM ..."),
                                       QStringLiteral("veloMiner Flash RAM Erased"),
                                       QStringLiteral("Sending file to the ") + kLabel,
                                       QStringLiteral("File sent to the ") + kLabel,
                                       QStringLiteral("Resetting veloMiner ..."),
                                       QStringLiteral("veloMiner Reset"), QStringLiteral("Program Sent")}));
    EXPECT_TRUE(workFilesLeft().isEmpty());
    EXPECT_EQ(modReply::DefaultReplyTimeout, 5000);

    int characters = 0;
    for (const QByteArray& line : srecords)
        characters += static_cast<int>(line.size());
    EXPECT_EQ(frmMessages::instance().progressMaximum(), characters);
    EXPECT_EQ(frmMessages::instance().progressValue(), characters);
    EXPECT_GT(bar.size(), 1000) << "the bar moves line by line";
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_FALSE(frmMessages::instance().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Link, FlashOlderOver, ::testing::Values(Via::Pty, Via::Tcp));

// A step the logger does not confirm stops the download before anything more is sent, and
// is said; a reset that is not confirmed is said after the files were sent.
TEST_F(FlashOlder, AFailedStepStopsTheDownloadAndIsReported) {
    const QList<QByteArray> srecords = SRecords(3);
    QList<QByteArray> whole{kBootstrap, "EF 60000,1"};
    whole << srecords << "J";
    const QString notReset = QStringLiteral("critical|The program was sent to Flash in the ") + kLabel +
                             QStringLiteral(", but the veloMiner did not confirm its reset.     ");
    struct Case {
        const char* name;
        Answer answer;
        std::function<void(sim::Scenario&)> fault;
        std::function<void()> plant;  // what stands at temp.sre in place of the S-records
        QList<QByteArray> heard;
        QStringList boxes;  // after the question
        QStringList workFilesLeft;
    };
    const QStringList all{QStringLiteral("temp"), QStringLiteral("temp.bin"), QStringLiteral("temp.sre")};
    const QString sre = workFile(QStringLiteral("temp.sre"));
    // A file of the user's outside the work folder, which a link at temp.sre leads to.
    const QString outside = home.root() + QStringLiteral("/notes.txt");
    home.writeFile(QStringLiteral("../notes.txt"), "S0 the user's notes\r\n");
    const Case cases[] = {
        {"refused", Answer::No, {}, {}, {}, {}, all},
        {"no bootstrap",
         Answer::Yes,
         [](sim::Scenario& s) { s.bootstrapFails = true; },
         {},
         {kBootstrap, "J"},
         {kSendError},
         all},
        {"erase fails",
         Answer::Yes,
         [](sim::Scenario& s) { s.flashEraseFails = true; },
         {},
         {kBootstrap, "EF 60000,1", "J"},
         {kSendError},
         all},
        {"no reset", Answer::Yes, [](sim::Scenario& s) { s.resetFails = true; }, {}, whole, {notReset}, {}},
        {"temp.sre missing",
         Answer::NotAsked,
         {},
         [&] { QFile::remove(sre); },
         {},
         {kSendError + sre + QStringLiteral(" could not be read: ") +
          QString::fromLocal8Bit(std::strerror(ENOENT)) + QLatin1Char('.')},
         {QStringLiteral("temp"), QStringLiteral("temp.bin")}},
        // Read through a link, another file would go to the logger: the link is left, and
        // named, and nothing is sent.
        {"temp.sre a link",
         Answer::NotAsked,
         {},
         [&] {
             QFile::remove(sre);
             QFile::link(outside, sre);
         },
         {},
         {kSendError + sre +
          QStringLiteral(
              " is a symbolic link, not a work file of yours: it was left as it is, and nothing is "
              "read or written through it. Remove it (or have its owner remove it) and try again.")},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
        if (c.fault) c.fault(scenario);
        link(scenario);
        prepare(srecords);
        if (c.plant) c.plant();
        responder.clear();
        answer(c.answer);
        const qsizetype statusesBefore = statuses().size();

        modLoad::SendProgramToFlash({});

        EXPECT_EQ(heard(), c.heard);
        const int questions = c.answer == Answer::NotAsked ? 0 : 1;
        EXPECT_EQ(boxesAfter(questions), c.boxes);
        if (!c.boxes.isEmpty() && c.boxes.front() == kSendError) {
            EXPECT_EQ(responder.boxes().back().title, QStringLiteral(" veloMiner KoHaul"));
        }
        EXPECT_EQ(workFilesLeft(), c.workFilesLeft);
        EXPECT_EQ(home.readFile(QStringLiteral("../notes.txt")), QByteArray("S0 the user's notes\r\n"));
        const QStringList shown = statuses().mid(statusesBefore);
        EXPECT_FALSE(shown.contains(QStringLiteral("veloMiner Reset")));
        if (c.answer == Answer::No) {
            EXPECT_EQ(shown, QStringList{QStringLiteral("Program not Sent to Flash")});
            EXPECT_TRUE(frmMessages::instance().isVisible());
        }
    }
}

// ---- Job-based series: the job file and its reset settings ----

// Four empty lines in a row inside, a comment after the job's name, a later BEGIN line, and
// a byte outside ASCII: every line goes as the file holds it.
const QList<QByteArray> kJobFile{
    "BEGIN\"JOB1\" 'weir level", "1ST1S(1:00)", "", "", "", "", "2TC 20\xb0", "BEGIN\"JOB2\"", "", "END"};

class FlashJob : public Flash {
protected:
    // The job file as the preparation read it.
    void prepare(const QList<QByteArray>& lines) {
        program = Lines(lines);
        modLoad::ProgramFile = home.file(QStringLiteral("weir.job"));
        modLoad::ProgramFileTitle = modLoad::ProgramFile;
    }
    QByteArray program;
};

const QString kResetQuestion = QStringLiteral(
    "question|Do you want to reset the veloMiner and start running the new program now ?     ");
const QString kJobSent = QStringLiteral("information|Program successfully sent to Flash in the ") + kLabel +
                         QStringLiteral(".     ");

// The whole major version decides "FLASHONRESET"; a version without one stops before
// anything is sent. The reset at once only when the user asks for it.
TEST_F(FlashJob, SendsTheWholeJobFileAndTheResetSettingsTheFirmwareNeeds) {
    struct Case {
        const char* firmware;
        bool resetNow;
        bool flashOnReset;  // else not sent
    };
    const Case cases[] = {
        {"4.10", false, true},
        {"10.2", true, false},
        {"2.01.0003", false, true},
        {"5", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
        scenario.firmware = QLatin1String(c.firmware);
        link(scenario);
        prepare(kJobFile);
        modReply::DefaultReplyTimeout = 5000;
        responder.clear();
        answer(Answer::Yes, c.resetNow);

        modLoad::SendProgramToFlash(program);

        QList<QByteArray> lines = kJobFile;
        lines.removeAll(QByteArray());
        lines << "H"
              << "RUNJOBONRESET\"JOB1\"";
        if (c.flashOnReset) lines << "FLASHONRESET";
        if (c.resetNow) lines << "SINGLEPUSH";
        EXPECT_EQ(heard(), lines);
        EXPECT_TRUE(bytes().startsWith(Lines(kJobFile) + "H\r\nRUNJOBONRESET\"JOB1\"\r\n"));
        ASSERT_EQ(flash().jobFiles.size(), 1);
        EXPECT_EQ(flash().jobFiles[0].lines, kJobFile);
        EXPECT_TRUE(flash().jobFiles[0].complete);
        EXPECT_EQ(flash().runJobOnReset, QStringLiteral("JOB1"));
        EXPECT_EQ(flash().flashOnReset, c.flashOnReset);
        EXPECT_EQ(flash().singlePushes, c.resetNow ? 1 : 0);

        QStringList expected{kJobSent, kResetQuestion};
        if (c.resetNow)
            expected << QStringLiteral("information|veloMiner reset and Flash program started.     ");
        EXPECT_EQ(boxesAfter(1), expected);
        EXPECT_EQ(responder.boxes()[1].title, QStringLiteral(" KoHaul"));
        EXPECT_EQ(responder.boxes()[2].title, QStringLiteral(" KoHaul"));
        if (c.resetNow) {
            EXPECT_EQ(responder.boxes()[3].title, QStringLiteral(" veloMiner KoHaul"));
        }
        EXPECT_EQ(modReply::DefaultReplyTimeout, c.resetNow ? 10000 : 5000);
    }
}

// A serial line whose flow control holds the reset the user asked for (the logger said XOFF
// after its last reset setting and never XON): the reset never leaves, so no box says the
// logger was reset; one says what was not sent, to which logger and why (as every box of the
// download, whether the messages of an unload are shown or not).
TEST_F(FlashJob, AResetTheLineHoldsIsSaidNotSent) {
    modOptions::ShowMessages = false;
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.firmware = QStringLiteral("4.10");
    scenario.data.xoffFrom = QStringLiteral("FLASHONRESET");
    link(scenario, Via::Pty);
    modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("SWFC"));
    prepare(kJobFile);
    answer(Answer::Yes, true);

    modLoad::SendProgramToFlash(program);

    EXPECT_EQ(
        boxesAfter(1),
        (QStringList{kJobSent, kResetQuestion,
                     QStringLiteral("critical|The reset command SINGLEPUSH was not sent to the ") + kLabel +
                         QStringLiteral(": the line had not taken it after 2 seconds (the veloMiner's flow "
                                        "control held it back, or nothing reads at its end), and what was "
                                        "left of it was dropped.     ")}));
    EXPECT_FALSE(statuses().contains(QStringLiteral("veloMiner Reset")));
    EXPECT_EQ(flash().singlePushes, 0);
    EXPECT_FALSE(bytes().contains("SINGLEPUSH"));
}

// A lone CR ends a line of the job file as CR LF and LF do: each line reaches the logger
// on its own, and the job is named from its own line.
TEST_F(FlashJob, ALoneCarriageReturnEndsALine) {
    link(sim::Scenario::forModel(QStringLiteral("VX422")));
    program = "BEGIN\"WEIR7\" 'weir\r1ST1S(1:00)\r\n\r2TC 20\xb0\nEND\r";
    modLoad::ProgramFile = home.file(QStringLiteral("weir.job"));
    modLoad::ProgramFileTitle = modLoad::ProgramFile;
    answer(Answer::NotAsked);

    modLoad::SendProgramToFlash(program);

    const QList<QByteArray> file{"BEGIN\"WEIR7\" 'weir", "1ST1S(1:00)", "", "2TC 20\xb0", "END"};
    ASSERT_EQ(flash().jobFiles.size(), 1);
    EXPECT_EQ(flash().jobFiles[0].lines, file);
    EXPECT_EQ(flash().runJobOnReset, QStringLiteral("WEIR7"));
    EXPECT_TRUE(bytes().startsWith(Lines(file) + "H\r\nRUNJOBONRESET\"WEIR7\"\r\n")) << bytes().toStdString();
}

// Success is said only when the logger took every setting; otherwise the error box. The
// reset question comes all the same, even with the load questions off.
TEST_F(FlashJob, SuccessIsReportedOnlyWhenTheLoggerConfirmedIt) {
    struct Case {
        const char* name;
        QList<QByteArray> file;
        const char* storedFirmware;
        const char* loggerFirmware;
        Answer answer;
        QList<QByteArray> settings;  // heard after the file
        QStringList boxes;           // after the question
        QString lastStatus;
        bool echo = false;
    };
    const QList<QByteArray> noBegin{"1ST1S(1:00)", "END"};
    const Case cases[] = {
        {"confirmed, unasked",
         kJobFile,
         "4",
         "4",
         Answer::NotAsked,
         {"H", "RUNJOBONRESET\"JOB1\"", "FLASHONRESET"},
         {kJobSent, kResetQuestion},
         QString()},
        {"no job name",
         noBegin,
         "4",
         "4",
         Answer::Yes,
         {"H", "RUNJOBONRESET\"\"", "FLASHONRESET"},
         {kSendError, kResetQuestion},
         QString()},
        // The echo of the command names it too: it is no confirmation.
        {"no job name, echoing logger",
         noBegin,
         "4",
         "4",
         Answer::Yes,
         {"H", "RUNJOBONRESET\"\"", "FLASHONRESET"},
         {kSendError, kResetQuestion},
         QString(),
         true},
        {"confirmed by an echoing logger",
         kJobFile,
         "4",
         "4",
         Answer::Yes,
         {"H", "RUNJOBONRESET\"JOB1\"", "FLASHONRESET"},
         {kJobSent, kResetQuestion},
         QString(),
         true},
        {"flash setting unanswered",
         kJobFile,
         "4",
         "5.0",
         Answer::Yes,
         {"H", "RUNJOBONRESET\"JOB1\"", "FLASHONRESET"},
         {kSendError, kResetQuestion},
         QString()},
        {"refused", kJobFile, "4", "4", Answer::No, {}, {}, QStringLiteral("Program not Sent to Flash")},
        {"no version",
         kJobFile,
         "",
         "4",
         Answer::Yes,
         {},
         {kSendError + UnknownVersion("")},
         QStringLiteral("Program not Sent to Flash")},
        {"version without a number",
         kJobFile,
         "V4.1",
         "4",
         Answer::NotAsked,
         {},
         {kSendError + UnknownVersion("V4.1")},
         QStringLiteral("Program not Sent to Flash")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
        scenario.firmware = QLatin1String(c.loggerFirmware);
        scenario.echo = c.echo;
        link(scenario, Via::Tcp, QLatin1String(c.storedFirmware));
        prepare(c.file);
        responder.clear();
        answer(c.answer);
        const bool versionKnown = QByteArray(c.storedFirmware).size() > 0 && c.storedFirmware[0] >= '0' &&
                                  c.storedFirmware[0] <= '9';

        modLoad::SendProgramToFlash(program);

        QList<QByteArray> expected;
        if (!c.settings.isEmpty()) {
            expected = c.file;
            expected.removeAll(QByteArray());
            expected << c.settings;
        }
        EXPECT_EQ(heard(), expected);
        const bool asked = c.answer != Answer::NotAsked && versionKnown;
        EXPECT_EQ(boxesAfter(asked ? 1 : 0), c.boxes);
        if (!c.lastStatus.isEmpty()) {
            EXPECT_EQ(statuses().last(), c.lastStatus);
        }
    }
}

// Through the logger window's Flash button: after a job file the logger did not take, the
// reset the user still asks for ends with a box that says the new program was not loaded;
// after one it took, that the program started.
TEST_F(FlashJob, AfterAFailedSendTheResetSaysTheNewProgramWasNotLoaded) {
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX422")));
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    const QString port = QString::number(tcp.port());
    const QString label = QStringLiteral("VX422 at 127.0.0.1:") + port;
    struct Case {
        const char* name;
        QList<QByteArray> file;
        QString sendBox;
        QString last;
    };
    const Case cases[] = {
        {"taken", kJobFile,
         QStringLiteral("information|Program successfully sent to Flash in the ") + label +
             QStringLiteral(".     "),
         QStringLiteral("information|veloMiner reset and Flash program started.     ")},
        {"no BEGIN line",
         {"1ST1S(1:00)", "2TC 20", "END"},
         kSendError,
         QStringLiteral("exclamation|veloMiner reset, but the new program was not loaded: it was not sent to "
                        "Flash in the ") +
             label + QStringLiteral(".     ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vms::Model[1] = QStringLiteral("VX422");
        vms::PortOrAddress[1] = QStringLiteral("127.0.0.1:") + port;
        vms::IpAddress[1] = QStringLiteral("127.0.0.1");
        vms::IpPort[1] = port;
        vms::FirmwareVersion[1] = QStringLiteral("4.10");
        vms::CurrentVeloMiner = 1;
        home.writeFile(QStringLiteral("weir.job"), Lines(c.file));
        logger.clearReceived();
        responder.clear();
        responder.onBox = [this](const dlg::Box& box) -> std::optional<dlg::Answer> {
            if (box.kind == dlg::Kind::OpenFile)
                return dlg::Answer{dlg::vbOK, home.file(QStringLiteral("weir.job")), false};
            if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbYes, {}, false};
            return std::nullopt;
        };
        const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
        ASSERT_TRUE(window);

        window->cmdFlash->click();

        const QStringList shown = boxes();
        ASSERT_GE(shown.size(), 3);
        EXPECT_EQ(shown.mid(shown.size() - 3), (QStringList{c.sendBox, kResetQuestion, c.last}));
        EXPECT_EQ(responder.boxes().back().title, QStringLiteral(" veloMiner KoHaul"));
        EXPECT_TRUE(testenv::PumpUntil([&] { return logger.commandsReceived().contains("SINGLEPUSH"); }))
            << "the reset the user asked for is sent all the same";
        UnloadVeloMinerForm(1);
    }
}

// Language mode: the boxes built from the language table; the job-based success box stays English.
TEST_F(FlashJob, LanguageFormsOfTheBoxes) {
    modLanguage::LanguageInUse = true;
    modLanguage::SetLangText(640, QStringLiteral("Flash geloescht im"));
    modLanguage::SetLangText(660, QStringLiteral("Jetzt neu starten"));
    modLanguage::SetLangText(361, QStringLiteral("Sende an"));
    answer(Answer::NotAsked);

    link(sim::Scenario::forModel(QStringLiteral("VX422")));
    modLoad::ClearFlash();
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("information|Flash geloescht im ") + kLabel +
                                   QStringLiteral(".     ")});

    prepare(kJobFile);
    responder.clear();
    modLoad::SendProgramToFlash(program);
    EXPECT_EQ(boxes(), (QStringList{kJobSent, QStringLiteral("question|Jetzt neu starten ?     ")}));
    EXPECT_TRUE(statuses().contains(QStringLiteral("Sende an ") + kLabel));
}

}  // namespace
