/*
 * Routes each command line to the serial or socket sender, waits for sent output to leave this
 * computer, and splits records into fields. ConnectionType is the state they share: whoever opens
 * or closes a link sets it, and SendCommand and WaitUntilSent read it.
 */
#include "library/modCommand.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/MSComm.h"
#include "platform/Winsock.h"

namespace modCommand {

links::Connection ConnectionType = links::Connection::None;

void Reset() {
    ConnectionType = links::Connection::None;
}

// With ConnectionType None, or any other value, the line is dropped without a word.
void SendCommand(const QString& line) {
    if (ConnectionType == links::Connection::ComPort) {
        modRS232::ComPortSend(line);
    } else if (ConnectionType == links::Connection::Ethernet) {
        modEthernet::SendEthernet(line);
    }
}

namespace {

// What the open link has not sent yet.
qint64 PendingOutput(const platform::MSComm& port, const platform::Winsock* socket) {
    // A closed serial port or an absent socket counts as nothing pending, so WaitUntilSent returns
    // empty at once.
    switch (ConnectionType) {
        case links::Connection::ComPort:
            return port.PortOpen() ? port.OutBufferCount() : 0;
        case links::Connection::Ethernet:
            return socket ? socket->BytesToSend() : 0;
        default:
            return 0;
    }
}

}  // namespace

QString WaitUntilSent(platform::MSComm& port, const platform::Winsock* socket) {
    qint64 pending = PendingOutput(port, socket);
    if (pending <= 0) return QString();
    const bool serial = ConnectionType == links::Connection::ComPort;
    if (!serial) {
        // A network takes bytes at its own pace: the wait lasts while they keep leaving (the
        // far end acknowledges them), and ends once none has left for a while.
        constexpr double kStillMs = 10000;
        platform::Stopwatch still;
        // least is the lowest count seen so far; only a drop below it restarts the stopwatch, so a
        // count that stalls or grows ends the wait ten seconds after the last progress.
        qint64 least = pending;
        while ((pending = PendingOutput(port, socket)) > 0) {
            if (pending < least) {
                least = pending;
                still.restart();
            } else if (still.elapsedMs() >= kStillMs) {
                break;
            }
            platform::PumpEvents(10);
        }
        if (pending <= 0) return QString();
        return QStringLiteral("the network had taken none of it for ") +
               QString::number(std::lround(kStillMs / 1000)) +
               QStringLiteral(" seconds (the veloMiner reads nothing, or the connection is broken)");
    }
    // Ten bits a byte at the port's rate.
    bool ok = false;
    // The rate is the text before the first comma of the settings, e.g. 9600 from "9600,n,8,1";
    // text that does not parse to a positive number falls back to 1200.
    int baud = port.Settings().section(QLatin1Char(','), 0, 0).toInt(&ok);
    if (!ok || baud <= 0) baud = 1200;
    // For example, 960 bytes at 9600 baud: 960 × 10 × 1000 / 9600 = 1000 ms, plus 2000, gives a
    // 3000 ms limit, reported as 3 seconds.
    const double limitMs = 2000 + static_cast<double>(pending) * 10 * 1000 / baud;
    const platform::Stopwatch watch;
    while ((pending = PendingOutput(port, socket)) > 0) {
        if (watch.elapsedMs() >= limitMs) break;
        platform::PumpEvents(10);
    }
    if (pending <= 0) return QString();
    const QString seconds = QString::number(std::lround(limitMs / 1000));
    port.setOutBufferCount(0);
    return QStringLiteral("the line had not taken it after ") + seconds +
           QStringLiteral(
               " seconds (the veloMiner's flow control held it back, or nothing reads at its end), and "
               "what was left of it was dropped");
}

QString GetField(const QString& record, int n, QString& delimiters) {
    if (delimiters.isEmpty()) delimiters = QStringLiteral(",");
    if (record.isEmpty() || record.size() > 10000 || n < 1 || n > 500) return QString();
    int piece = 1;
    qsizetype start = 0;
    // The loop runs one past the end so the end of the record closes the last piece; each
    // delimiter character cuts on its own, so "a,,b" gives "" as piece 2, "b" as piece 3 and empty
    // for piece 4.
    for (qsizetype i = 0; i <= record.size(); ++i) {
        if (i == record.size() || delimiters.contains(record.at(i))) {
            if (piece == n) return record.mid(start, i - start);
            ++piece;
            start = i + 1;
        }
    }
    return QString();
}

QString GetField(const QString& record, int n, const QString& delimiters) {
    QString copy = delimiters;
    return GetField(record, n, copy);
}

}  // namespace modCommand
