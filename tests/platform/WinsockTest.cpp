/*
 * Checks that Winsock elements are reached by index through a WinsockArray and report through the
 * array's signals, each carrying the element's index. A connection to a local QTcpServer moves
 * through its states: a send before the link is up fails, data arrives through DataArrival, and a
 * peer close raises Closed. A refused port raises Error instead.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "platform/Clock.h"
#include "platform/Winsock.h"
#include "tests/common/TestEnv.h"

using testenv::PumpUntil;

TEST(Winsock, ConnectSendReceiveAndPeerClose) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    platform::WinsockArray array;
    std::vector<QString> events;
    QObject::connect(&array, &platform::WinsockArray::Connected,
                     [&](int i) { events.push_back(QStringLiteral("connect %1").arg(i)); });
    QObject::connect(&array, &platform::WinsockArray::Closed,
                     [&](int i) { events.push_back(QStringLiteral("close %1").arg(i)); });
    QByteArray arrived;
    QObject::connect(&array, &platform::WinsockArray::DataArrival,
                     [&](int i, qint64) { arrived += array(i).GetDataBytes(); });

    platform::Winsock& s = array.Load(1);
    s.RemoteHost = QStringLiteral("127.0.0.1");
    s.RemotePort = server.serverPort();
    s.Connect();
    // Before the connection is up a send is dropped.
    EXPECT_EQ(s.SendData(QStringLiteral("lost\r\n")), platform::Winsock::kErrWrongState);
    ASSERT_TRUE(PumpUntil(
        [&] { return s.State() == platform::Winsock::sckConnected && server.hasPendingConnections(); }));
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("connect 1")});
    QTcpSocket* peer = server.nextPendingConnection();

    EXPECT_EQ(s.SendData(QStringLiteral("TEST0\r\n")), 0);
    // Seven is the length of "TEST0\r\n".
    ASSERT_TRUE(PumpUntil([&] { return peer->bytesAvailable() >= 7; }));
    EXPECT_EQ(peer->readAll(), QByteArray("TEST0\r\n"));

    // The byte 0xE9 checks that bytes arrive as sent, with no text conversion.
    peer->write("T,\xe9\r\n");
    ASSERT_TRUE(PumpUntil([&] { return arrived.size() >= 5; }));
    EXPECT_EQ(arrived, QByteArray("T,\xe9\r\n"));

    peer->close();
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), QStringLiteral("close 1"));
    // A peer close leaves the element in sckClosing until its own Close moves it to sckClosed.
    EXPECT_EQ(s.State(), platform::Winsock::sckClosing);
    s.Close();
    EXPECT_EQ(s.State(), platform::Winsock::sckClosed);
}

TEST(Winsock, RefusedConnectionRaisesTheErrorEvent) {
    const testenv::RefusingPort nowhere;
    const quint16 port = nowhere.port();
    ASSERT_NE(port, 0);

    platform::WinsockArray array;
    int number = 0;
    QObject::connect(&array, &platform::WinsockArray::Error, [&](int, int n, const QString&) { number = n; });
    array.Load(2).Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(PumpUntil([&] { return number != 0; }));
    EXPECT_EQ(number, platform::Winsock::kErrConnectionRefused);
    EXPECT_EQ(array(2).State(), platform::Winsock::sckError);
    // With only element 2 loaded, element 0 still reports as existing and UBound is 2.
    EXPECT_TRUE(array.Exists(0));
    EXPECT_EQ(array.UBound(), 2);
}
