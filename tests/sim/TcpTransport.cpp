/*
 * Connects a SimStage to clients of a loopback TCP server. Each accepted socket's bytes go to the
 * stage through heardOn, a rate of 0 and feed, while the stage's output signal reaches send(),
 * which writes only to the newest socket still connected. Flow control follows each socket's
 * queued byte count: above the high mark the transport reports a backlog, and bytesWritten clears
 * it at or below the low mark. The stage's linkDropped closes every connection; the destructor
 * does the same and withdraws any backlog, so the stage is not left held back.
 */
#include "tests/sim/TcpTransport.h"

#include <QHostAddress>

namespace sim {
namespace {
// Output waits while more than this is queued in a socket, and goes on once it is
// down to the low mark: memory stays flat however long the stream.
constexpr qint64 kBacklogHigh = 256 * 1024;
// The gap between the marks keeps the backlog from flipping on every write: with 300 KiB queued it
// is set, and it clears only once the socket has drained to 64 KiB.
constexpr qint64 kBacklogLow = 64 * 1024;
}  // namespace

TcpTransport::TcpTransport(SimStage* stage, QObject* parent) : QObject(parent), stage_(stage) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpTransport::accept);
    connect(stage, &SimStage::output, this, &TcpTransport::send);
    connect(stage, &SimStage::linkDropped, this, &TcpTransport::closeConnections);
}

TcpTransport::~TcpTransport() {
    closeConnections();
    if (stage_) stage_->setBacklog(this, false);
}

bool TcpTransport::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void TcpTransport::accept() {
    // nextPendingConnection returns null once the queue is empty, so one signal takes every
    // connection that arrived before it was handled.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clients_ << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray bytes = socket->readAll();
            if (!stage_) return;
            stage_->heardOn(this);
            stage_->setLineBaud(0);
            stage_->feed(bytes);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (stage_ && socket->bytesToWrite() <= kBacklogLow) stage_->setBacklog(this, false);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clients_.removeAll(socket);
            socket->deleteLater();
            if (!stage_) return;
            stage_->setBacklog(this, false);
            stage_->hostClosed();
        });
        if (stage_) stage_->hostOpened();
    }
}

void TcpTransport::send(const QByteArray& bytes) {
    if (!stage_ || !stage_->answersOn(this)) return;
    // Walking from the back finds the most recently accepted socket that is still connected;
    // entries whose socket was deleted read as null and are skipped, and only that one socket is
    // written.
    for (auto it = clients_.crbegin(); it != clients_.crend(); ++it) {
        QTcpSocket* socket = *it;
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            if (socket->bytesToWrite() > kBacklogHigh) stage_->setBacklog(this, true);
            return;
        }
    }
}

void TcpTransport::closeConnections() {
    // The list is copied because disconnectFromHost can emit disconnected at once, and that
    // handler removes the socket from clients_.
    const auto clients = clients_;
    for (const auto& socket : clients) {
        if (socket) socket->disconnectFromHost();
    }
}

}  // namespace sim
