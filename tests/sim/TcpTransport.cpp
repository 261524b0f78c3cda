#include "tests/sim/TcpTransport.h"

#include <QHostAddress>

namespace sim {

TcpTransport::TcpTransport(SimStage* stage, QObject* parent) : QObject(parent), stage_(stage) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpTransport::accept);
    connect(stage, &SimStage::output, this, &TcpTransport::send);
}

TcpTransport::~TcpTransport() {
    closeConnections();
}

bool TcpTransport::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void TcpTransport::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clients_ << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray bytes = socket->readAll();
            if (!stage_) return;
            stage_->setLineBaud(0);
            stage_->feed(bytes);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clients_.removeAll(socket);
            socket->deleteLater();
            if (stage_) stage_->hostClosed();
        });
        if (stage_) stage_->hostOpened();
    }
}

void TcpTransport::send(const QByteArray& bytes) {
    for (auto it = clients_.crbegin(); it != clients_.crend(); ++it) {
        QTcpSocket* socket = *it;
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            return;
        }
    }
}

void TcpTransport::closeConnections() {
    const auto clients = clients_;
    for (const auto& socket : clients) {
        if (socket) socket->disconnectFromHost();
    }
}

}  // namespace sim
