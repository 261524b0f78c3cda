#pragma once

#include <QString>
#include <QTemporaryDir>

#include "tests/peers/PeerProcess.h"

// A real FTP server on a loopback port for one test, serving a temp folder of its own
// with full write permission to one user.
namespace peers {

struct FtpPeerOptions {
    QString user = QStringLiteral("uploader");
    QString password = QStringLiteral("s3cret-Ftp");
    quint16 port = 0;                                        // 0: a free port
    QString banner = QStringLiteral("peer.test FTP ready");  // the greeting's text after "220 "
    QString openUser = {};    // an account that USER alone logs in (230), none when empty
    QString refuseStor = {};  // the reply every STOR gets instead ("552 ..."), none when empty
    // Bytes of a STOR's data taken before the server stops reading it and never answers
    // again (a small receive buffer, so a large file stalls mid-transfer). -1: never.
    int stallStorAfter = -1;
    // Bytes of a whole STOR the server keeps, though it answers 226. -1: all of them.
    int keepStor = -1;
    bool refuseSize = false;  // SIZE answered 502, as by a server without it
    double replyDelay = 0;    // seconds each reply, the greeting too, comes late
    // A PEM file of a certificate and its key: AUTH TLS is taken with it, and then the
    // login and the files only over TLS. Empty: no TLS.
    QString tls = {};
    // With tls: the login only over TLS, but PROT P answered 534, so that the files come
    // over data connections in the clear.
    bool refuseProtP = false;
};

class FtpPeer {
public:
    explicit FtpPeer(FtpPeerOptions options = {});
    bool started() const { return started_; }
    QString error() const { return process_.error(); }
    QString host() const { return QString::fromLatin1(kLoopbackHost); }
    quint16 port() const { return process_.port(); }
    // "127.0.0.1:<port>", the server as a user would type it.
    QString address() const { return host() + QLatin1Char(':') + QString::number(port()); }
    const FtpPeerOptions& options() const { return options_; }
    // The served folder: the user's login folder on the server.
    QString root() const { return root_.path(); }
    // One line per AUTH, USER, PASS and STOR command received: the command, then "tls" or
    // "plain" ("PASS plain": the password crossed the network in the clear; "STOR plain":
    // the file did).
    QStringList events() const;

    void stop() { process_.stop(); }

private:
    FtpPeerOptions options_;
    QTemporaryDir root_;
    QTemporaryDir work_;  // the events file
    PeerProcess process_;
    bool started_ = false;
};

}  // namespace peers
