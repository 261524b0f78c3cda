// The terminal window against the logger simulator: the lines its send pane sends, what its
// receive pane shows of a long stream, its stored place and size, the link it closes and the
// load buttons it holds while open.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>
#include <functional>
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
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/frmReceive.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/frmTransmit.h"
#include "options/maintenance/modConnect.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modStartUp.h"
#include "platform/Clock.h"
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
    // The terminal opened by the options window's Terminal button on the logger of slot 1,
    // whose link fields are `port` (a COM port, or the address ":" the port).
    frmTerminal& openOn(const QString& port, const QString& model = QStringLiteral("VX422")) {
        vm::Model[1] = model;
        vm::PortOrAddress[1] = port;
        const qsizetype colon = port.indexOf(QLatin1Char(':'));
        vm::IpAddress[1] = colon < 0 ? QString() : port.left(colon);
        vm::IpPort[1] = colon < 0 ? QString() : port.mid(colon + 1);
        vm::BaudOrPhone[1] = colon < 0 ? QStringLiteral("9600") : QString();
        vm::ParityOrModemInit[1] = colon < 0 ? QStringLiteral("None") : QString();
        vm::DataBitsOrModemBaud[1] = colon < 0 ? QStringLiteral("8") : QString();
        vm::StopBits[1] = colon < 0 ? QStringLiteral("1") : QString();
        vm::FlowControl[1] = colon < 0 ? QStringLiteral("NOFC") : QString();
        frmOptions& options = frmOptions::instance();
        modMessages::EnableOptionsControls();
        options.cbxUnload_VeloMiners->clear();
        options.cbxUnload_VeloMiners->addItem(QStringLiteral("Logger 1"));
        options.cbxUnload_VeloMiners->setCurrentIndex(0);
        options.cmdTerminal->click();
        return frmTerminal::instance();
    }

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

// A line typed into the terminal's send pane and sent with Enter reaches the logger.
bool TerminalReaches(QPlainTextEdit* sendBox, sim::LoggerSim& logger, const QString& line) {
    sendBox->clear();
    TypeInto(sendBox, line);
    Press(sendBox, Qt::Key_Return);
    return PumpUntil([&] { return logger.commandsReceived().contains(line.toLatin1()); });
}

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

// A line without line ends, however long, is shown in lines of a bounded length, so each
// chunk costs the pane the same; nothing of it is lost, and the terminal text keeps it whole.
TEST_F(Terminal, ALongLineWithoutLineEndsIsShownInBoundedLines) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    frmTerminal::Open();
    QByteArray line;
    for (int i = 0; line.size() < 300000; ++i)
        line += QByteArray::number(i) + ';';
    sim.logger.reply(line);
    // Every character shown: the document counts one more per line (its line ends).
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QTextDocument* pane = receiveBox()->document();
            return pane->characterCount() - pane->blockCount() == line.size();
        },
        60000));

    QTextDocument* pane = receiveBox()->document();
    for (QTextBlock block = pane->firstBlock(); block.isValid(); block = block.next())
        ASSERT_LE(block.text().size(), frmReceive::kDisplayLine) << block.blockNumber();
    EXPECT_EQ(pane->blockCount(), (line.size() + frmReceive::kDisplayLine - 1) / frmReceive::kDisplayLine);
    EXPECT_EQ(receiveBox()->toPlainText().remove(QLatin1Char('\n')), QString::fromLatin1(line));
    EXPECT_EQ(frmTaskbar::instance().txtTerminal.Text(), QString::fromLatin1(line));

    // The next line end ends the long line; a short line after it is shown whole.
    sim.logger.reply("\r\nOK\r\n");
    ASSERT_TRUE(PumpUntil([] { return receiveBox()->toPlainText().endsWith(QLatin1String("\nOK\n")); }));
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

// The whole first line of a box lies inside what the box shows.
bool ShowsALine(QPlainTextEdit* box) {
    return box->isVisible() && box->viewport()->rect().contains(box->cursorRect());
}

// Sizes in options.ini the screen cannot show open the terminal at the size of a new
// options.ini; whatever the stored heights, the send pane shows a whole line to type in, and the
// receive pane a line of the reply.
TEST_F(Terminal, StoredSizesItCannotShowTakeTheDefaultAndLeaveRoomToType) {
    constexpr int kAny = -1;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize screen = free.size();
    // The screen's free area in twips, and a pixel more.
    const QString screenWidth = QString::number(screen.width() * 15);
    const QString screenHeight = QString::number(screen.height() * 15);
    const QString pastWidth = QString::number(screen.width() * 15 + 15);
    const QString pastHeight = QString::number(screen.height() * 15 + 15);
    struct Case {
        QString width;
        QString height;
        QString send;
        QSize window;  // in pixels, where neither the screen nor the panes change it
        int sendHeight;
    };
    const Case cases[] = {
        {"6345", "5880", "2000", {423, 392}, 133},
        {"0", "0", "0", {423, 392}, 133},
        {"-7500", "-4", "-2000", {423, 392}, 133},
        {"1e30", "1e30", "1e30", {423, 392}, 133},
        {"abc", "abc", "abc", {423, 392}, 133},
        {pastWidth, pastHeight, pastHeight, {423, 392}, 133},
        {screenWidth, screenHeight, "2000", {kAny, kAny}, 133},
        {"9000", "7000", "4", {600, 466}, kAny},
        {"9000", "7000", "6990", {600, 466}, kAny},
        {"4", "300", "150", {423, kAny}, kAny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.width + QStringLiteral(" x ") + c.height + QStringLiteral(", send pane ") + c.send)
                         .toStdString());
        home.writeFile(QStringLiteral("options.ini"),
                       (QStringLiteral("TerminalTop=4\r\nTerminalLeft=0\r\nTerminalWidth=") + c.width +
                        QStringLiteral("\r\nTerminalHeight=") + c.height +
                        QStringLiteral("\r\nTransmitHeight1=") + c.send + QStringLiteral("\r\n"))
                           .toLatin1());
        modOptions::Reset();
        modOptions::ReadTerminalSettings();
        frmTerminal& terminal = frmTerminal::Open();
        QMdiSubWindow* send = terminal.transmitWindow();
        QMdiSubWindow* receive = terminal.receiveWindow();
        EXPECT_TRUE(free.contains(terminal.frameGeometry()))
            << terminal.frameGeometry().width() << " x " << terminal.frameGeometry().height();
        if (c.window.width() != kAny) {
            EXPECT_EQ(terminal.width(), c.window.width());
        }
        if (c.window.height() != kAny) {
            EXPECT_EQ(terminal.height(), c.window.height());
        }
        if (c.sendHeight != kAny) {
            EXPECT_EQ(send->height(), c.sendHeight);
        }
        EXPECT_EQ(receive->geometry(), QRect(0, 0, terminal.width(), terminal.height() - send->height()));
        EXPECT_EQ(send->geometry(), QRect(0, receive->height(), terminal.width(), send->height()));

        TypeInto(sendBox(), QStringLiteral("STATUS4"));
        receiveBox()->setPlainText(QStringLiteral("VX422 SN 004711"));
        EXPECT_TRUE(PumpUntil([] { return ShowsALine(sendBox()) && ShowsALine(receiveBox()); }))
            << "send pane " << send->height() << " px, its box shows " << sendBox()->viewport()->height()
            << "; receive pane " << receive->height() << " px, its box shows "
            << receiveBox()->viewport()->height();
        close(terminal);
    }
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

// Once the logger's link is gone, the terminal no longer says it is connected.
TEST_F(Terminal, TheCaptionSaysWhenTheLinkIsGone) {
    sim::Scenario scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.data.dropFrom = QStringLiteral("BYE");
    sim::LoggerSim logger(scenario);
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());

    frmTerminal& terminal = openOn(QStringLiteral("127.0.0.1:") + QString::number(tcp.port()));
    ASSERT_TRUE(terminal.windowTitle().startsWith(QStringLiteral(" Connected to the ")));
    TypeInto(sendBox(), QStringLiteral("BYE"));
    Press(sendBox(), Qt::Key_Return);

    EXPECT_TRUE(PumpUntil([&] { return terminal.windowTitle() == QStringLiteral(" Not Connected"); }))
        << terminal.windowTitle().toStdString();
    EXPECT_FALSE(modConnect::LinkOpen());
    close(terminal);
}

// A line is sent only on a link that is up for the terminal: one sent while the terminal
// still connects, on a link a connection test has taken, or with no link at all reaches no
// logger, and the receive pane says so. Once connected, the line goes out.
TEST_F(Terminal, ALineTheLinkCannotTakeIsNotSentAndTheReceivePaneSaysSo) {
    const QString connecting = QStringLiteral(
        "[Not sent: the terminal is still connecting to the veloMiner. Send it again once it is connected.]");
    const QString taken = QStringLiteral(
        "[Not sent: a search or a connection test is using the link. Send it again once it has finished.]");
    const QString none = QStringLiteral(
        "[Not sent: the terminal is not connected to a veloMiner. Close the terminal and open it again to "
        "connect.]");
    enum class When { Connecting, TestRunning, NotConnected };
    struct Case {
        const char* name;
        Via via;
        When when;
        Key send;
        QString note;
    };
    const Case cases[] = {
        {"Enter while connecting over TCP", Via::Tcp, When::Connecting, kEnter, connecting},
        {"Alt+A while connecting on a serial line",
         Via::Pty,
         When::Connecting,
         {Qt::Key_A, Qt::AltModifier},
         connecting},
        {"Enter while a connection test has the link", Via::Tcp, When::TestRunning, kEnter, taken},
        {"Enter with no link", Via::Tcp, When::NotConnected, kEnter, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testenv::RefusingPort nowhere;
        ASSERT_NE(nowhere.port(), 0);
        dialoguetest::PortBench bench(home);
        sim::LoggerSim tcpLogger(sim::Scenario::forModel(QStringLiteral("VX422")));
        sim::TcpTransport tcp(&tcpLogger);
        ASSERT_TRUE(tcp.listen());
        sim::LoggerSim* logger = &tcpLogger;
        QString where = QStringLiteral("127.0.0.1:") +
                        QString::number(c.when == When::NotConnected ? nowhere.port() : tcp.port());
        if (c.via == Via::Pty) {
            logger = bench.add(4, sim::Scenario::forModel(QStringLiteral("VX422")));
            ASSERT_TRUE(logger);
            where = QStringLiteral("4");
        }
        const auto sendLine = [&] {
            TypeInto(sendBox(), QStringLiteral("STATUS1"));
            Press(sendBox(), c.send.key, c.send.modifiers);
        };

        // The line is sent as soon as the link is open while the terminal still connects.
        QObject scope;
        bool sentWhileConnecting = false;
        auto* typist = new QTimer(&scope);
        typist->setInterval(5);
        QObject::connect(typist, &QTimer::timeout, &scope, [&] {
            if (!modPanelState::TerminalConnecting || !modConnect::LinkOpen() || !frmTerminal::isLoaded())
                return;
            typist->stop();
            EXPECT_TRUE(
                frmTerminal::instance().windowTitle().startsWith(QStringLiteral(" Looking for a VX422")))
                << frmTerminal::instance().windowTitle().toStdString();
            sendLine();
            sentWhileConnecting = true;
        });
        if (c.when == When::Connecting) typist->start();
        frmTerminal& terminal = openOn(where);
        typist->stop();
        ASSERT_EQ(terminal.windowTitle().startsWith(QStringLiteral(" Connected to the ")),
                  c.when != When::NotConnected)
            << terminal.windowTitle().toStdString();
        if (c.when == When::Connecting) {
            ASSERT_TRUE(sentWhileConnecting);
        } else {
            modMaintenanceState::AddFormTesting = c.when == When::TestRunning;
            sendLine();
            modMaintenanceState::AddFormTesting = false;
        }

        EXPECT_EQ(receiveBox()->toPlainText(), c.note + QStringLiteral("\n"));
        EXPECT_EQ(frmTransmit::instance().BoxText(), QStringLiteral("STATUS1\r\n"))
            << "the box keeps the line";
        if (c.when != When::NotConnected) {
            // A line sent now reaches the logger; the one refused never did.
            EXPECT_TRUE(TerminalReaches(sendBox(), *logger, QStringLiteral("STATUS2")));
            EXPECT_FALSE(logger->commandsReceived().contains("STATUS1"));
            EXPECT_FALSE(logger->received().contains("STATUS1"));
        }
        close(terminal);
    }
}

// A link the terminal says is not connected takes no line, and the receive pane says so: a
// logger that answers as another model than the one stored leaves the socket open, but it
// is not the terminal's logger. A connection nothing accepts (its error box says so) is not
// waited for: the terminal says "Not Connected" at once, at the programs' own pace, rather
// than looking for the logger on it for seconds.
TEST_F(Terminal, ALinkTheTerminalSaysIsNotConnectedTakesNoLine) {
    const QString none = QStringLiteral(
        "[Not sent: the terminal is not connected to a veloMiner. Close the terminal and open it again to "
        "connect.]");
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX422")));
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    frmTerminal& other =
        openOn(QStringLiteral("127.0.0.1:") + QString::number(tcp.port()), QStringLiteral("VX727 Series 2"));
    EXPECT_EQ(other.windowTitle(), QStringLiteral(" Not Connected"));
    ASSERT_TRUE(modConnect::LinkOpen()) << "the socket stays open";
    logger.clearReceived();
    TypeInto(sendBox(), QStringLiteral("STATUS1"));
    Press(sendBox(), Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([&] { return receiveBox()->toPlainText().contains(none); }))
        << receiveBox()->toPlainText().toStdString();
    platform::PumpForMs(50);
    EXPECT_FALSE(logger.received().contains("STATUS1")) << logger.received().toStdString();
    close(other);

    // At the pace of the programs themselves, as a user waits.
    const double scale = platform::TimeScale();
    platform::SetTimeScale(1);
    const testenv::RefusingPort nowhere;
    ASSERT_NE(nowhere.port(), 0);
    const platform::Stopwatch watch;
    frmTerminal& refused = openOn(QStringLiteral("127.0.0.1:") + QString::number(nowhere.port()));
    const double took = watch.elapsedMs();
    platform::SetTimeScale(scale);
    EXPECT_EQ(refused.windowTitle(), QStringLiteral(" Not Connected"));
    // The failure's own pause of a second; five pauses for a connection would be five seconds.
    EXPECT_LT(took, 4000) << "the terminal kept looking for a logger on a refused connection";
    close(refused);
}

// The manual setup window's Test and its closing touch only the link they open: the
// terminal's link stays the one its lines go to, and it still says it is connected. A
// serial Test while the terminal holds the serial port is refused with a box.
TEST_F(Terminal, TheManualSetupWindowLeavesTheTerminalsLinkAlone) {
    struct Case {
        const char* name;
        Via terminalVia;
        Via testVia;
    };
    const Case cases[] = {
        {"terminal and test over TCP", Via::Tcp, Via::Tcp},
        {"terminal over TCP, test on a serial line", Via::Tcp, Via::Pty},
        {"terminal on a serial line, test over TCP", Via::Pty, Via::Tcp},
        {"terminal and test on serial lines: refused", Via::Pty, Via::Pty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        // The terminal's logger on COM 4 or TCP, the tested one on COM 5 or TCP.
        dialoguetest::PortBench bench(home);
        const auto vx422 = sim::Scenario::forModel(QStringLiteral("VX422"));
        std::vector<std::unique_ptr<sim::LoggerSim>> tcpLoggers;
        std::vector<std::unique_ptr<sim::TcpTransport>> tcp;
        auto logger = [&](Via via, int port, QString& where) -> sim::LoggerSim* {
            if (via == Via::Pty) {
                where = QString::number(port);
                return bench.add(port, vx422);
            }
            tcpLoggers.push_back(std::make_unique<sim::LoggerSim>(vx422));
            tcp.push_back(std::make_unique<sim::TcpTransport>(tcpLoggers.back().get()));
            if (!tcp.back()->listen()) return nullptr;
            where = QString::number(tcp.back()->port());
            return tcpLoggers.back().get();
        };
        QString heldAt;
        QString testedAt;
        sim::LoggerSim* held = logger(c.terminalVia, 4, heldAt);
        sim::LoggerSim* tested = logger(c.testVia, 5, testedAt);
        ASSERT_TRUE(held && tested);
        frmTerminal& terminal =
            openOn(c.terminalVia == Via::Tcp ? QStringLiteral("127.0.0.1:") + heldAt : heldAt);
        ASSERT_TRUE(terminal.windowTitle().startsWith(QStringLiteral(" Connected to the ")))
            << terminal.windowTitle().toStdString();
        const QString caption = terminal.windowTitle();

        QPointer<frmAddVeloMiner> w = ShowAddVeloMiner(false);
        if (c.testVia == Via::Tcp) {
            w->optEthernet->click();
            w->txtIP->setText(QStringLiteral("127.0.0.1"));
            w->txtTCPPort->setText(testedAt);
        } else {
            w->cbxPort->setCurrentText(testedAt);
            w->cbxBaud->setCurrentText(QStringLiteral("9600"));
        }
        w->cmdTest->click();
        const bool refused = c.terminalVia == Via::Pty && c.testVia == Via::Pty;
        ASSERT_EQ(responder.boxes().size(), 1u);
        if (refused) {
            EXPECT_EQ(
                responder.boxes()[0].text,
                QStringLiteral("The terminal holds the link on Com 4. Close the terminal before you test or "
                               "reset a serial line.     "));
            EXPECT_TRUE(tested->received().isEmpty());
        } else {
            EXPECT_TRUE(responder.boxes()[0].text.startsWith(QStringLiteral("Found a VX422 ")));
        }
        w->optDialup->click();
        w->cmdCancel->click();
        QCoreApplication::processEvents();

        EXPECT_EQ(terminal.windowTitle(), caption);
        EXPECT_TRUE(TerminalReaches(sendBox(), *held, QStringLiteral("STATUS1")));
        EXPECT_FALSE(held->commandsReceived().contains("at&h")) << "the closing on the modem page";
        EXPECT_FALSE(held->commandsReceived().contains("atz"));
        close(terminal);
    }
}

// After View and Cancel made another logger the last one handled, a Test in the window
// opened by Add gives the options window's list and buttons back.
TEST_F(Terminal, ATestFromTheAddWindowGivesTheOptionsWindowBack) {
    SimLogger tested(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport tcp(&tested.logger);
    ASSERT_TRUE(tcp.listen());
    vm::Model[1] = QStringLiteral("VX422");
    vm::PortOrAddress[1] = QStringLiteral("4");
    vm::LoggerKey[1] = QStringLiteral("::2");
    vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
    frmOptions& options = frmOptions::instance();
    options.cbxUnload_VeloMiners->clear();
    options.cbxUnload_VeloMiners->addItem(QStringLiteral("Logger 1"));
    options.cbxUnload_VeloMiners->setCurrentIndex(0);
    modMessages::EnableOptionsControls();
    options.cmdUnload_View->click();
    ASSERT_TRUE(VeloMinerForms[1]);
    VeloMinerForms[1]->cmdCancel->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(vm::CurrentVeloMiner, 1);
    // No messages window yet, as in a program that has shown none: the Test's brings it up,
    // which locks the options window's controls.
    frmMessages::unloadInstance();
    ASSERT_TRUE(options.cmdUnload_Add->isEnabled());

    options.cmdUnload_Add->click();
    QPointer<frmAddVeloMiner> w = options.findChild<frmAddVeloMiner*>();
    ASSERT_TRUE(w);
    w->optEthernet->click();
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    w->txtTCPPort->setText(QString::number(tcp.port()));
    w->cmdTest->click();
    ASSERT_EQ(responder.boxes().size(), 1u);
    w->cmdCancel->click();
    QCoreApplication::processEvents();

    for (QWidget* control : std::initializer_list<QWidget*>{
             options.cbxUnload_VeloMiners, options.cmdUnload_View, options.cmdUnload_Add,
             options.cmdUnload_Delete, options.cmdUnload_FindVelominers, options.cmdOk})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

}  // namespace

namespace {

// Escape closes a terminal that holds no logger's link ("Not Connected"), as its close box
// does: the link's end, the options written, the Terminal button given back. So it does where
// a socket stays open to a device that is not the logger. A terminal that talks to a logger is
// not closed by it.
TEST_F(Terminal, EscapeClosesATerminalThatIsNotConnected) {
    const testenv::RefusingPort nowhere;
    ASSERT_NE(nowhere.port(), 0);
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX422")));
    sim::TcpTransport tcp(&logger);
    ASSERT_TRUE(tcp.listen());
    modPanelState::OptionsShown = true;
    struct Case {
        const char* name;
        quint16 port;
        const char* model;  // the model stored for the logger
        bool connected;
    };
    const Case cases[] = {
        {"a connection refused", nowhere.port(), "VX422", false},
        {"a socket open to another model", tcp.port(), "VX727 Series 2", false},
        {"connected", tcp.port(), "VX422", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("options.ini")));
        frmTerminal& terminal =
            openOn(QStringLiteral("127.0.0.1:") + QString::number(c.port), QLatin1String(c.model));
        ASSERT_EQ(terminal.windowTitle().startsWith(QStringLiteral(" Connected to the ")), c.connected)
            << terminal.windowTitle().toStdString();
        if (!c.connected) {
            ASSERT_EQ(terminal.windowTitle(), QStringLiteral(" Not Connected"));
        }
        ASSERT_FALSE(frmOptions::instance().cmdTerminal->isEnabled());

        ASSERT_TRUE(testenv::Press(&terminal, Qt::Key_Escape));

        if (c.connected) {
            // A closing hides the window at once and unloads it from the event loop.
            EXPECT_TRUE(terminal.isVisible());
            QCoreApplication::processEvents();
            EXPECT_TRUE(frmTerminal::isLoaded());
            EXPECT_TRUE(modMaintenanceState::TerminalOpen);
            EXPECT_TRUE(TerminalReaches(sendBox(), logger, QStringLiteral("STATUS1")));
            close(terminal);
        } else {
            EXPECT_TRUE(PumpUntil([] { return !frmTerminal::isLoaded(); }));
            EXPECT_FALSE(modMaintenanceState::TerminalOpen);
            EXPECT_FALSE(modConnect::LinkOpen()) << "the link is closed";
            EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("options.ini"))))
                << "closing writes the options";
        }
        EXPECT_TRUE(frmOptions::instance().cmdTerminal->isEnabled());
    }
}

// The options window's Apply is lit by a change of an option only: opening the manual setup
// window and testing there, a logger's window, or the terminal, give the window back as they
// found it. A change made before them stays to be applied.
TEST_F(Terminal, TheOptionsWindowsApplyIsLitOnlyByAChange) {
    SimLogger tested(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport tcp(&tested.logger);
    ASSERT_TRUE(tcp.listen());
    vm::Model[1] = QStringLiteral("VX422");
    vm::PortOrAddress[1] = QStringLiteral("127.0.0.1:") + QString::number(tcp.port());
    vm::IpAddress[1] = QStringLiteral("127.0.0.1");
    vm::IpPort[1] = QString::number(tcp.port());
    vm::LoggerKey[1] = QStringLiteral("::2");
    vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
    frmOptions& options = frmOptions::instance();
    options.cbxUnload_VeloMiners->clear();
    options.cbxUnload_VeloMiners->addItem(QStringLiteral("Logger 1"));
    options.cbxUnload_VeloMiners->setCurrentIndex(0);
    modMessages::EnableOptionsControls();
    // As the opening leaves it.
    options.cmdApply->setEnabled(false);
    modPanelState::OptionsShown = true;
    // No messages window yet: the first operation's brings it up and holds the controls.
    frmMessages::unloadInstance();

    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Add, Test and Cancel",
         [&] {
             options.cmdUnload_Add->click();
             QPointer<frmAddVeloMiner> w = options.findChild<frmAddVeloMiner*>();
             ASSERT_TRUE(w);
             w->optEthernet->click();
             w->txtIP->setText(QStringLiteral("127.0.0.1"));
             w->txtTCPPort->setText(QString::number(tcp.port()));
             w->cmdTest->click();
             w->cmdCancel->click();
             QCoreApplication::processEvents();
         }},
        {"View and the logger's window closed",
         [&] {
             options.cmdUnload_View->click();
             ASSERT_TRUE(VeloMinerForms[1]);
             VeloMinerForms[1]->cmdCancel->click();
             QCoreApplication::processEvents();
         }},
        {"Terminal opened and closed",
         [&] {
             options.cmdTerminal->click();
             ASSERT_TRUE(frmTerminal::isLoaded());
             close(frmTerminal::instance());
         }},
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "after a change" : "nothing changed");
        if (changed) options.chkShowDir->click();
        ASSERT_EQ(options.cmdApply->isEnabled(), changed);
        for (const auto& [name, action] : actions) {
            SCOPED_TRACE(name);
            responder.clear();
            ASSERT_EQ(options.cmdApply->isEnabled(), changed);
            action();
            EXPECT_TRUE(options.cmdUnload_Add->isEnabled()) << "the options window was given back";
            EXPECT_EQ(options.cmdApply->isEnabled(), changed);
            // Each action starts from the window as the opening or the change left it.
            options.cmdApply->setEnabled(changed);
        }
    }
    // Apply writes the change and goes out; the next operation leaves it out.
    options.cmdApply->click();
    EXPECT_FALSE(options.cmdApply->isEnabled());
    actions[1].second();
    EXPECT_FALSE(options.cmdApply->isEnabled());
}

}  // namespace
