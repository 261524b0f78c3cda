// Programs sent to a logger's memory and memory card against the logger simulator: the file
// chooser, the questions, the stored-data check and its erase, the card search, the line
// errors the logger reports, and the bytes the logger received.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "library/frmTaskbar.h"
#include "library/modEthernet.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadProgramParts.h"
#include "options/panel/frmMessages.h"
#include "platform/Clock.h"
#include "platform/EndProgram.h"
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
namespace vm = modVeloMinerSettings;

const QString kTitle = QStringLiteral(" veloMiner KoHaul");

sim::Scenario Older(bool echo = true) {
    sim::Scenario s = sim::Scenario::forModel(QStringLiteral("VX722"));
    s.echo = echo;
    return s;
}

// A logger configured in slot 1 and reachable over a pseudo-terminal (COM 4) or TCP; the
// program's end of the link is closed before the logger goes.
class Logger {
public:
    Logger(const sim::Scenario& scenario, const testenv::TempHome& home, Via via) : sim_(scenario, home) {
        QString field = QStringLiteral("4");
        if (via == Via::Pty) {
            ok_ = sim_.mapToComPort(4);
            vm::BaudOrPhone[1] = QStringLiteral("9600");
            vm::ParityOrModemInit[1] = QStringLiteral("None");
            vm::DataBitsOrModemBaud[1] = QStringLiteral("8");
            vm::StopBits[1] = QStringLiteral("1");
            vm::FlowControl[1] = QStringLiteral("NOFC");
            label_ = scenario.model + QStringLiteral(" on Com 4");
        } else {
            tcp_ = std::make_unique<sim::TcpTransport>(&sim_.logger);
            ok_ = tcp_->listen();
            vm::IpAddress[1] = QStringLiteral("127.0.0.1");
            vm::IpPort[1] = QString::number(tcp_->port());
            field = vm::IpAddress[1] + QLatin1Char(':') + vm::IpPort[1];
            label_ = scenario.model + QStringLiteral(" at ") + field;
        }
        vm::PortOrAddress[1] = field;
        vm::Model[1] = scenario.model;
        vm::CurrentVeloMiner = 1;
    }
    ~Logger() {
        if (tcp_)
            modEthernet::CloseEthernet();
        else
            modRS232::CloseComPort();
    }
    bool ok() const { return ok_; }
    sim::LoggerSim& sim() { return sim_.logger; }
    sim::ProgramStore& store() { return sim_.logger.programs(); }
    const QString& label() const { return label_; }
    // The logger's end drops the TCP connection.
    void dropLink() { tcp_->closeConnections(); }

private:
    SimLogger sim_;
    std::unique_ptr<sim::TcpTransport> tcp_;
    QString label_;
    bool ok_ = false;
};

class ProgramDownload : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
        modOptions::ShowLoadMessages = true;
    }
    void TearDown() override {
        platform::SetEndHandler(nullptr);
        DialogueTest::TearDown();
    }

    // A program file in the test's folder; returns its path.
    QString programFile(const QByteArray& bytes, const QString& name = QStringLiteral("prog.cmd")) {
        home.writeFile(name, bytes);
        return home.file(name);
    }
    // The chooser answers with the path, then each box in turn with the buttons given.
    void answers(const QString& chosen, std::initializer_list<int> buttons) {
        responder.queueText(chosen);
        for (int button : buttons)
            responder.queueButton(button);
    }
    // The message boxes as "icon|text" (the chooser left out).
    QStringList messageBoxes() const {
        QStringList list;
        for (const auto& box : responder.boxes())
            if (box.kind == dlg::Kind::MessageBox) list << box.iconName() + QLatin1Char('|') + box.text;
        return list;
    }
    // A program of 200 lines, chosen without a question asked.
    void chooseLongProgram() {
        QByteArray program;
        for (int n = 1; n <= 200; ++n)
            program += "RA" + QByteArray::number(n) + "S\r\n";
        modOptions::ShowLoadMessages = false;
        answers(programFile(program), {});
    }
    const dlg::Box* chooser() const {
        for (const auto& box : responder.boxes())
            if (box.kind == dlg::Kind::OpenFile) return &box;
        return nullptr;
    }

    std::vector<int> ends;
};

QString SuccessBox(const QString& label) {
    return QStringLiteral("information|Program sent successfully to the ") + label +
           QStringLiteral(" and started running.     ");
}

QString LineErrorBox(int line, const QString& file) {
    return QStringLiteral(
               "critical|There was a syntax error or a programmatic error in the veloMiner command file "
               "at line ") +
           QString::number(line) +
           QStringLiteral(
               ". The rest of the file was not sent to the veloMiner.\r\rThe file you selected was : "
               "\r\r") +
           file;
}

class ProgramDownloadOver : public ProgramDownload, public ::testing::WithParamInterface<Via> {};

// The whole memory dialogue: the chooser's title, the question, the protocol bytes in
// order, every line (an empty one as an empty command line), the progress and the box.
TEST_P(ProgramDownloadOver, AProgramReachesTheMemoryLineByLine) {
    Logger logger(Older(), home, GetParam());
    ASSERT_TRUE(logger.ok());
    const QString path = programFile("BEGIN\"A\"\r\n1DC(1)=AI\r\n\r\nRA1S\n");
    answers(path, {dlg::vbYes});

    modLoad::SendProgramToLogger();

    ASSERT_NE(chooser(), nullptr);
    // The label of the window as it was before the connection.
    EXPECT_EQ(chooser()->title, QStringLiteral(" Choose a Program to Send to the  ..."));
    EXPECT_EQ(chooser()->defaultSuffix, QStringLiteral("cmd")) << "a typed name without extension";
    const QStringList boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(boxes[0],
              QStringLiteral("information|Caution : You are about to send a new program to the ") +
                  logger.label() +
                  QStringLiteral(". This action will permanently delete any existing programs in the "
                                 "velominer's internal memory and will replace them with the one you "
                                 "have selected. \r\rYou have selected the following file : \r\r") +
                  path +
                  QStringLiteral("\r\rClick Yes to send the program to the veloMiner, or click No to "
                                 "exit.     "));
    EXPECT_EQ(boxes[1], SuccessBox(logger.label()));
    EXPECT_EQ(responder.boxes().back().title, kTitle);

    const QByteArray wire = logger.sim().received();
    const QByteArray tail =
        "END\r\n/h/R/u/n/E/d/t\r\n9SV(FF0) /U/N\r\nH BEGIN\r\nEND /E/h/M/U CSCANS CALARMS G\r\n13SV\r\n"
        "BEGIN\"A\"\r\n1DC(1)=AI\r\n\r\nRA1S\r\n";
    EXPECT_TRUE(wire.endsWith(tail)) << wire.toStdString();
    EXPECT_EQ(logger.store().memoryProgram, (QList<QByteArray>{"BEGIN\"A\"", "1DC(1)=AI", "RA1S"}));
    EXPECT_TRUE(
        sawStatus(QStringLiteral("Sending New Program to the ") + logger.label() + QStringLiteral(" ...")));
    EXPECT_TRUE(sawStatus(QStringLiteral("No Memory Card Found")));
    EXPECT_TRUE(sawStatus(QStringLiteral("No Matching Data Found")));
    EXPECT_EQ(frmMessages::instance().progressMaximum(), 21);
    EXPECT_EQ(frmMessages::instance().progressValue(), 21);
    EXPECT_FALSE(modLoad::CardMode);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), home.appPath());
}

// Card download: ";" before every line, a lone CR after the last, then the question to
// start the card program, asked even with the load questions off.
TEST_P(ProgramDownloadOver, ACardProgramGoesWithItsPrefixAndMayBeStarted) {
    struct Case {
        bool loadQuestions;
        int startAnswer;
    };
    for (const Case c : {Case{true, dlg::vbYes}, Case{false, dlg::vbNo}}) {
        SCOPED_TRACE(c.loadQuestions ? "questions, start" : "no questions, no start");
        modOptions::ShowLoadMessages = c.loadQuestions;
        responder.clear();
        modJobs::VeloMinerLabel.clear();
        sim::Scenario scenario = Older();
        scenario.cardPresent = true;
        Logger logger(scenario, home, GetParam());
        ASSERT_TRUE(logger.ok());
        const QString path = programFile("1DC(1)=AI\r\nRA1S\r\n");
        if (c.loadQuestions)
            answers(path, {dlg::vbYes, dlg::vbOK, c.startAnswer});
        else
            answers(path, {dlg::vbOK, c.startAnswer});

        modLoad::SendProgramToCard();

        EXPECT_EQ(chooser()->title, QStringLiteral(" Choose a Program to Send to the Card in the  ..."));
        QStringList expected;
        if (c.loadQuestions)
            expected
                << QStringLiteral(
                       "information|Caution : You are about to send a new program to the memory card plugged "
                       "into the ") +
                       logger.label() +
                       QStringLiteral(
                           ". This action will permanently erase any existing programs currently "
                           "stored on the memory card and will replace them with the one you have "
                           "selected.\r\rYou have selected the following file : \r\r") +
                       path +
                       QStringLiteral("\r\rClick Yes to send the program to the card, or click No to exit.");
        expected
            << QStringLiteral("information|Program sent successfully to the memory card plugged into the ") +
                   logger.label() + QStringLiteral(".     ")
            << QStringLiteral("question|Do you want to start running the new memory card program now ?     ");
        if (c.startAnswer == dlg::vbYes)
            expected << QStringLiteral("information|Memory card program started.     ");
        EXPECT_EQ(messageBoxes(), expected);

        const QByteArray wire = logger.sim().received();
        EXPECT_TRUE(
            wire.contains("H /E\r\nCPROG\r\nEND /E/h/M/U CSCANS CALARMS G\r\n13SV\r\n;1DC(1)=AI\r\n;RA1S\r\n"
                          "\r\r\n"))
            << wire.toStdString();
        EXPECT_EQ(wire.endsWith("RUNPROG\r\n"), c.startAnswer == dlg::vbYes);
        EXPECT_EQ(logger.store().cardProgram, (QList<QByteArray>{"1DC(1)=AI", "RA1S"}));
        EXPECT_TRUE(logger.store().memoryProgram.isEmpty());
        EXPECT_EQ(logger.store().cardProgramRunning, c.startAnswer == dlg::vbYes);
        EXPECT_FALSE(modLoad::CardMode);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ProgramDownloadOver, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const ::testing::TestParamInfo<Via>& test) {
                             return test.param == Via::Tcp ? "Tcp" : "Pty";
                         });

// A No to the question sends nothing of the program; the job-based series has its own
// question in memory mode and none in card mode.
TEST_F(ProgramDownload, ANoToTheQuestionSendsNothing) {
    struct Case {
        const char* model;
        bool card;
        const char* questionStart;
        const char* status;
    };
    const Case cases[] = {
        {"VX722", false, "Caution : You are about to send a new program to the VX722 on Com 4. This action",
         "Program not Sent to the veloMiner"},
        {"VX722", true, "Caution : You are about to send a new program to the memory card",
         "Program not Sent to the Card"},
        {"VX422", false, "Caution : You are about to send a new program to the VX422 on Com 4.\r\rYou have",
         "Program not Sent to the veloMiner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.card ? " card" : " memory"));
        responder.clear();
        sim::Scenario scenario = sim::Scenario::forModel(QString::fromLatin1(c.model));
        scenario.cardPresent = true;
        Logger logger(scenario, home, Via::Pty);
        ASSERT_TRUE(logger.ok());
        answers(programFile("RA1S\r\n"), {dlg::vbNo});

        c.card ? modLoad::SendProgramToCard() : modLoad::SendProgramToLogger();

        ASSERT_EQ(messageBoxes().size(), 1);
        EXPECT_TRUE(
            messageBoxes()[0].startsWith(QStringLiteral("information|") + QLatin1String(c.questionStart)))
            << messageBoxes()[0].toStdString();
        EXPECT_TRUE(sawStatus(QLatin1String(c.status)));
        EXPECT_FALSE(logger.sim().commandsReceived().contains("H BEGIN"));
        EXPECT_FALSE(logger.sim().commandsReceived().contains("13SV"));
        EXPECT_FALSE(modLoad::CardMode);
        EXPECT_EQ(modReply::LastReply, QString::number(dlg::vbNo));
    }

    // A job-based logger's card download asks nothing before the stored-data check.
    responder.clear();
    sim::Scenario scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.cardPresent = true;
    Logger logger(scenario, home, Via::Pty);
    ASSERT_TRUE(logger.ok());
    answers(programFile("RA1S\r\n"), {});
    modLoad::SendProgramToCard();
    EXPECT_TRUE(logger.sim().commandsReceived().contains(";RA1S"));
    EXPECT_FALSE(messageBoxes().first().startsWith(QStringLiteral("information|Caution")));
}

TEST_F(ProgramDownload, NoCardMeansNothingIsSentToIt) {
    Logger logger(Older(), home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    answers(programFile("RA1S\r\n"), {});

    modLoad::SendProgramToCard();

    EXPECT_EQ(messageBoxes(), QStringList{QStringLiteral("critical|No memory card found in the ") +
                                          logger.label() + QStringLiteral(".     ")});
    EXPECT_TRUE(sawStatus(QStringLiteral("No Memory Card Found")));
    EXPECT_FALSE(logger.sim().commandsReceived().contains("CPROG"));
    EXPECT_FALSE(modLoad::CardPresent[1]);
}

// Data of an earlier program: the warning by where the data is and what is being done;
// Yes (or no questions) erases it, No keeps it and stops the caller.
TEST_F(ProgramDownload, StoredDataIsErasedOnlyWithConsent) {
    struct Case {
        bool card;
        bool clearing;
        bool loadQuestions;
        int answer;
        const char* status;
        const char* warningStart;
        const char* warningEnd;
    };
    const Case cases[] = {
        {false, false, true, dlg::vbYes, "Data Found in Memory",
         "WARNING : There is Data from a previous program stored in the VX722 at ",
         "Click Yes to permanently erase the Data and send the new program to the veloMiner, or click No to "
         "Exit."},
        {false, true, true, dlg::vbNo, "Data Found in Memory",
         "WARNING : Data has been found stored in the VX722",
         "and delete all programs from the veloMiner's internal memory, or click No to Exit."},
        {true, false, true, dlg::vbNo, "Data Found on Card",
         "WARNING : There is Data from a previous program stored on the memory card plugged into the VX722",
         "and to send the new program to the veloMiner, or click No to Exit."},
        {true, true, true, dlg::vbYes, "Data Found on Card",
         "WARNING : Data has been found stored on the memory card plugged into the VX722",
         "before the new program can be sent. If you want to keep the data, remove the memory card now. "
         "\r\rClick "
         "Yes to erase the memory card Data (if you leave it plugged in), and to delete all programs from "
         "the "
         "veloMiner's internal memory, or click No to Exit."},
        {true, false, false, 0, nullptr, nullptr, nullptr},
    };
    recordEveryStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card ? "card" : "memory") + (c.clearing ? " clear" : " send") +
                     (c.loadQuestions ? "" : " unasked"));
        responder.clear();
        modOptions::ShowLoadMessages = c.loadQuestions;
        modLoad::ClearingPrograms = c.clearing;
        sim::Scenario scenario = Older();
        scenario.storedData = !c.card;
        scenario.cardData = c.card;
        scenario.cardPresent = c.card;
        // The link as the download has it, opened by the caller.
        SimLogger logger(scenario, home);
        ASSERT_TRUE(logger.open(Via::Tcp));
        vm::CurrentVeloMiner = 1;
        modJobs::VeloMinerLabel = QStringLiteral("VX722 at 127.0.0.1:1");
        modLoad::CardPresent[1] = c.card;
        if (c.answer) responder.queueButton(c.answer);

        const bool goOn = modLoad::CheckForStoredData();

        const bool erase = !c.loadQuestions || c.answer == dlg::vbYes;
        EXPECT_EQ(goOn, erase);
        if (c.loadQuestions) {
            ASSERT_EQ(responder.boxes().size(), 1u);
            const auto& box = responder.boxes()[0];
            EXPECT_EQ(box.title, kTitle);
            EXPECT_EQ(box.flags, dlg::vbYesNo | dlg::vbExclamation);
            EXPECT_TRUE(box.text.startsWith(QLatin1String(c.warningStart))) << box.text.toStdString();
            EXPECT_TRUE(box.text.endsWith(QLatin1String(c.warningEnd))) << box.text.toStdString();
            EXPECT_TRUE(sawStatus(QLatin1String(c.status)));
        } else {
            EXPECT_TRUE(responder.boxes().empty());
        }
        if (!erase) {
            EXPECT_EQ(modReply::LastReply, QString::number(dlg::vbNo));
        }
        EXPECT_EQ(logger.logger.commandsReceived().contains("CLEAR CDATA"), erase);
        EXPECT_EQ(logger.logger.programs().dataErasures, erase ? 1 : 0);
        if (erase) {
            EXPECT_TRUE(sawStatus(c.card ? QStringLiteral("Deleting Card Data ...")
                                         : QStringLiteral("Deleting Memory Data ...")));
        }
    }
}

// The card search reads the logger's own value line, after its echo of the command; an
// answer of neither digit, or none, leaves what was known.
TEST_F(ProgramDownload, TheCardSearchKeepsTheLastAnswerWhenNoneComes) {
    struct Case {
        bool present;
        bool silent;
        bool before;
        bool after;
        const char* status;
    };
    const Case cases[] = {
        {true, false, false, true, "Memory Card Found"},
        {false, false, true, false, "No Memory Card Found"},
        {true, true, false, false, nullptr},
        {false, true, true, true, nullptr},
    };
    recordEveryStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.present ? "card" : "no card") + (c.silent ? " silent" : ""));
        sim::Scenario scenario = Older();
        scenario.cardPresent = c.present;
        scenario.silent = c.silent;
        SimLogger logger(scenario, home);
        ASSERT_TRUE(logger.open(Via::Pty));
        vm::CurrentVeloMiner = 1;
        modLoad::CardPresent[1] = c.before;
        const qsizetype seen = statuses().size();

        modLoad::SearchForMemoryCard();

        EXPECT_EQ(modLoad::CardPresent[1], c.after);
        QStringList expected{QStringLiteral("Searching for Memory Card ...")};
        if (c.status) expected << QLatin1String(c.status);
        EXPECT_EQ(statuses().mid(seen), expected);
        EXPECT_TRUE(logger.logger.received().endsWith("END\r\n/h/R/u/n/E/d/t\r\n9SV(FF0) /U/N\r\n"));
    }
}

// A line the logger reports wrong stops the download with its number, whether the report
// comes within the line's pause or later, in any of the logger's three forms; a program
// line that merely holds such a text, echoed back, is no report. From a logger that echoes
// nothing the line is known only while one line has gone out; else the box names the last
// line it can be and says so, never a line after the wrong one as if it were that one.
TEST_F(ProgramDownload, ALineErrorStopsTheDownloadWithItsLineNumber) {
    struct Case {
        const char* model;
        int line;
        int delayMs;
        const char* report;
        std::optional<int> failed;
        bool echo = true;
    };
    const Case cases[] = {
        {"VX722", 2, 20, "", 2},
        {"VX722", 2, 300, "", 2},
        {"VX722", 5, 300, "", 5},
        {"VX722", 3, 20, "Serial sensor control string error", 3},
        {"VX422", 4, 20, "", 4},
        {"VX722", 0, 20, "", std::nullopt},
        // No echo: the first line's report, a prompt report and a late one.
        {"VX722", 0, 20, "", 0, false},
        {"VX722", 2, 20, "", 2, false},
        {"VX722", 2, 300, "", 2, false},
    };
    // Each line's pause (100 ms) lies between a report 20 ms after its line and one 300 ms
    // after: at half their length, so that a busy machine keeps them apart.
    const double scale = platform::TimeScale();
    platform::SetTimeScale(std::max(scale, 0.5));
    QByteArray program;
    for (int n = 1; n <= 5; ++n)
        program += "RA" + QByteArray::number(n) + "S\r\n";
    // Echoed back, this line holds a report's words without being one.
    program.insert(0, "1TX(Serial sensor control string error)\r\n");
    const QString path = programFile(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " line " + std::to_string(c.line) + " after " +
                     std::to_string(c.delayMs) + " ms");
        responder.clear();
        sim::Scenario scenario = sim::Scenario::forModel(QString::fromLatin1(c.model));
        scenario.echo = c.echo;
        // The comment line is the first program line.
        scenario.programErrorLine = c.failed ? c.line + 1 : 0;
        scenario.programErrorDelayMs = c.delayMs;
        scenario.programErrorText = QString::fromLatin1(c.report);
        Logger logger(scenario, home, Via::Pty);
        ASSERT_TRUE(logger.ok());
        answers(path, {dlg::vbYes});

        modLoad::SendProgramToLogger();

        const QStringList boxes = messageBoxes();
        ASSERT_EQ(boxes.size(), 2);
        if (!c.failed) {
            EXPECT_EQ(boxes[1], SuccessBox(logger.label()));
            continue;
        }
        const int failed = *c.failed + 1;
        if (c.echo) {
            EXPECT_EQ(boxes[1], LineErrorBox(failed, path));
            EXPECT_TRUE(sawStatus(QStringLiteral("Error in veloMiner command file : line ") +
                                  QString::number(failed)));
        } else {
            // When the report came decides what is known: a line named as the one is that
            // one; else the last line it can be, said so.
            const QString lead = QStringLiteral(
                "critical|There was a syntax error or a programmatic error in the veloMiner command file at "
                "line ");
            ASSERT_TRUE(boxes[1].startsWith(lead)) << boxes[1].toStdString();
            const QString rest = boxes[1].mid(lead.size());
            const int named = rest.section(QLatin1Char(' '), 0, 0).toInt();
            const QString unknown =
                QString::number(named) + QStringLiteral(
                                             " or a line before it (the veloMiner does not echo the lines "
                                             "it is sent, so which one is not known). The rest");
            if (rest.startsWith(unknown))
                EXPECT_GE(named, failed);
            else
                EXPECT_EQ(boxes[1], LineErrorBox(failed, path));
        }
        // A report within the pause stops the lines after it.
        if (c.delayMs < 100) {
            EXPECT_EQ(logger.store().memoryProgram.size(), failed);
        }
    }
    platform::SetTimeScale(scale);
}

// A program file that cannot be read is read before anything reaches the logger: the
// system's reason with the path, then the error box, and the logger is sent nothing at
// all, its stored data neither checked nor erased. The card mode is kept for the next
// download.
TEST_F(ProgramDownload, AFileThatCannotBeReadSendsNothingAndErasesNothing) {
    const QString fifo = home.file(QStringLiteral("pipe.cmd"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* name;
        bool card;
        QString path;
        QString reason;
    };
    // The system's reason, in the user's language.
    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    const Case cases[] = {
        {"missing, to memory", false, home.file(QStringLiteral("gone.cmd")), missing},
        {"missing, to the card", true, home.file(QStringLiteral("gone.cmd")), missing},
        {"a FIFO, never waited on", false, fifo, QStringLiteral("it is not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        sim::Scenario scenario = Older();
        scenario.cardPresent = true;
        scenario.storedData = true;
        scenario.cardData = true;
        Logger logger(scenario, home, Via::Tcp);
        ASSERT_TRUE(logger.ok());
        answers(c.path, {});

        if (c.card)
            modLoad::SendProgramToCard();
        else
            modLoad::SendProgramToLogger();

        EXPECT_EQ(messageBoxes(),
                  (QStringList{QStringLiteral("none|") + c.reason + QStringLiteral(" : ") + c.path,
                               QStringLiteral("critical|There was an error opening the File.     ")}));
        EXPECT_TRUE(logger.sim().received().isEmpty()) << logger.sim().received().toStdString();
        EXPECT_EQ(logger.store().dataErasures, 0);
        EXPECT_EQ(modLoad::CardMode, c.card);
        EXPECT_TRUE(ends.empty());
    }
}

// A file without a program line (blank lines and comments only) would leave the logger
// with no program at all: it is refused before anything reaches the logger, as a file
// that cannot be read is.
TEST_F(ProgramDownload, AFileWithoutProgramLinesSendsNothingAndErasesNothing) {
    struct Case {
        const char* name;
        bool card;
        QByteArray file;
    };
    const Case cases[] = {
        {"empty, to memory", false, ""},
        {"blank lines, to memory", false, "\r\n  \r\n\t \n\r"},
        {"blank lines, to the card", true, "\r\n \r\n"},
        {"comments, to memory", false, "' pump station 7\r\n\r\n  \t' RA4S later\r\n'\r\n"},
        {"comments, to the card", true, "'card program\r \r\t'x\n"},
        {"comments after an editor's byte-order mark", false,
         "\xEF\xBB\xBF' Notepad comment\r\n' second\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        sim::Scenario scenario = Older();
        scenario.cardPresent = true;
        scenario.storedData = true;
        Logger logger(scenario, home, Via::Tcp);
        ASSERT_TRUE(logger.ok());
        logger.store().memoryProgram = {"BEGIN\"KEEP\"", "RA4S"};
        const QString path = programFile(c.file);
        answers(path, {});

        if (c.card)
            modLoad::SendProgramToCard();
        else
            modLoad::SendProgramToLogger();

        EXPECT_EQ(messageBoxes(),
                  QStringList{QStringLiteral("critical|The file ") + path +
                              QStringLiteral(" holds no program lines, so nothing was sent to "
                                             "the veloMiner: its program was left as it "
                                             "is.     ")});
        EXPECT_TRUE(logger.sim().received().isEmpty()) << logger.sim().received().toStdString();
        EXPECT_EQ(logger.store().memoryProgram, (QList<QByteArray>{"BEGIN\"KEEP\"", "RA4S"}));
        EXPECT_EQ(logger.store().dataErasures, 0);
        EXPECT_FALSE(modLoad::ProgramSent);
    }

    // One program line among the comments is a program: sent as the file holds it, without
    // the byte-order mark an editor put before it.
    responder.clear();
    Logger logger(Older(), home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    modOptions::ShowLoadMessages = false;
    answers(programFile("\xEF\xBB\xBF' pump station 7\r\n\r\n  \"RA\" 'rate\r\n"), {});
    modLoad::SendProgramToLogger();
    EXPECT_EQ(messageBoxes(), QStringList{SuccessBox(logger.label())});
    EXPECT_EQ(logger.store().memoryProgram, (QList<QByteArray>{"' pump station 7", "  \"RA\" 'rate"}));
}

// A file far beyond a 16-bit count goes whole, its progress counted in full; a path with
// double quotes around it opens without them.
TEST_F(ProgramDownload, ALargeFileIsSentWholeAndCounted) {
    Logger logger(Older(false), home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    QByteArray program;
    const QByteArray line = "1DC(1)=" + QByteArray(93, 'A');
    for (int n = 0; n < 700; ++n)
        program += line + "\r\n";
    const QString path = programFile(program);
    modOptions::ShowLoadMessages = false;
    answers(QLatin1Char('"') + path + QLatin1Char('"'), {});

    modLoad::SendProgramToLogger();

    EXPECT_EQ(messageBoxes(), QStringList{SuccessBox(logger.label())});
    EXPECT_EQ(logger.store().memoryProgram.size(), 700);
    EXPECT_EQ(logger.store().memoryProgram.last(), line);
    EXPECT_EQ(frmMessages::instance().progressMaximum(), 70000);
    EXPECT_EQ(frmMessages::instance().progressValue(), 70000);
    EXPECT_EQ(programload::CharacterCount(program), 70000);
}

// Lines end at CR LF, LF or a lone CR; the bytes reach the logger unchanged.
TEST(ProgramLines, LineEndsAndBytes) {
    struct Case {
        QByteArray file;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"x\r\r\ny", {"x", "", "y"}},
        {"\xe9\xff", {QString::fromLatin1("\xe9\xff")}},
    };
    const testenv::TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        home.writeFile(QStringLiteral("p"), c.file);
        QFile file(home.file(QStringLiteral("p")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        programload::ProgramLines lines(file);
        QStringList read;
        QString line;
        while (lines.next(line))
            read << line;
        EXPECT_EQ(read, c.lines);
        qint64 count = 0;
        for (const QString& l : c.lines)
            count += l.size();
        EXPECT_EQ(programload::CharacterCount(c.file), count);
    }
}

// Started for a program file: the path after the first blank (blanks in it kept) is sent
// and the program ends; without a blank nothing is sent.
TEST_F(ProgramDownload, TheCommandLineNamesTheFile) {
    Logger logger(Older(), home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    const QString path = programFile("RA1S\r\n", QStringLiteral("my prog.cmd"));
    modOptions::ShowLoadMessages = false;

    modPanelState::CommandLine = QStringLiteral("::1");
    modLoad::SendProgramToLogger();
    EXPECT_TRUE(logger.sim().received().isEmpty());
    EXPECT_TRUE(responder.boxes().empty());

    modPanelState::CommandLine = QStringLiteral("::1 ") + path;
    modLoad::SendProgramToLogger();
    EXPECT_EQ(modLoad::ProgramFile, path);
    EXPECT_EQ(logger.store().memoryProgram, QList<QByteArray>{"RA1S"});
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(chooser(), nullptr);
}

// The options window closing ends the program: a long download sends no further line and
// claims no success.
TEST_F(ProgramDownload, TheProgramEndingStopsALongDownload) {
    Logger logger(Older(false), home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    chooseLongProgram();
    qsizetype atAbort = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (atAbort < 0 && logger.store().memoryProgram.size() >= 3) {
            atAbort = logger.store().memoryProgram.size();
            modPanelState::AbortRequested = true;
        }
    });
    watch.start(1);

    modLoad::SendProgramToLogger();

    watch.stop();
    ASSERT_GE(atAbort, 3);
    platform::PumpForMs(50);
    // The line sent just before the flag was seen may still have been on its way.
    EXPECT_LE(logger.store().memoryProgram.size(), atAbort + 1);
    EXPECT_TRUE(messageBoxes().isEmpty());
    EXPECT_FALSE(modLoad::CardMode);
}

// A link that drops in the middle of the file ends the download with a box that says so:
// never the success box, and nothing more is sent.
TEST_F(ProgramDownload, ALinkLostMidFileIsReportedNotSuccess) {
    Logger logger(Older(false), home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    chooseLongProgram();
    bool dropped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!dropped && logger.store().memoryProgram.size() >= 3) {
            dropped = true;
            logger.dropLink();
        }
    });
    watch.start(1);

    modLoad::SendProgramToLogger();

    watch.stop();
    ASSERT_TRUE(dropped);
    EXPECT_LT(logger.store().memoryProgram.size(), 200);
    const QStringList boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("critical|The link to the ") + logger.label() +
                                    QStringLiteral(" was lost after line ")))
        << boxes[0].toStdString();
}

// With a language file the texts are built from its entries and the fixed pieces; the
// memory question carries the place note while a card is plugged in.
TEST_F(ProgramDownload, TheLanguageFileGivesTheTexts) {
    for (int entry : {330, 333, 335, 337, 339, 340, 583, 585, 586, 587, 588, 603, 614, 615, 616})
        modLanguage::SetLangText(entry, QStringLiteral("L") + QString::number(entry));
    modLanguage::LanguageInUse = true;
    recordEveryStatus();
    sim::Scenario scenario = Older();
    scenario.cardPresent = true;
    scenario.cardData = true;
    Logger logger(scenario, home, Via::Tcp);
    ASSERT_TRUE(logger.ok());
    const QString path = programFile("RA1S\r\n");
    answers(path, {dlg::vbYes, dlg::vbYes});

    modLoad::SendProgramToLogger();

    const QString label = logger.label();
    EXPECT_EQ(messageBoxes(),
              (QStringList{QStringLiteral("information|L585 ") + label +
                               QStringLiteral(". L586. L583.\r\rL587 : \r\r") + path +
                               QStringLiteral("\r\rL588.     "),
                           QStringLiteral("exclamation|L614 ") + label + QStringLiteral(". L615. \r\rL616."),
                           QStringLiteral("information|L603 ") + label + QStringLiteral(" .     ")}));
    for (const QString& status :
         {QStringLiteral("L339 ..."), QStringLiteral("L340"), QStringLiteral("L333 ..."),
          QStringLiteral("L335"), QStringLiteral("L337 ..."),
          QStringLiteral("L330 ") + label + QStringLiteral(" ...")})
        EXPECT_TRUE(sawStatus(status)) << status.toStdString();
    EXPECT_FALSE(logger.store().cardData);
    EXPECT_EQ(logger.store().memoryProgram, QList<QByteArray>{"RA1S"});
}

}  // namespace
