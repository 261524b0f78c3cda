#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "library/modBase64.h"
#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/TestCertificates.h"
#include "tests/unload_delivery/DeliveryTest.h"
#include "unload/delivery/modSMTP.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

using testenv::PumpUntil;
namespace vms = modVeloMinerSettings;

namespace {

// The boundary the layout test gives its message (a sent message draws its own).
const QString kBoundary = QStringLiteral("----=_NextPart_test");
const QString kDelimiter = QStringLiteral("--") + kBoundary;

// The content as the sending path builds it, line by line.
QStringList MessageLines(const modSMTP::UnloadMessage& m) {
    QStringList lines;
    EXPECT_TRUE(modSMTP::BuildUnloadMessage(m, [&lines](const QString& line) {
        lines << line;
        return true;
    }));
    return lines;
}

// The content as it goes on the wire after DATA.
QByteArray Wire(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += modSMTP::DotStuffed(line).toLatin1() + "\r\n";
    return bytes;
}

// The bytes in base64, lines of 76 characters, as an attachment carries them.
QStringList Base64Lines(const QByteArray& bytes) {
    QStringList lines;
    for (qsizetype at = 0; at < bytes.size(); at += 57)
        lines << QString::fromLatin1(bytes.mid(at, 57).toBase64());
    return lines;
}

// A data file of about the size: a header and records.
QByteArray Records(qsizetype bytes) {
    QByteArray file = "Date,Time,uSec,Level (m),\r\n";
    const QByteArray record = "2026/12/13,10:00:00,0.000001,1234567890.1234567890.1234567890.1234567890\r\n";
    file.reserve(bytes + record.size());
    while (file.size() < bytes)
        file += record;
    return file;
}

// The most of a message the program may hold at once while the server takes it.
constexpr qint64 kMostHeld = 1024 * 1024;

// The mail settings on top of the delivery's start state.
class SmtpTest : public deliverytest::DeliveryTest {
protected:
    SmtpTest() {
        modOptions::SMTPSender = QStringLiteral("kohaul@site.test");
        modOptions::SMTPTimeout = 10;
    }

    void UseServer(const QString& host, quint16 port, const QString& user, const QString& password) {
        modOptions::SMTPServerName = host;
        modOptions::SMTPPort = QString::number(port);
        modOptions::SMTPServerRequiresAuthentication = true;
        modOptions::SMTPAuthenticationType = QStringLiteral("LOGIN");
        modOptions::SMTPUserName = user;
        modOptions::SMTPPassword = password;
    }
    void UseServer(const peers::SmtpPeer& smtp) {
        UseServer(smtp.host(), smtp.port(), smtp.options().user, smtp.options().password);
    }
    // A job-based logger's message to a recipient of schedules A and C, both with data.
    modSMTP::UnloadMessage SampleMessage() {
        modSMTP::UnloadMessage m;
        m.sender = QStringLiteral("kohaul@site.test");
        m.recipient = QStringLiteral("ops@site.test");
        m.recipientSchedules = QStringLiteral("AC");
        m.siteId = QStringLiteral("North");
        m.loggerDescription = QStringLiteral("Tank 1");
        m.jobSeries = true;
        m.scheduleDescriptions[0] = QStringLiteral("All data");
        m.scheduleDescriptions[1] = QStringLiteral("Temps");
        m.scheduleDescriptions[3] = QStringLiteral("Flows");
        m.schedules = {{0, QLatin1Char('A'), WriteFile(QStringLiteral("13122026153045A.csv"), kFileA)},
                       {2, QLatin1Char('C'), WriteFile(QStringLiteral("13122026153045C.csv"), kFileC)}};
        m.dateText = QStringLiteral("13/12/2026");
        m.timeText = QStringLiteral("15:30:45");
        return m;
    }

    // Sends the message on the open session, noting the most of it the program held at
    // any moment (what the socket element keeps until the system takes it).
    std::pair<bool, qint64> SendNotingHeld(const modSMTP::UnloadMessage& m) {
        qint64 most = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&most] {
            most = std::max(most, frmTaskbar::instance().Winsock1(modEthernet::SocketIndex).BytesBuffered());
        });
        sampler.start(1);
        const bool sent = modSMTP::SendUnloadMessage(m);
        return {sent, most};
    }

    static inline const QByteArray kFileA =
        "Date,Time,uSec,Temp (C),\r\n2026/12/13,10:00:00,0.000001,21.5\r\n&\r\n.hidden\r\n.\r\n&more\r\n";
    // kFileA as its attachment carries it: the line that is only "&" left out.
    static inline const QByteArray kFileAAsSent =
        "Date,Time,uSec,Temp (C),\r\n2026/12/13,10:00:00,0.000001,21.5\r\n.hidden\r\n.\r\n&more\r\n";
    static inline const QByteArray kFileC = "Date,Time,uSec,Flow (l/s),\n2026/12/13,10:00:00,0.5,3\n";
};

// A mail server that follows a script: the reply to each line it receives, and the lines
// it received. For dialogues a real server cannot be made to hold.
// A reply of an empty text makes it stop taking anything the client sends, as a server
// that hangs in the middle of a message does.
class ScriptedSmtp {
public:
    explicit ScriptedSmtp(std::function<QByteArray(const QByteArray&)> reply) : reply_(std::move(reply)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = server_.nextPendingConnection();
            peer->write("220 scripted ready\r\n");
            QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine().trimmed();
                    received << line;
                    const QByteArray answer = reply_(line);
                    if (answer.isEmpty()) {
                        peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
                        peer->setReadBufferSize(1);
                        peer->disconnect();
                        return;
                    }
                    peer->write(answer);
                }
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QList<QByteArray> received;

private:
    QTcpServer server_;
    std::function<QByteArray(const QByteArray&)> reply_;
};

}  // namespace

TEST_F(SmtpTest, TheMessageIsLaidOutByteForByte) {
    modSMTP::UnloadMessage m = SampleMessage();
    m.boundary = kBoundary;
    QStringList expected = {
        QStringLiteral("From: kohaul@site.test"),
        QStringLiteral("To: ops@site.test"),
        QStringLiteral("Subject: veloMiner Unload from North : Temps, Flows @ 13/12/2026 15:30:45"),
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: multipart/mixed;"),
        QStringLiteral("\tboundary=\"") + kBoundary + QLatin1Char('"'),
        QStringLiteral("Importance: Normal"),
        QString(),
        QString(),
        QString(),
        QString(),
        kDelimiter,
        QStringLiteral("Content-Type: text/plain;"),
        QStringLiteral("\tcharset=\"iso-8859-1\""),
        QStringLiteral("Content-Transfer-Encoding: 7bit"),
        QString(),
        QString(),
        QStringLiteral("This email message was automatically generated by veloMiner KoHaul. See the file "
                       "attachment(s) for unloaded data. File unload details are as shown below."),
        QString(),
        QStringLiteral("veloMiner Site : North"),
        QStringLiteral("veloMiner      : Tank 1"),
        QString(),
        QString(),
        QStringLiteral("\tAll data"),
        QString(),
        QString(),
        QStringLiteral("\tVX422 Schedule A\t13122026153045A.csv : Temps"),
        QStringLiteral("\tVX422 Schedule C\t13122026153045C.csv : Flows"),
        QString(),
        QString(),
        kDelimiter,
        QStringLiteral("Content-Type: text/plain;"),
        QStringLiteral("\tcharset=\"windows-1252\";"),
        QStringLiteral("\tname=13122026153045A.csv"),
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QStringLiteral("Content-Disposition: attachment;"),
        QStringLiteral("\tfilename=13122026153045A.csv"),
        QString()};
    // The file's bytes less the line that is only "&".
    expected << Base64Lines(kFileAAsSent);
    expected << QStringList{kDelimiter,
                            QStringLiteral("Content-Type: text/plain;"),
                            QStringLiteral("\tcharset=\"windows-1252\";"),
                            QStringLiteral("\tname=13122026153045C.csv"),
                            QStringLiteral("Content-Transfer-Encoding: base64"),
                            QStringLiteral("Content-Disposition: attachment;"),
                            QStringLiteral("\tfilename=13122026153045C.csv"),
                            QString()};
    expected << Base64Lines(kFileC) << kDelimiter + QStringLiteral("--");
    EXPECT_EQ(MessageLines(m), expected);

    // On the wire every line ends in CR LF and a leading period is doubled.
    EXPECT_EQ(Wire({QStringLiteral(".hidden"), QStringLiteral("."), QStringLiteral("&more")}),
              "..hidden\r\n..\r\n&more\r\n");
    EXPECT_TRUE(Wire(expected).endsWith("\r\n------=_NextPart_test--\r\n"));

    // Without description 0 its line goes, the two empty lines stay; an older logger's
    // lines read VX722; a file that cannot be read keeps its part header only.
    modSMTP::UnloadMessage older = m;
    older.jobSeries = false;
    older.scheduleDescriptions[0].clear();
    older.schedules = {{4, QLatin1Char('X'), home.file(QStringLiteral("missing.csv"))}};
    older.scheduleDescriptions[5] = QStringLiteral("Extremes");
    const QStringList lines = MessageLines(older);
    const QStringList tail = lines.mid(21);
    EXPECT_EQ(tail.mid(0, 6),
              (QStringList{QString(), QString(), QString(), QString(),
                           QStringLiteral("\tVX722 Schedule X\tmissing.csv : Extremes"), QString()}));
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("\tfilename=missing.csv"), QString(),
                                                        kDelimiter + QStringLiteral("--")}));
}

TEST_F(SmtpTest, SubjectSuffixAndReportedSchedules) {
    modSMTP::UnloadMessage m = SampleMessage();
    struct Case {
        QString recipientSchedules;
        QString site;
        QString descriptionA;
        QString expected;
    };
    const QString longText = QStringLiteral("0123456789012345678901234567890123456789");
    const std::vector<Case> cases = {
        {QStringLiteral("0"), QString(), QStringLiteral("Temps"), QString()},
        {QStringLiteral("0A"), QStringLiteral("North"), QStringLiteral("Temps"),
         QStringLiteral("from North")},
        {QStringLiteral("AC"), QStringLiteral("North"), QStringLiteral("Temps"),
         QStringLiteral("from North : Temps, Flows")},
        {QStringLiteral("AC"), QString(), QString(), QStringLiteral(" : , Flows")},
        {QStringLiteral("AC"), QStringLiteral("N\r\nBcc: x@evil.test"), longText.left(40),
         QStringLiteral("from NBcc: x@evil.test : 01234567890123456789012345678901, Flows")},
    };
    for (const Case& c : cases) {
        m.recipientSchedules = c.recipientSchedules;
        m.siteId = c.site;
        m.scheduleDescriptions[1] = c.descriptionA;
        EXPECT_EQ(modSMTP::SubjectSuffix(m), c.expected) << c.recipientSchedules.toStdString();
    }
    m.recipientSchedules = QStringLiteral("0");
    m.siteId.clear();
    EXPECT_EQ(MessageLines(m)[2], QStringLiteral("Subject: veloMiner Unload  @ 13/12/2026 15:30:45"));
    m.recipient = QStringLiteral("ops@site.test\r\nBcc: x@evil.test");
    EXPECT_EQ(MessageLines(m)[1], QStringLiteral("To: ops@site.testBcc: x@evil.test"));

    // Selected, with data and wanted, in index order; exact case; "0" wants all.
    modVeloMinerSettings::NumberRow selected{1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    modRunState::NoDataTable noData;
    noData.fill(false);
    noData[1] = true;
    modVeloMinerSettings::TextRow files;
    for (int i = 0; i < 12; ++i)
        files[i] = QStringLiteral("f%1.csv").arg(i);
    auto letters = [&](const QString& wanted, const QString& scheduleLetters) {
        QString out;
        for (const auto& s : modSMTP::ReportedSchedules(wanted, scheduleLetters, selected, noData, files))
            out += s.letter;
        return out;
    };
    EXPECT_EQ(letters(QStringLiteral("0"), QStringLiteral("ABCDEFGHIJKX")), QStringLiteral("ACEX"));
    EXPECT_EQ(letters(QStringLiteral("XBca"), QStringLiteral("ABCDEFGHIJKX")), QStringLiteral("X"));
    EXPECT_EQ(letters(QStringLiteral("0"), QStringLiteral("ABCDX")), QStringLiteral("ACX"));
    EXPECT_EQ(letters(QStringLiteral("D"), QStringLiteral("ABCDX")), QString());
    EXPECT_EQ(
        modSMTP::ReportedSchedules(QStringLiteral("E"), QStringLiteral("ABCDX"), selected, noData, files)
            .size(),
        0u);
}

TEST_F(SmtpTest, AMessageReachesTheServerWithItsAttachmentsEqualToTheFiles) {
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    UseServer(smtp);
    const modSMTP::UnloadMessage m = SampleMessage();

    modSMTP::InitSMTPSession();
    ASSERT_TRUE(modSMTP::ConnectAndAuthenticateSMTP()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(modSMTP::EncodedSMTPUserName, modBase64::Base64Encode(smtp.options().user));
    EXPECT_EQ(modSMTP::EncodedSMTPPassword, QString()) << "wiped once sent";
    ASSERT_TRUE(modSMTP::SendUnloadMessage(m)) << BoxTexts().join(QLatin1Char('|')).toStdString();
    modSMTP::CloseSMTPSocket();

    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("kohaul@site.test"));
    EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("ops@site.test")});
    EXPECT_EQ(mails[0].login, smtp.options().user);
    // Read as a mail reader reads it: the text part, then each data file as it stands,
    // less the lines that are only "&".
    const std::vector<peers::MailPart> parts = mails[0].parts();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].type, QStringLiteral("text/plain"));
    EXPECT_EQ(mails[0].attachments(),
              (std::map<QString, QByteArray>{{QStringLiteral("13122026153045A.csv"), kFileAAsSent},
                                             {QStringLiteral("13122026153045C.csv"), kFileC}}));

    EXPECT_EQ(smtp.events(), QStringList{QStringLiteral("auth LOGIN ok ") + smtp.options().user});
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Email Sent")));
    // The server offers no TLS: the log says the login went in the clear.
    EXPECT_TRUE(Log().contains(QStringLiteral(
        "Logged in to SMTP Server at 127.0.0.1 without encryption: the server offers no secure connection "
        "(STARTTLS), so the account name and password went in the clear")))
        << Log().toStdString();
    EXPECT_FALSE(Log().contains(smtp.options().password));
    EXPECT_EQ(frmTaskbar::instance().Winsock1(modEthernet::SocketIndex).State(),
              platform::Winsock::sckClosed);
}

// Whatever a logger sent reaches the recipient as it stands and as the attachment of
// its own file: a value that holds line breaks, "--" and a delimiter of its own cannot
// add a part, a line of a wide schedule is not too long for a mail server, and bytes of
// 0x80 and above pass as they are, in the character set the part names.
TEST_F(SmtpTest, EveryAttachmentReachesTheRecipientByteForByte) {
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    UseServer(smtp);
    QByteArray wide = "Date,Time";
    for (int channel = 1; channel <= 200; ++channel)
        wide += ",Ch" + QByteArray::number(channel) + " (mm)";
    wide += "\r\n2026/12/04,10:00:00" + QByteArray(",4.0", 4).repeated(200) + "\r\n";
    ASSERT_GT(wide.indexOf("\r\n"), 998);
    using Files = std::map<QString, QByteArray>;
    // One message each: a wide line that a server refused would hide what the other shows.
    const Files messages[] = {
        {{QStringLiteral("04122026100000A.csv"),
          "Date,Time,Note,\r\n2026/12/04,10:00:00,x\r\n------=_NextPart_000_002B_01C2F498.EA0BE690\r\n"
          "--\r\nContent-Type: text/html; name=invoice.html\r\nContent-Disposition: attachment; "
          "filename=invoice.html\r\n\r\n<h1>Pay</h1>\r\n------=_NextPart_000_002B_01C2F498.EA0BE690--\r\n"},
         {QStringLiteral("04122026100000C.csv"),
          QByteArray("Date,Time,Temp (\xB0") + "C),Cost (\x80/m\xB3)\r\n.2026/12/23,a=b, \r\nlone\rcr\r\n" +
              QByteArray(100, 'x') + "\xFF\r\n.\r\nno line end"}},
        {{QStringLiteral("13122026100000B.csv"), wide}},
    };
    for (const Files& files : messages) {
        SCOPED_TRACE(files.begin()->first.toStdString());
        modSMTP::UnloadMessage m = SampleMessage();
        m.schedules.clear();
        for (const auto& [name, bytes] : files) {
            const int index = static_cast<int>(m.schedules.size());
            m.schedules.push_back(
                {index, QLatin1Char(static_cast<char>('A' + index)), WriteFile(name, bytes)});
        }
        modSMTP::InitSMTPSession();
        ASSERT_TRUE(modSMTP::ConnectAndAuthenticateSMTP()) << BoxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(modSMTP::SendUnloadMessage(m)) << BoxTexts().join(QLatin1Char('|')).toStdString();
        modSMTP::CloseSMTPSocket();
    }
    const auto mails = smtp.messages();
    EXPECT_EQ(mails.size(), std::size(messages));
    for (size_t k = 0; k < std::min(mails.size(), std::size(messages)); ++k) {
        const std::vector<peers::MailPart> parts = mails[k].parts();
        ASSERT_EQ(parts.size(), messages[k].size() + 1) << "the text part and one part per file";
        EXPECT_EQ(mails[k].attachments(), messages[k]);
        for (const peers::MailPart& part : parts) {
            EXPECT_EQ(part.type, QStringLiteral("text/plain"));
            if (!part.filename.isEmpty()) {
                EXPECT_EQ(part.charset, QStringLiteral("windows-1252"));
            }
        }
    }
}

// Each message draws its own boundary of at least 128 random bits, which no line of the
// text part holds.
TEST_F(SmtpTest, EachMessageHasABoundaryOfItsOwn) {
    modSMTP::UnloadMessage m = SampleMessage();
    QStringList boundaries;
    for (int k = 0; k < 2; ++k) {
        const QStringList lines = MessageLines(m);
        ASSERT_TRUE(lines[5].startsWith(QStringLiteral("\tboundary=\"----=_NextPart_")));
        const QString boundary = lines[5].mid(11).chopped(1);
        EXPECT_GE(boundary.size() - 15, 32) << "hex digits of at least 128 bits";
        EXPECT_EQ(lines.count(QStringLiteral("--") + boundary), 3) << "the text part and two files";
        EXPECT_EQ(lines.filter(boundary).size(), 5);
        boundaries << boundary;
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
}

// A server that offers STARTTLS gets the login and the message only over TLS, once its
// certificate is found good for its name and signed by a trusted authority; a certificate
// that is not ends the session with the reason, before the password is sent. The server
// would take a login in the clear too: its log shows how the login came.
TEST_F(SmtpTest, AServerThatOffersTlsGetsThePasswordOnlyOverIt) {
    peers::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error().toStdString();
    const peers::TrustAuthority trust(certificates.authority());
    struct Case {
        const char* what;
        QString certificate;
        QString reason;  // part of the failure's text; empty: the message goes
    };
    const Case cases[] = {
        {"the server's own certificate", certificates.server(), QString()},
        {"a certificate for another name", certificates.otherName(), QStringLiteral("host name")},
        {"a certificate that signed itself", certificates.selfSigned(), QStringLiteral("self-signed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        peers::SmtpPeer smtp({.tls = c.certificate});
        ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
        UseServer(smtp);
        modSMTP::InitSMTPSession();
        const bool loggedIn = modSMTP::ConnectAndAuthenticateSMTP();
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(loggedIn) << BoxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(modSMTP::SendUnloadMessage(SampleMessage()))
                << BoxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(smtp.events(), QStringList{QStringLiteral("auth LOGIN ok mailer tls")});
            EXPECT_FALSE(Log().contains(QStringLiteral("without encryption")));
            ASSERT_EQ(smtp.messages().size(), 1u);
            EXPECT_EQ(smtp.messages()[0].attachments().size(), 2u);
        } else {
            EXPECT_FALSE(loggedIn);
            ASSERT_EQ(BoxTexts().size(), 1);
            EXPECT_TRUE(BoxTexts()[0].startsWith(
                QStringLiteral("Can't make a secure connection to SMTP Server at 127.0.0.1 : ")))
                << BoxTexts()[0].toStdString();
            EXPECT_TRUE(BoxTexts()[0].contains(c.reason, Qt::CaseInsensitive)) << BoxTexts()[0].toStdString();
            EXPECT_TRUE(smtp.events().isEmpty()) << "no login was tried";
            EXPECT_TRUE(smtp.messages().empty());
        }
        modSMTP::CloseSMTPSocket();
    }
}

TEST_F(SmtpTest, RefusedLoginsAndMissingServersAreReportedAndSendNothing) {
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    peers::SmtpPeer libraryPrompts({.standardPrompts = true});
    ASSERT_TRUE(libraryPrompts.started()) << libraryPrompts.error().toStdString();
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QString box;
    };
    const testenv::RefusingPort nowhere;
    const std::vector<Case> cases = {
        {"wrong password",
         [&] {
             UseServer(smtp.host(), smtp.port(), smtp.options().user, QStringLiteral("not-the-password"));
         },
         QStringLiteral("Account Name or Password is Incorrect.     ")},
        {"unknown user",
         [&] { UseServer(smtp.host(), smtp.port(), QStringLiteral("nobody"), QStringLiteral("x")); },
         QStringLiteral("Account Name or Password is Incorrect.     ")},
        {"other prompts", [&] { UseServer(libraryPrompts); },
         QStringLiteral("LOGIN Authentication Type not Supported by this SMTP Server.     ")},
        {"nothing listens",
         [&] {
             UseServer(QStringLiteral("127.0.0.1"), nowhere.port(), QStringLiteral("u"), QStringLiteral("p"));
         },
         QStringLiteral("Can't connect to SMTP Server at 127.0.0.1.     ")},
        {"PLAIN chosen",
         [&] {
             UseServer(smtp);
             modOptions::SMTPAuthenticationType = QStringLiteral("PLAIN");
         },
         QStringLiteral("PLAIN Authentication not supported by KoHaul.     ")},
        {"CRAM-MD5 chosen",
         [&] {
             UseServer(smtp);
             modOptions::SMTPAuthenticationType = QStringLiteral("CRM-MD5");
         },
         QStringLiteral("CRAM-MD5 Authentication not supported by KoHaul.     ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        c.setUp();
        modSMTP::InitSMTPSession();
        EXPECT_FALSE(modSMTP::ConnectAndAuthenticateSMTP());
        modSMTP::CloseSMTPSocket();
        EXPECT_EQ(BoxTexts(), QStringList{c.box});
    }
    EXPECT_TRUE(smtp.messages().empty());
    EXPECT_TRUE(libraryPrompts.messages().empty());
    EXPECT_EQ(smtp.events(), (QStringList{QStringLiteral("auth LOGIN refused ") + smtp.options().user,
                                          QStringLiteral("auth LOGIN refused nobody")}));
    EXPECT_TRUE(libraryPrompts.events().isEmpty());
    EXPECT_FALSE(Log().contains(QStringLiteral("not-the-password")));
    EXPECT_TRUE(ends.empty());
}

TEST_F(SmtpTest, ThePasswordGoesOnlyToAServerThatAskedForIt) {
    ScriptedSmtp server([](const QByteArray& line) -> QByteArray {
        if (line.startsWith("ehlo")) return "250-scripted\r\n250 AUTH LOGIN\r\n";
        if (line == "AUTH LOGIN") return "334 VXNlcm5hbWU6\r\n";
        return "535 5.7.8 no such user\r\n";
    });
    UseServer(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("mailer"),
              QStringLiteral("pw-never-sent"));
    modSMTP::InitSMTPSession();
    EXPECT_FALSE(modSMTP::ConnectAndAuthenticateSMTP());
    modSMTP::CloseSMTPSocket();
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Account Name or Password is Incorrect.     ")});
    EXPECT_EQ(server.received, (QList<QByteArray>{"ehlo me", "AUTH LOGIN", "bWFpbGVy"}));
}

TEST_F(SmtpTest, WithoutAuthenticationNoAuthLineIsSentAndAStopSendsNothing) {
    peers::SmtpPeer open({.requireAuth = false});
    ASSERT_TRUE(open.started()) << open.error().toStdString();
    for (const QString& type : {QStringLiteral("LOGIN"), QStringLiteral("login")}) {
        SCOPED_TRACE(type.toStdString());
        UseServer(open);
        // Off, or on with a type the client does not know: the session stands after EHLO.
        modOptions::SMTPServerRequiresAuthentication = type == QLatin1String("login");
        modOptions::SMTPAuthenticationType = type;
        modSMTP::InitSMTPSession();
        ASSERT_TRUE(modSMTP::ConnectAndAuthenticateSMTP());
        ASSERT_TRUE(modSMTP::SendUnloadMessage(SampleMessage()));
        modSMTP::CloseSMTPSocket();
    }
    EXPECT_EQ(open.messages().size(), 2u);
    EXPECT_TRUE(open.events().isEmpty());
    EXPECT_EQ(open.messages()[0].login, QString());

    // A stop before the connection or before the message sends nothing.
    modUnloadState::StopRequested = true;
    EXPECT_FALSE(modSMTP::ConnectAndAuthenticateSMTP());
    EXPECT_FALSE(modSMTP::SendUnloadMessage(SampleMessage()));
    EXPECT_EQ(open.messages().size(), 2u);
}

TEST_F(SmtpTest, AReplyIsJudgedByTheCodeAtTheStartOfItsLastLine) {
    using V = modSMTP::ReplyVerdict;
    struct Case {
        const char* buffer;
        const char* marker;
        V verdict;
    };
    const std::vector<Case> cases = {
        {"250 2.0.0 Ok\r\n", "250", V::Passed},
        {"250\r\n", "250", V::Passed},
        {"250 2.0.0 Ok", "250", V::Pending},  // the line is not complete yet
        {"552 Message size exceeds fixed limit 2500000\r\n", "250", V::Refused},
        {"2500 not a reply\r\n", "250", V::Pending},
        {"250-peer.test\r\n250-SIZE 2500000\r\n", "250", V::Pending},  // more lines to come
        {"250-peer.test\r\n250 HELP\r\n", "250", V::Passed},
        {"554-host 192.0.2.250 refused\r\n554 5.7.1 Go away\r\n", "250", V::Refused},
        {"220 peer.test ready\r\n", "250", V::Pending},  // a greeting that came late
        {"220 peer.test ready\r\n250 peer.test\r\n", "250", V::Passed},
        {"334 VXNlcm5hbWU6\r\n", "334 VXNlcm5hbWU6", V::Passed},
        {"334 VXNlciBOYW1lAA==\r\n", "334 VXNlcm5hbWU6", V::Pending},
        {"535 5.7.8 Refused 334 VXNlcm5hbWU6\r\n", "334 VXNlcm5hbWU6", V::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modSMTP::JudgeReply(QString::fromLatin1(c.buffer), QString::fromLatin1(c.marker)),
                  c.verdict)
            << c.buffer;
}

TEST_F(SmtpTest, EveryRefusalIsReportedWhateverDigitsItsTextHolds) {
    struct Case {
        const char* refusal;  // the step refused and the server's reply
        bool login;           // the step comes before the login is complete
        QString box;
    };
    const QString noConnection = QStringLiteral("Can't connect to SMTP Server at 127.0.0.1.     ");
    const std::vector<Case> cases = {
        {"EHLO=554-5.7.1 Client host 192.0.2.250 rejected\n554 5.7.1 Service unavailable", true,
         noConnection},
        {"AUTH=504 5.5.4 Mechanism refused, expected 334 VXNlcm5hbWU6", true,
         QStringLiteral("LOGIN Authentication Type not Supported by this SMTP Server.     ")},
        // The account refused before any prompt: the user name or password, not the mechanism.
        {"AUTH=535 5.7.8 Authentication credentials invalid", true,
         QStringLiteral("Account Name or Password is Incorrect.     ")},
        {"LOGIN=454 4.7.0 Temporary authentication failure 235", true,
         QStringLiteral("Account Name or Password is Incorrect.     ")},
        {"MAIL=550 5.7.1 Sender refused: limit of 2500 messages a day reached", false,
         QStringLiteral("Invalid Sender Address.     ")},
        {"RCPT=452 4.2.2 Mailbox full: 250 MB used", false,
         QStringLiteral("Invalid Recipient Address.     ")},
        {"DATA=451 4.3.0 Queue busy, try again in 3540 s", false, QStringLiteral("Can't Send Data.     ")},
        {"END=552 5.3.4 Message size exceeds fixed limit 2500000", false,
         QStringLiteral("Could Not Send Email.     ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        boxes.clear();
        peers::SmtpPeer smtp({.refusals = {QString::fromLatin1(c.refusal)}});
        ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
        UseServer(smtp);
        modSMTP::InitSMTPSession();
        const bool loggedIn = modSMTP::ConnectAndAuthenticateSMTP();
        EXPECT_EQ(loggedIn, !c.login);
        if (loggedIn) {
            EXPECT_FALSE(modSMTP::SendUnloadMessage(SampleMessage()));
        }
        modSMTP::CloseSMTPSocket();
        EXPECT_EQ(BoxTexts(), QStringList{c.box});
        EXPECT_TRUE(smtp.messages().empty());
    }
    EXPECT_FALSE(Log().contains(QStringLiteral("Email Sent")));
}

TEST_F(SmtpTest, TheEnvelopeCarriesOneAddressWithoutBracketsOrBlanks) {
    peers::SmtpPeer open({.requireAuth = false});
    ASSERT_TRUE(open.started()) << open.error().toStdString();
    UseServer(open);
    modOptions::SMTPServerRequiresAuthentication = false;
    struct Case {
        QString sender;
        QString recipient;
        QString mailFrom;
        QString rcptTo;
    };
    const std::vector<Case> cases = {
        {QStringLiteral(" <kohaul@site.test> "), QStringLiteral("<ops@site.test>"),
         QStringLiteral("kohaul@site.test"), QStringLiteral("ops@site.test")},
        // A hand-edited list line cannot add SMTP parameters to the command.
        {QStringLiteral("kohaul@site.test> BODY=8BITMIME"), QStringLiteral("ops@site.test> NOTIFY=NEVER"),
         QStringLiteral("kohaul@site.testBODY=8BITMIME"), QStringLiteral("ops@site.testNOTIFY=NEVER")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipient.toStdString());
        modSMTP::UnloadMessage m = SampleMessage();
        m.sender = c.sender;
        m.recipient = c.recipient;
        modSMTP::InitSMTPSession();
        ASSERT_TRUE(modSMTP::ConnectAndAuthenticateSMTP());
        EXPECT_TRUE(modSMTP::SendUnloadMessage(m)) << BoxTexts().join(QLatin1Char('|')).toStdString();
        modSMTP::CloseSMTPSocket();
        EXPECT_TRUE(Log().contains(QStringLiteral("Email address \"") + c.recipient +
                                   QStringLiteral("\" sent to the mail server as ") + c.rcptTo));
    }
    const auto mails = open.messages();
    ASSERT_EQ(mails.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(mails[i].mailFrom, cases[i].mailFrom);
        EXPECT_EQ(mails[i].rcptTos, QStringList{cases[i].rcptTo});
        EXPECT_TRUE(mails[i].options.isEmpty()) << mails[i].options.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(SmtpTest, ALargeMessageIsNotReportedFailedWhileItIsStillBeingSent) {
    // A server that takes the message slowly (4 MB at 1 MB/s), and a reply wait far shorter
    // than the sending, yet long enough for the server's last reply on a busy machine.
    peers::SmtpPeer slow({.requireAuth = false, .readBytesPerSecond = 1024 * 1024});
    ASSERT_TRUE(slow.started()) << slow.error().toStdString();
    UseServer(slow);
    modOptions::SMTPServerRequiresAuthentication = false;
    modOptions::SMTPTimeout = 50;
    const QByteArray big = Records(3 * 1024 * 1024);
    modSMTP::UnloadMessage m = SampleMessage();
    m.schedules = {{0, QLatin1Char('A'), WriteFile(QStringLiteral("13122026153045A.csv"), big)}};

    modSMTP::InitSMTPSession();
    ASSERT_TRUE(modSMTP::ConnectAndAuthenticateSMTP());
    const auto [sent, held] = SendNotingHeld(m);
    EXPECT_TRUE(sent) << BoxTexts().join(QLatin1Char('|')).toStdString();
    modSMTP::CloseSMTPSocket();
    EXPECT_TRUE(BoxTexts().isEmpty());
    const auto mails = slow.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].attachments()[QStringLiteral("13122026153045A.csv")], big);
    // The file goes out as the server takes it: the program never holds much of it.
    EXPECT_LE(held, kMostHeld);
}

TEST_F(SmtpTest, AServerThatStopsTakingTheMessageIsReportedWithoutTheProgramHoldingIt) {
    ScriptedSmtp server([](const QByteArray& line) -> QByteArray {
        if (line == "DATA") return "354 go ahead\r\n";
        if (line.startsWith("From: ")) return {};  // takes nothing more
        return "250 ok\r\n";
    });
    UseServer(QStringLiteral("127.0.0.1"), server.port(), QString(), QString());
    modOptions::SMTPServerRequiresAuthentication = false;
    modSMTP::UnloadMessage m = SampleMessage();
    m.schedules = {
        {0, QLatin1Char('A'), WriteFile(QStringLiteral("13122026153045A.csv"), Records(8 * 1024 * 1024))}};

    // Nothing leaves within the time-out; or a Stop click comes first, which ends the
    // message unfinished without a word.
    struct Case {
        bool stop;
        double timeout;
        QStringList boxes;
    };
    const std::vector<Case> cases = {{false, 5, {QStringLiteral("Could Not Send Email.     ")}},
                                     {true, 100, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop ? "stop" : "time-out");
        boxes.clear();
        modOptions::SMTPTimeout = c.timeout;
        modSMTP::InitSMTPSession();
        ASSERT_TRUE(modSMTP::ConnectAndAuthenticateSMTP());
        QObject scope;
        if (c.stop) QTimer::singleShot(200, &scope, [] { modUnloadState::StopRequested = true; });
        const auto [sent, held] = SendNotingHeld(m);
        modSMTP::CloseSMTPSocket();
        modUnloadState::StopRequested = false;
        EXPECT_FALSE(sent);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_LE(held, kMostHeld);
    }
    EXPECT_FALSE(server.received.contains("."));
}
