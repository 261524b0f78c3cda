// The terminal window against the logger simulator: the lines its send pane sends, what its
// receive pane shows of a long stream, its stored place and size, the link it closes and the
// load buttons it holds while open.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <memory>
#include <vector>

#include "library/TerminalText.h"
#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmReceive.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/frmTransmit.h"
#include "options/maintenance/modConnect.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modStartUp.h"
#include "platform/EndProgram.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/sim/TcpTransport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
using testenv::PumpUntil;
namespace vm = modVeloMinerSettings;

class Terminal : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
        // The values of a new options.ini.
        modOptions::TerminalWidth = 6345;
        modOptions::TerminalHeight = 5880;
        modOptions::TransmitHeight1 = 2000;
    }
    void TearDown() override {
        frmTerminal::unloadInstance();
        modStartUp::SetProgramArguments(std::nullopt);
        platform::SetEndHandler(nullptr);
        DialogueTest::TearDown();
    }
    static void close(frmTerminal& terminal) {
        terminal.close();
        ASSERT_TRUE(PumpUntil([] { return !frmTerminal::isLoaded(); }));
    }
    static QPlainTextEdit* sendBox() { return frmTransmit::instance().txtTransmit; }
    static QPlainTextEdit* receiveBox() { return frmReceive::instance().txtReceive; }

    std::vector<int> ends;
};

// A key with its Shift, Ctrl and Alt state, or a text typed.
struct Key {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* typed = nullptr;
};
Key Type(const char* text) {
    return {Qt::Key_unknown, Qt::NoModifier, text};
}
const Key kEnter{Qt::Key_Return};

// A key going down and up in a box, as the keyboard gives it.
void Press(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(box, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(box, &up);
}
void TypeInto(QWidget* box, const QString& text) {
    for (QChar c : text)
        Press(box, Qt::Key_unknown, Qt::NoModifier, QString(c));
}
const Key kShiftEnter{Qt::Key_Return, Qt::ShiftModifier};

TEST_F(Terminal, TheSendPaneSendsTheLinesItsKeysMake) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    frmTerminal::Open();

    struct Case {
        const char* name;
        std::vector<Key> keys;
        QByteArray sent;  // what the logger receives
        QString box;      // the send box afterwards, lines separated by CR LF
    };
    const Case cases[] = {
        {"Enter sends the line", {Type("STATUS1"), kEnter}, "STATUS1\r\n", "STATUS1\r\n"},
        {"a second line starts with the LF before it",
         {Type("STATUS1"), kEnter, Type("SET A 10% of  2"), kEnter},
         "STATUS1\r\n\nSET A 10% of  2\r\n",
         "STATUS1\r\nSET A 10% of  2\r\n"},
        {"Enter inside the first line sends to the end of the box",
         {Type("L1"),
          kShiftEnter,
          Type("L2"),
          kShiftEnter,
          Type("L3"),
          {Qt::Key_Home, Qt::ControlModifier},
          {Qt::Key_Right},
          kEnter},
         "L1\r\nL2\r\nL3\r\n",
         "L1\r\nL2\r\nL3\r\n"},
        {"Shift+Enter only breaks the line", {Type("L1"), kShiftEnter, Type("L2")}, "", "L1\r\nL2"},
        {"Ctrl+Enter and Alt+Enter send as Enter",
         {Type("A"), {Qt::Key_Return, Qt::ControlModifier}, Type("B"), {Qt::Key_Enter, Qt::AltModifier}},
         "A\r\n\nB\r\n",
         "A\r\nB\r\n"},
        {"Alt+A sends the whole box ended by CR LF",
         {Type("L1"), kShiftEnter, Type("L2"), {Qt::Key_A, Qt::AltModifier}},
         "L1\r\nL2\r\n\r\n",
         "L1\r\nL2\r\n"},
        {"Alt+C empties the send box only", {Type("L1"), {Qt::Key_C, Qt::AltModifier}}, "", ""},
        {"Ctrl+A and Alt+Shift+C are the box's own",
         {Type("ab"), {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier}},
         "",
         "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendBox()->clear();
        sim.logger.clearReceived();
        for (const Key& k : c.keys) {
            if (k.typed)
                TypeInto(sendBox(), QString::fromUtf8(k.typed));
            else
                Press(sendBox(), k.key, k.modifiers);
        }
        EXPECT_EQ(frmTransmit::instance().BoxText(), c.box);
        EXPECT_EQ(frmTransmit::instance().BoxCaret(), c.box.size()) << "the caret ends at the end";
        // A last line marks the end of what the keys sent.
        modCommand::SendCommand(QStringLiteral("END"));
        ASSERT_TRUE(PumpUntil([&] { return sim.logger.received().endsWith("END\r\n"); }));
        EXPECT_EQ(sim.logger.received(), c.sent + "END\r\n");
    }
}

TEST_F(Terminal, TheReceivePaneKeepsTheNewestMegabyteOfALongStream) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    frmTerminal::Open();

    // About 4 MB of numbered lines, in CR LF, sent as fast as the link takes them.
    constexpr int kLines = 60000;
    QByteArray stream;
    for (int i = 1; i <= kLines; ++i)
        stream +=
            QStringLiteral("%1 ").arg(i, 6, 10, QLatin1Char('0')).toLatin1() + QByteArray(60, 'x') + "\r\n";
    sim.logger.reply(stream + "END");
    ASSERT_TRUE(PumpUntil([] { return receiveBox()->document()->lastBlock().text() == QLatin1String("END"); },
                          60000));

    QTextDocument* pane = receiveBox()->document();
    const auto bound = TerminalText::kHistory + TerminalText::kSlack;
    EXPECT_LE(pane->characterCount(), bound);
    // The oldest text goes from a line start: the newest megabyte, less at most one line.
    EXPECT_GE(pane->characterCount(), TerminalText::kHistory - 67);
    EXPECT_LE(frmTaskbar::instance().txtTerminal.Length(), bound);
    // Whole lines, CR LF as one line end, the newest last and in order.
    const QTextBlock first = pane->firstBlock();
    const int firstNumber = first.text().left(6).toInt();
    EXPECT_EQ(first.text().size(), 67) << first.text().toStdString();
    EXPECT_EQ(pane->blockCount(), kLines - firstNumber + 2);
    EXPECT_EQ(pane->lastBlock().previous().text().left(7), QStringLiteral("060000 "));

    // Alt+C: the next text received is shown without the earlier.
    Press(receiveBox(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(receiveBox()->toPlainText().isEmpty());
    EXPECT_TRUE(frmTaskbar::instance().txtTerminal.Text().isEmpty());
    sim.logger.reply("<<\r\nSTATUS\r");
    ASSERT_TRUE(PumpUntil([] { return receiveBox()->toPlainText().endsWith(QLatin1String("STATUS\n")); }));
    sim.logger.reply("\nOK");
    ASSERT_TRUE(PumpUntil([] { return receiveBox()->toPlainText().endsWith(QLatin1String("OK")); }));
    EXPECT_EQ(receiveBox()->toPlainText(), QStringLiteral("<<\nSTATUS\nOK"))
        << "a CR LF split between two chunks is one line end";
}

TEST_F(Terminal, PlaceAndSizeGoThroughOptionsIniAndThePanesStayTiled) {
    home.writeFile(QStringLiteral("options.ini"),
                   "TerminalTop=0\r\nTerminalLeft=0\r\nTerminalWidth=0\r\nTerminalHeight=5880\r\n"
                   "TransmitHeight1=2000\r\n");
    modOptions::ReadTerminalSettings();
    frmTerminal* terminal = &frmTerminal::Open();
    auto check = [&](QRect window, int receiveHeight) {
        EXPECT_EQ(terminal->pos(), window.topLeft());
        EXPECT_EQ(terminal->size(), window.size());
        EXPECT_EQ(terminal->receiveWindow()->geometry(), QRect(0, 0, window.width(), receiveHeight));
        EXPECT_EQ(terminal->transmitWindow()->geometry(),
                  QRect(0, receiveHeight, window.width(), window.height() - receiveHeight));
    };
    // 6345 x 5880 twips, a send pane of 2000 twips.
    check(QRect(0, 0, 423, 392), 392 - 133);
    EXPECT_EQ(terminal->windowTitle(), QStringLiteral(" Terminal"));

    // The lower edge of the receive pane drawn down 500 twips: the send pane follows.
    terminal->receiveWindow()->resize(423, 259 + 33);
    check(QRect(0, 0, 423, 392), 292);
    // The send pane's lower edge drawn up leaves a gap: tiling stops until the window is resized.
    terminal->transmitWindow()->resize(423, 60);
    EXPECT_TRUE(terminal->TerminalTilingOff);
    EXPECT_EQ(terminal->receiveWindow()->height(), 292);
    terminal->move(30, 40);
    terminal->resize(500, 400);
    EXPECT_FALSE(terminal->TerminalTilingOff);
    check(QRect(30, 40, 500, 400), 292);

    // Maximised, each pane has half; restored, the receive pane half and the send pane the rest.
    terminal->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return terminal->isMaximized() && terminal->height() > 400; }));
    const int half = terminal->height() / 2;
    EXPECT_EQ(terminal->receiveWindow()->height(), half);
    EXPECT_EQ(terminal->transmitWindow()->geometry(), QRect(0, half, terminal->width(), half));
    terminal->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !terminal->isMaximized() && terminal->height() == 400; }));
    check(QRect(30, 40, 500, 400), 200);

    close(*terminal);
    const QByteArray written = home.readFile(QStringLiteral("options.ini"));
    for (const char* line : {"TerminalTop=600\r\n", "TerminalLeft=450\r\n", "TerminalWidth=7500\r\n",
                             "TerminalHeight=6000\r\n", "TransmitHeight1=3000\r\n"})
        EXPECT_TRUE(written.contains(line)) << line << "\n" << written.toStdString();

    modOptions::Reset();
    modOptions::ReadTerminalSettings();
    terminal = &frmTerminal::Open();
    check(QRect(30, 40, 500, 400), 200);
}

// Closing closes the link: the socket, or the COM port; a search that has taken the link
// meanwhile keeps it.
TEST_F(Terminal, ClosingClosesTheLinkUnlessASearchHasTakenIt) {
    for (Via via : {Via::Tcp, Via::Pty}) {
        for (bool search : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(via) + (search ? " search" : ""));
            SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
            ASSERT_TRUE(sim.open(via));
            frmTerminal& terminal = frmTerminal::Open();
            modPanelState::SearchRunning = search;
            close(terminal);
            modPanelState::SearchRunning = false;
            EXPECT_FALSE(modMaintenanceState::TerminalOpen);
            if (via == Via::Tcp) {
                EXPECT_EQ(modCommand::ConnectionType == links::Connection::Ethernet, search);
                EXPECT_TRUE(PumpUntil([&] { return sim.tcpConnections() == (search ? 1 : 0); }));
            } else {
                EXPECT_EQ(frmTaskbar::instance().MSComm1.PortOpen(), search);
            }
            EXPECT_TRUE(ends.empty());
        }
    }
}

// A terminal opened for a command line that keeps it, or with "&" on the command line, ends
// the program when it closes.
TEST_F(Terminal, ClosingEndsTheProgramForACommandIconOrAnAmpersand) {
    struct Case {
        bool iconTerminal;
        QStringList arguments;
        bool ends;
    };
    const Case cases[] = {
        {false, {}, false},
        {true, {QStringLiteral("::5 %STATUS%")}, true},
        {false, {QStringLiteral("::5&")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        ends.clear();
        modPanelState::IconTerminal = c.iconTerminal;
        modStartUp::SetProgramArguments(c.arguments);
        close(frmTerminal::Open());
        EXPECT_EQ(ends, c.ends ? std::vector<int>{0} : std::vector<int>{});
        modPanelState::IconTerminal = false;
    }
}

TEST_F(Terminal, WhileOpenItHoldsEveryLoggerWindowsLoadButtons) {
    vm::Model[1] = QStringLiteral("VX722");
    vm::Model[2] = QStringLiteral("VX422");
    auto* older = new frmVeloMiners(1);
    auto buttons = [](frmVeloMiners* f) {
        return std::vector<QPushButton*>{f->cmdProgram,   f->cmdProgramClear, f->cmdCard,
                                         f->cmdCardClear, f->cmdFlash,        f->cmdFlashClear};
    };
    for (QPushButton* b : buttons(older))
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    frmTerminal& terminal = frmTerminal::Open();
    // Opened meanwhile, or given its buttons back by an operation: still held.
    auto* later = new frmVeloMiners(2);
    vm::CurrentVeloMiner = 1;
    modMessages::EnableVeloMinerFormButtons();
    for (frmVeloMiners* f : {older, later})
        for (QPushButton* b : buttons(f))
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Nothing starts from a held window.
    older->cmdProgramClear->click();
    EXPECT_TRUE(responder.boxes().empty());

    close(terminal);
    for (QPushButton* b : buttons(older))
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : buttons(later))
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// The options window's Terminal button: the terminal opens, the selected logger is connected
// for it, and the button stays disabled until the terminal closes.
TEST_F(Terminal, TheTerminalButtonConnectsTheSelectedLoggerForTheTerminal) {
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX422")));
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    vm::Model[1] = QStringLiteral("VX422");
    vm::PortOrAddress[1] = QStringLiteral("127.0.0.1:") + QString::number(tcp.port());
    vm::IpAddress[1] = QStringLiteral("127.0.0.1");
    vm::IpPort[1] = QString::number(tcp.port());

    frmOptions& options = frmOptions::instance();
    modMessages::EnableOptionsControls();
    modPanelState::OptionsShown = true;
    options.cbxUnload_VeloMiners->addItem(QStringLiteral("Logger 1"));
    for (int selected : {-1, 0}) {
        SCOPED_TRACE(selected);
        options.cbxUnload_VeloMiners->setCurrentIndex(selected);
        logger.clearReceived();
        ASSERT_TRUE(options.cmdTerminal->isEnabled());
        options.cmdTerminal->click();
        ASSERT_TRUE(frmTerminal::isLoaded());
        frmTerminal& terminal = frmTerminal::instance();
        EXPECT_FALSE(options.cmdTerminal->isEnabled());
        // The options window given back by another window: still one terminal at a time.
        modMessages::EnableOptionsControls();
        EXPECT_FALSE(options.cmdTerminal->isEnabled());
        EXPECT_FALSE(modPanelState::TerminalConnecting);
        EXPECT_EQ(modConnect::VeloMinerConnected, selected == 0);
        if (selected == 0) {
            EXPECT_TRUE(terminal.windowTitle().startsWith(QStringLiteral(" Connected to the ")))
                << terminal.windowTitle().toStdString();
            EXPECT_TRUE(receiveBox()->toPlainText().isEmpty()) << "the terminal starts on an empty page";
            TypeInto(sendBox(), QStringLiteral("TEST0"));
            Press(sendBox(), Qt::Key_Return);
            ASSERT_TRUE(PumpUntil([&] { return logger.commandsReceived().contains("TEST0"); }));
            ASSERT_TRUE(PumpUntil([] { return receiveBox()->toPlainText().startsWith(QLatin1String("T,")); }))
                << "the logger's answer is shown";
        } else {
            EXPECT_TRUE(logger.received().isEmpty());
        }
        close(terminal);
        EXPECT_TRUE(options.cmdTerminal->isEnabled());
        EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    }
}

}  // namespace
