#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include "tests/sim/SimStage.h"

// The stage reached over TCP on the loopback address, as a logger behind a network
// interface. Every connection talks to the same stage, so its state outlives a
// connection and a test can reconnect. Bytes from any connection reach the stage;
// answers go to the newest connection that is still open.
namespace sim {

class TcpTransport : public QObject {
    Q_OBJECT
public:
    explicit TcpTransport(SimStage* stage, QObject* parent = nullptr);
    ~TcpTransport() override;

    // Listens on 127.0.0.1; port 0 takes any free port.
    bool listen(quint16 port = 0);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    int connectionCount() const { return static_cast<int>(clients_.size()); }
    // The far end closes every open connection.
    void closeConnections();

private:
    void accept();
    void send(const QByteArray& bytes);

    QPointer<SimStage> stage_;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> clients_;
};

}  // namespace sim
