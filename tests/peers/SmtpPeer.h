#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <vector>

#include "tests/peers/PeerProcess.h"

// A real SMTP server on a loopback port for one test.
namespace peers {

struct SmtpPeerOptions {
    QString user = QStringLiteral("mailer");
    QString password = QStringLiteral("s3cret-Mail");
    bool requireAuth = true;
    // Keep the server library's own AUTH LOGIN prompts ("User Name", "Password")
    // instead of the "Username:" and "Password:" the programs wait for.
    bool standardPrompts = false;
    // Steps answered with a refusal instead: "STEP=REPLY", STEP one of EHLO, AUTH (the
    // command), LOGIN (the credentials), MAIL, RCPT, DATA, END (the final "."); the lines
    // of a multi-line REPLY separated by "\n".
    QStringList refusals = {};
    // The most the server takes from a connection in a second: a large message then
    // takes a while to arrive. 0 reads at full speed.
    double readBytesPerSecond = 0;
    // Take a message of any size (the server library refuses one past 32 MB otherwise).
    bool anySize = false;
    // A connection that breaks after DATA: the "354" is sent, this many bytes of the
    // content are taken (0: none) and the connection is closed. -1: never.
    int dropDataAfter = -1;
    // How many transactions break so; 0: every one. Later ones are served.
    int drops = 0;
    // A PEM file of a certificate and its key: STARTTLS is offered with it (a login in the
    // clear is still taken, as many servers do). Empty: no TLS.
    QString tls = {};
};

// One leaf part of a received message as Python's email package reads it.
struct MailPart {
    QString type;      // "text/plain"
    QString charset;   // "windows-1252", empty when none is named
    QString filename;  // empty for a part that is no file
    QString encoding;  // its Content-Transfer-Encoding as sent
    QByteArray data;   // decoded
};

struct ReceivedMail {
    QString mailFrom;
    QStringList rcptTos;
    QStringList options;  // the parameters given with MAIL FROM and RCPT TO
    QString login;        // the user that logged in, empty without a login
    QByteArray content;   // as the server received it, transparency periods removed
    QString file;         // where the server stored the content

    // The message's leaf parts in order (the text part, then the attachments), as
    // Python's email package reads the content.
    std::vector<MailPart> parts() const;
    // The parts that carry a file, as "file name" -> decoded bytes.
    std::map<QString, QByteArray> attachments() const;
};

class SmtpPeer {
public:
    explicit SmtpPeer(SmtpPeerOptions options = {});
    bool started() const { return started_; }
    QString error() const { return process_.error(); }
    QString host() const { return QString::fromLatin1(kLoopbackHost); }
    quint16 port() const { return process_.port(); }
    const SmtpPeerOptions& options() const { return options_; }

    // The messages accepted so far, in arrival order.
    std::vector<ReceivedMail> messages() const;
    // One line per login attempt: "auth LOGIN ok <user>" or "auth LOGIN refused <user>",
    // with " tls" after it when the login came over TLS;
    // one per broken transaction: "dropped DATA after <bytes taken>".
    QStringList events() const;

    void stop() { process_.stop(); }

private:
    SmtpPeerOptions options_;
    QTemporaryDir maildir_;
    PeerProcess process_;
    bool started_ = false;
};

}  // namespace peers
