/*
 * Runs each numbered element of WinsockArray as a TCP client over its own QSslSocket, which
 * Connect creates anew each time and Close or a new Connect discards. wire() connects the socket's
 * signals to handlers that update the element's state number and TLS state and raise the array's
 * DataArrival, Connected, Closed and Error signals with the element's index. A connected element
 * can call StartTLS and then AwaitTLS, which pumps events until the handlers have settled the
 * handshake. The array owns its elements in a map keyed by index.
 */
#include "platform/Winsock.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslError>
#include <algorithm>

#include "platform/Clock.h"
#include "platform/TlsTrust.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace platform {

long Winsock::PortFromText(const QString& text) {
    bool ok = false;
    const long number = text.trimmed().toLong(&ok);
    // Anything that does not convert to a number, or falls outside the range, gives 0: " 80 "
    // gives 80, "70000" and "http" give 0.
    return ok && number >= 0 && number <= 65535 ? number : 0;
}

Winsock::Winsock(WinsockArray* owner, int index) : owner_(owner), index_(index) {}
Winsock::~Winsock() {
    if (socket_) {
        // Detaching first keeps the signals that abort may raise from reaching the handlers of an
        // element being destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

int Winsock::State() const {
    return state_;
}

void Winsock::wire() {
    QSslSocket* s = socket_.get();
    connect(s, &QSslSocket::encrypted, this, [this] {
        // Only a running handshake becomes Secured, so an encrypted signal cannot undo a failure
        // already recorded.
        if (tls_ == Tls::Handshaking) tls_ = Tls::Secured;
    });
    // The reasons a certificate is refused; the toolkit then ends the connection.
    connect(s, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList reasons;
        for (const QSslError& error : errors)
            reasons << error.errorString();
        // The disconnected and error handlers fill tlsError_ only while it is empty, so these
        // certificate reasons are the ones kept.
        tlsError_ = reasons.join(QStringLiteral("; "));
    });
    connect(s, &QTcpSocket::connected, this, [this] {
        state_ = sckConnected;
        // Every signal carries the index, so one handler in the program serves all elements.
        Q_EMIT owner_->Connected(index_);
    });
    connect(s, &QTcpSocket::readyRead, this, [this] {
        // The count is everything buffered and not yet fetched, not just what this read added.
        if (socket_) Q_EMIT owner_->DataArrival(index_, socket_->bytesAvailable());
    });
    connect(s, &QTcpSocket::disconnected, this, [this] {
        if (tls_ == Tls::Handshaking) {
            tls_ = Tls::Failed;
            if (tlsError_.isEmpty()) tlsError_ = QStringLiteral("the server closed the connection");
        }
        // Only an element that had connected reports Closed; it stays sckClosing until Close sets
        // sckClosed.
        if (state_ == sckConnected) {
            state_ = sckClosing;
            Q_EMIT owner_->Closed(index_);
        }
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (tls_ == Tls::Handshaking) {
            tls_ = Tls::Failed;
            if (tlsError_.isEmpty())
                tlsError_ = socket_ ? socket_->errorString() : QStringLiteral("Socket error");
        }
        // The TLS failure above is still recorded, but the state and the Error signal are left to
        // the disconnected handler.
        if (e == QAbstractSocket::RemoteHostClosedError) return;  // reported as a close
        int number = 0;
        QString text;
        switch (e) {
            case QAbstractSocket::ConnectionRefusedError:
                number = kErrConnectionRefused;
                text = QStringLiteral("Connection is forcefully rejected");
                break;
            case QAbstractSocket::HostNotFoundError:
                number = kErrHostNotFound;
                text = QStringLiteral("Authoritative answer: Host not found");
                break;
            case QAbstractSocket::SocketTimeoutError:
                number = kErrTimedOut;
                text = QStringLiteral("Connection timed out");
                break;
            // Every other socket error is reported as a reset, with the toolkit's own text.
            default:
                number = kErrConnectionReset;
                text = socket_ ? socket_->errorString() : QStringLiteral("Socket error");
                break;
        }
        state_ = sckError;
        Q_EMIT owner_->Error(index_, number, text);
    });
}

void Winsock::Connect() {
    // A second Connect drops the old socket without raising any event for it.
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_.reset();
    }
    socket_ = std::make_unique<QSslSocket>();
    tls_ = Tls::Plain;
    tlsError_.clear();
    // What has not been taken yet stays with the system, which slows the sender down:
    // however much a peer sends, the program holds no more than this of it.
    socket_->setReadBufferSize(kReadBufferBytes);
    wire();
    state_ = sckConnecting;
    // The port is cut to 16 bits; PortFromText yields only values that fit.
    socket_->connectToHost(RemoteHost, static_cast<quint16>(RemotePort));
}

void Winsock::Connect(const QString& host, long port) {
    RemoteHost = host;
    RemotePort = port;
    Connect();
}

void Winsock::Close() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_.reset();
    }
    // Close works from any state, even when no socket exists.
    state_ = sckClosed;
    tls_ = Tls::Plain;
}

int Winsock::SendData(const QByteArray& bytes) {
    if (!socket_ || state_ != sckConnected) return kErrWrongState;
    socket_->write(bytes);
    // flush writes what it can now instead of waiting for the event loop.
    socket_->flush();
    return 0;
}

qint64 Winsock::BytesToSend() const {
    if (!socket_) return 0;
    qint64 pending = BytesBuffered();
    int queued = 0;
    const qintptr fd = socket_->socketDescriptor();
    // SIOCOUTQ gives what the system still holds unsent or unacknowledged; if the call fails, only
    // the element's own buffer counts. Example: 100 bytes buffered and 300 queued give 400.
    if (fd >= 0 && ::ioctl(static_cast<int>(fd), SIOCOUTQ, &queued) == 0 && queued > 0) pending += queued;
    return pending;
}

qint64 Winsock::BytesBuffered() const {
    // Under TLS, bytesToWrite counts plain bytes not yet encrypted and encryptedBytesToWrite
    // counts encrypted bytes not yet written.
    return socket_ ? socket_->bytesToWrite() + socket_->encryptedBytesToWrite() : 0;
}

void Winsock::failTls(const QString& reason) {
    // Close resets tls_ to Plain, so Failed and the reason must be set after it.
    Close();
    tls_ = Tls::Failed;
    tlsError_ = reason;
}

void Winsock::StartTLS(const QString& serverName) {
    tlsError_.clear();
    if (!socket_ || state_ != sckConnected) return failTls(QStringLiteral("the connection is closed"));
    if (!QSslSocket::supportsSsl()) return failTls(QStringLiteral("TLS is not available on this computer"));
    QSslConfiguration config = socket_->sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // With no list from the trust store the socket's default authorities stay; an empty list fails
    // instead of trusting nothing.
    if (const auto authorities = TrustedAuthorities()) {
        if (authorities->isEmpty())
            return failTls(QStringLiteral("no trusted certificate in ") + TrustStoreFile());
        config.setCaCertificates(*authorities);
    }
    socket_->setSslConfiguration(config);
    socket_->setPeerVerifyName(serverName);
    // Handshaking is set before the handshake starts, so the handlers see it whatever they receive
    // first.
    tls_ = Tls::Handshaking;
    socket_->startClientEncryption();
}

Winsock::Tls Winsock::AwaitTLS(double limitMs) {
    const Stopwatch watch;
    while (tls_ == Tls::Handshaking) {
        const double left = limitMs - watch.elapsedMs();
        if (left <= 0) {
            failTls(QStringLiteral("the server did not complete the secure connection in time"));
            break;
        }
        // Each wait is the remaining time rounded up and held to 1 to 10 ms: 3.2 ms left waits 4,
        // 250 ms left waits 10.
        PumpEvents(std::clamp(static_cast<int>(left + 0.999), 1, 10));
    }
    // A failure that a handler recorded leaves the socket open; this closes it and keeps the
    // recorded reason.
    if (tls_ == Tls::Failed && state_ != sckClosed) failTls(tlsError_);
    return tls_;
}

QByteArray Winsock::GetDataBytes() {
    // readAll empties the buffer, so BytesReceived is 0 afterwards.
    return socket_ ? socket_->readAll() : QByteArray();
}

qint64 Winsock::BytesReceived() const {
    return socket_ ? socket_->bytesAvailable() : 0;
}

WinsockArray::WinsockArray(QObject* parent) : QObject(parent) {
    // Element 0 exists from the start, before any Load.
    Load(0);
}
WinsockArray::~WinsockArray() = default;

Winsock& WinsockArray::Load(int index) {
    auto it = elements_.find(index);
    if (it != elements_.end()) return *it->second;
    auto element = std::make_unique<Winsock>(this, index);
    Winsock& ref = *element;
    elements_.emplace(index, std::move(element));
    return ref;
}

void WinsockArray::CloseAll() {
    // The elements stay loaded; only their connections end.
    for (auto& [index, element] : elements_)
        element->Close();
}

}  // namespace platform
