#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "options/maintenance/frmReceive.h"
#include "platform/Dialogs.h"
#include "tests/library/LinkTestSupport.h"

using linktest::PumpUntil;
namespace D = platform::Dialogs;

namespace {

// This process's TCP socket whose own end is the local port, or -1.
int SocketOfPort(quint16 port) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

}  // namespace

class ReceivePath : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetProgram(); }
    void TearDown() override {
        linktest::ResetProgram();
        frmReceive::unloadInstance();
    }
    frmTaskbar& taskbar = frmTaskbar::instance();
};

TEST_F(ReceivePath, ReplyBufferIsEmptiedPast65500Characters) {
    linktest::SetBuffer(QString(65499, QLatin1Char('a')));
    taskbar.txtCharacterWindow.append(QStringLiteral("b"));
    EXPECT_EQ(taskbar.txtCharacterWindow.Length(), 65500);
    // The append that passes the limit is lost with everything before it.
    modReceive::SocketRxData = QStringLiteral("cd");
    taskbar.ProcessReceivedData(links::Connection::Ethernet);
    EXPECT_EQ(taskbar.txtCharacterWindow.Text(), QString());
    EXPECT_TRUE(taskbar.txtTerminal.Text().endsWith(QStringLiteral("cd")))
        << "the terminal text keeps a longer history of its own";
}

TEST_F(ReceivePath, TerminalPaneShowsTheTerminalTextFromTheEventLoopUnlessAConnectionIsBeingMade) {
    modMaintenanceState::TerminalOpen = true;
    auto shown = [] { return frmReceive::instance().txtReceive->toPlainText(); };
    auto chunk = [&](const char* text) {
        bool earlierEventRan = false;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] { earlierEventRan = true; });
        modReceive::SocketRxData = QString::fromLatin1(text);
        taskbar.ProcessReceivedData(links::Connection::Ethernet);
        EXPECT_FALSE(earlierEventRan) << "no event runs inside the receive path";
        QCoreApplication::processEvents();
        EXPECT_TRUE(earlierEventRan);
    };
    chunk("first ");
    EXPECT_EQ(shown(), QStringLiteral("first "));
    modPanelState::SearchRunning = true;
    chunk("second ");
    EXPECT_EQ(shown(), QStringLiteral("first "));
    modPanelState::SearchRunning = false;
    chunk("third");
    EXPECT_EQ(shown(), QStringLiteral("first second third"));
    EXPECT_EQ(taskbar.txtCharacterWindow.Text(), QStringLiteral("first second third"));
    // A new page for the terminal: the pane starts again with what follows.
    taskbar.txtTerminal.clear();
    chunk("fourth");
    EXPECT_EQ(shown(), QStringLiteral("fourth"));
}

class TcpLink : public ReceivePath {
protected:
    void SetUp() override {
        ReceivePath::SetUp();
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    }
    QTcpSocket* accept() {
        if (!PumpUntil([&] { return server.hasPendingConnections(); })) return nullptr;
        return server.nextPendingConnection();
    }
    void open() {
        QString protocol = QStringLiteral("TCP");
        modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()),
                                  protocol);
    }
    QTcpServer server;
};

TEST_F(TcpLink, ConnectSendReceiveAndPeerClose) {
    open();
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::Ethernet);
    EXPECT_FALSE(modReceive::TcpConnected);
    // Sent before the connection is up: lost without a word.
    modCommand::SendCommand(QStringLiteral("early"));
    ASSERT_TRUE(PumpUntil([] { return modReceive::TcpConnected; }));
    EXPECT_EQ(modRS232::CurrentComPort, 9);
    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);

    modCommand::SendCommand(QStringLiteral("TEST0"));
    ASSERT_TRUE(PumpUntil([&] { return peer->bytesAvailable() >= 7; }));
    EXPECT_EQ(peer->readAll(), QByteArray("TEST0\r\n"));

    peer->write("T,veloMiner 422 \r\n");
    modReply::WaitForReply(QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 100000, false);
    EXPECT_EQ(modReply::LastResponse, QStringLiteral("veloMiner 422 "));

    peer->close();
    ASSERT_TRUE(PumpUntil([] { return modCommand::ConnectionType == links::Connection::None; }));
    EXPECT_FALSE(modReceive::TcpConnected);
    modCommand::SendCommand(QStringLiteral("after close"));
    modReply::Delay(50);
}

// Over the network a command is sent once the far end has taken it: the wait for that lasts
// while the far end takes bytes, however many are waiting, and ends once it has taken none
// for a while, saying so.
TEST_F(TcpLink, TheWaitUntilSentLastsWhileTheFarEndTakesBytes) {
    // Both systems' buffers fixed and small: left to themselves they grow with a slow reader
    // (a loaded machine) until they hold all that is sent, and nothing would wait.
    const int small = 64 * 1024;
    ASSERT_EQ(::setsockopt(static_cast<int>(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small,
                           sizeof small),
              0);
    open();
    ASSERT_TRUE(PumpUntil([] { return modReceive::TcpConnected; }));
    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);
    peer->setReadBufferSize(4096);
    const int ours = SocketOfPort(peer->peerPort());
    ASSERT_GE(ours, 0);
    ASSERT_EQ(::setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    auto& socket = taskbar.Winsock1(modEthernet::SocketIndex);
    // More than the far end's system takes before its program reads: at 1200 baud this
    // would take hours.
    const QString line(1000, QLatin1Char('S'));
    for (int i = 0; i < 2000; ++i)
        modCommand::SendCommand(line);
    ASSERT_TRUE(PumpUntil([&] { return socket.BytesToSend() > 0; }));

    // The far end reads slowly but steadily: everything leaves, and nothing is said.
    qint64 read = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &reader, [&] { read += peer->read(64 * 1024).size(); });
    reader.start(5);
    EXPECT_EQ(modCommand::WaitUntilSent(taskbar.MSComm1, &socket), QString());
    EXPECT_EQ(socket.BytesToSend(), 0);
    reader.stop();

    // A far end that reads nothing any more (far more than its system and ours hold between
    // them): the wait ends and says why.
    for (int i = 0; i < 2000; ++i)
        modCommand::SendCommand(line);
    EXPECT_EQ(modCommand::WaitUntilSent(taskbar.MSComm1, &socket),
              QStringLiteral("the network had taken none of it for 10 seconds (the veloMiner reads nothing, "
                             "or the connection is broken)"));
    modEthernet::CloseEthernet();
}

TEST_F(TcpLink, TwoOpensInARowSendOnTheSecond) {
    open();
    QTcpSocket* first = accept();
    open();
    QTcpSocket* second = accept();
    ASSERT_TRUE(first && second);
    const int newest = modEthernet::SocketIndex;
    ASSERT_TRUE(
        PumpUntil([&] { return taskbar.Winsock1(newest).State() == platform::Winsock::sckConnected; }));
    EXPECT_EQ(taskbar.Winsock1(newest - 1).State(), platform::Winsock::sckConnected);
    modCommand::SendCommand(QStringLiteral("STATUS"));
    ASSERT_TRUE(PumpUntil([&] { return second->bytesAvailable() >= 8; }));
    EXPECT_EQ(first->bytesAvailable(), 0);
    modEthernet::CloseEthernet();
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
}

TEST_F(TcpLink, SocketErrorShowsItsBoxAndClosesUnlessALoginTestRuns) {
    const quint16 port = server.serverPort();
    server.close();
    D::ScriptedResponder responder;
    QString protocol = QStringLiteral("TCP");
    modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(port), protocol);
    ASSERT_TRUE(PumpUntil([&] { return !responder.boxes().empty(); }));
    const auto& box = responder.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Ethernet Engine : Error"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error number 10061.               \r\n")))
        << box.text.toStdString();
    EXPECT_EQ(box.iconName(), QStringLiteral("exclamation"));
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);

    responder.clear();
    modPanelState::SMTPTestSession = true;
    modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(port), protocol);
    ASSERT_TRUE(PumpUntil(
        [&] { return taskbar.Winsock1(modEthernet::SocketIndex).State() == platform::Winsock::sckError; }));
    modReply::Delay(20);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::Ethernet)
        << "the login test handles its own failure";
}
