#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <map>
#include <memory>

// The socket control array: elements indexed as the programs index them, each a TCP
// client over QSslSocket, with the control's state numbers and its events. Nothing
// here ever listens. A connection can be secured with TLS once a server has agreed to it
// (SMTP STARTTLS, FTP AUTH TLS); the server's certificate is then checked against the
// trusted authorities (TlsTrust.h) and the server's name.
namespace platform {

class WinsockArray;

class Winsock : public QObject {
    Q_OBJECT
public:
    enum State {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckConnectionPending = 3,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9
    };
    static constexpr int sckTCPProtocol = 0;
    static constexpr int sckUDPProtocol = 1;
    static constexpr int kErrWrongState = 40006;
    static constexpr int kErrConnectionRefused = 10061;
    static constexpr int kErrTimedOut = 10060;
    static constexpr int kErrHostNotFound = 11001;
    static constexpr int kErrConnectionReset = 10054;
    // The most an element holds of what its peer sent and nobody fetched yet.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    // The RemotePort a port text gives: its number when it is one of 0 to 65535 (blanks
    // around it allowed), else 0.
    static long PortFromText(const QString& text);

    // TLS on the connection: none yet, the handshake running, secured, or failed (the
    // connection is then closed, and TlsError() says why).
    enum class Tls { Plain, Handshaking, Secured, Failed };

    Winsock(WinsockArray* owner, int index);
    ~Winsock() override;

    int Index() const { return index_; }
    int Protocol = sckTCPProtocol;
    QString RemoteHost;
    long RemotePort = 0;

    int State() const;
    void Connect();
    void Connect(const QString& host, long port);
    void Close();
    // Sends the bytes; an element that is not connected drops them and returns 40006.
    int SendData(const QByteArray& bytes);
    int SendData(const QString& text) { return SendData(text.toLatin1()); }
    // Bytes handed to SendData that the peer has not yet received: those still in the
    // element's own buffer and those the system has not sent or seen acknowledged.
    qint64 BytesToSend() const;
    // The part of those still in the element's own buffer: what the program holds of them.
    qint64 BytesBuffered() const;
    QByteArray GetDataBytes();
    QString GetData() { return QString::fromLatin1(GetDataBytes()); }
    qint64 BytesReceived() const;

    // Starts TLS on the connected element, as a client of the server named serverName
    // (its certificate must be made out to that name); what follows goes encrypted.
    void StartTLS(const QString& serverName);
    Tls TlsState() const { return tls_; }
    QString TlsError() const { return tlsError_; }
    // Waits, with events flowing, until the handshake has ended, at most limitMs (scaled
    // already): Secured, or Failed with the connection closed.
    Tls AwaitTLS(double limitMs);

private:
    void wire();
    void failTls(const QString& reason);
    WinsockArray* owner_;
    int index_;
    std::unique_ptr<QSslSocket> socket_;
    int state_ = sckClosed;
    Tls tls_ = Tls::Plain;
    QString tlsError_;
};

class WinsockArray : public QObject {
    Q_OBJECT
public:
    explicit WinsockArray(QObject* parent = nullptr);
    ~WinsockArray() override;

    // Loads the element (does nothing when it exists) and returns it.
    Winsock& Load(int index);
    bool Exists(int index) const { return elements_.count(index) != 0; }
    // The element, loaded on first use.
    Winsock& operator()(int index) { return Load(index); }
    int UBound() const { return elements_.empty() ? 0 : elements_.rbegin()->first; }
    void CloseAll();

Q_SIGNALS:
    void DataArrival(int index, qint64 bytesTotal);
    void Connected(int index);
    void Closed(int index);
    void Error(int index, int number, const QString& description);

private:
    friend class Winsock;
    std::map<int, std::unique_ptr<Winsock>> elements_;
};

}  // namespace platform
