#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

// The internet-transfer control, FTP only: one session with a server, driven by
// operation texts ("MKDIR x", "CD x", "PUT local remote"). A request runs on a worker
// thread while the caller pumps events; its end is posted to the caller's thread, so a
// wait loop over StillExecuting() sleeps in the event pump instead of spinning.
// The control keeps the current remote folder like an FTP session does: CD changes it
// only when the server could enter the folder. The password is handed to the transfer
// library as a credential of its own: it never appears in a URL, a message or a log.
// Where the server offers TLS (AUTH TLS) the session is secured before the login, its
// certificate checked (TlsTrust.h); a certificate refused fails the request with the
// reason in ErrorDescription(), before the password is sent. A PUT has gone only when the
// server keeps what was sent: where it answers SIZE, a file it keeps cut fails the request.
namespace platform {

class Inet : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        None,           // nothing has run yet
        Ok,             // the server did what was asked
        Refused,        // the server answered with an error (see ResponseCode)
        LoginFailed,    // user name or password refused
        CannotConnect,  // no server at the address
        TimedOut,       // no answer within RequestTimeout
        Cancelled,      // ended by Cancel
        LocalFile,      // the local file of a PUT cannot be read
        BadRequest,     // the URL or the operation text is not usable
        Busy,           // the previous request is still running
        Failed          // any other transfer failure
    };
    // Seconds a request waits when RequestTimeout is 0 or less: no request waits forever.
    static constexpr int kDefaultRequestTimeout = 30;

    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Seconds each connect, server reply or stalled transfer may take (real time).
    int RequestTimeout = 0;
    // "ftp://host" or "ftp://host:port"; a path names the folder the session starts in.
    // User information in the URL is ignored.
    QString URL;
    QString UserName;
    QString Password;

    // Starts the operation on url (the URL property when empty; another URL starts a new
    // session). False when it could not be started; Result() says why.
    bool Execute(const QString& url, const QString& operation);
    bool StillExecuting() const { return executing_; }
    // Ends the running request and closes the session; the next request logs in anew.
    void Cancel();

    Outcome Result() const { return outcome_; }
    bool Succeeded() const { return outcome_ == Outcome::Ok; }
    // The server's last reply code (0 when it said nothing) and its line.
    int ResponseCode() const { return responseCode_; }
    QString ResponseInfo() const { return responseInfo_; }
    // What went wrong, in words; empty after success.
    QString ErrorDescription() const { return errorDescription_; }
    // The session's remote folder below the login folder, "/" for the login folder.
    QString CurrentFolder() const;
    // The session logged in without TLS: the server offered none, so the user name and
    // password went in the clear.
    bool LoggedInUnencrypted() const;
    // The session logged in over TLS, but the server refused to protect the data
    // connections (PROT P): the files go over them in the clear.
    bool DataUnencrypted() const;

    // A running request as the worker thread and the transfer library's callbacks see it.
    struct Request;

Q_SIGNALS:
    // Emitted on the caller's thread when a request has ended.
    void RequestCompleted(bool succeeded);

private:
    struct Session;
    void finish(quint64 id);
    void fail(Outcome outcome, const QString& description);
    void joinWorker();
    bool startSession(const QString& url);

    std::unique_ptr<Session> session_;
    std::unique_ptr<Request> request_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool executing_ = false;
    quint64 requestId_ = 0;
    QStringList folder_;  // the session's folder, as segments below the login folder
    QString sessionUrl_;
    Outcome outcome_ = Outcome::None;
    int responseCode_ = 0;
    QString responseInfo_;
    QString errorDescription_;
};

}  // namespace platform
