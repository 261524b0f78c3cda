#include <gtest/gtest.h>

#include <QTcpServer>
#include <functional>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modLoginTests.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/library/SettingsTestSupport.h"
#include "tests/peers/FtpPeer.h"
#include "tests/peers/SilentPeer.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/TestCertificates.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

namespace dlg = platform::Dialogs;
namespace opt = modOptions;

const QString kLoopback = QStringLiteral("127.0.0.1");
// A reply time-out the tests set before a login test, to see it given back.
constexpr double kCallerTimeout = 4321;
// Seconds of the tests' server time-outs (scaled by the tests' time scale).
const QString kTimeout = QStringLiteral("60");

// The options window of a program with one logger, opened offscreen; the login tests'
// boxes are recorded and answered by the responder.
class LoginTests : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
        QStringList fields = settingstest::JobLoggerFields(QString());
        fields[76] = QStringLiteral("::1");
        home.writeFile(QStringLiteral("found.ini"),
                       "1veloMinerSettings=" + settingstest::Record(fields).toUtf8() + "\r\n");
        modFoundIni::ReadFoundIni();
        opt::FindPorts = false;
        opt::SMTPServerName = kLoopback;
        opt::SMTPTimeout = kTimeout;
        opt::SMTPAuthenticationType = QStringLiteral("LOGIN");
        opt::FTPServername = kLoopback;
        opt::FTPTimeout = kTimeout;
    }
    void TearDown() override {
        linktest::ResetProgram();
        platform::SetEndHandler(nullptr);
    }

    frmOptions& open() {
        frmOptions& f = frmOptions::Load();
        f.show();
        modReply::DefaultReplyTimeout = kCallerTimeout;
        return f;
    }

    // Presses the button and gives the boxes shown as "title|text|icon".
    QStringList press(frmOptions& f, QPushButton* button) {
        responder.clear();
        const platform::Stopwatch watch;
        button->click();
        elapsedMs = watch.elapsedMs();
        QStringList shown;
        for (const dlg::Box& box : responder.boxes())
            shown << box.title + QLatin1Char('|') + box.text + QLatin1Char('|') + box.iconName();
        // Whatever the outcome, the test leaves nothing of itself behind.
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(modReply::DefaultReplyTimeout, kCallerTimeout);
        EXPECT_FALSE(modPanelState::SMTPTestSession) << "later socket errors are handled again";
        EXPECT_FALSE(modPanelState::FTPTestSession) << "later socket errors are handled again";
        EXPECT_FALSE(modLoginTests::SMTPTestInteractive);
        EXPECT_EQ(f.windowTitle(), " veloMiner KoHaul Options");
        EXPECT_TRUE(ends.empty());
        return shown;
    }

    testenv::TempHome home;
    dlg::ScriptedResponder responder;
    std::vector<int> ends;
    double elapsedMs = 0;
};

QString Box(const QString& kind, const QString& text, const QString& icon) {
    return QStringLiteral(" %1 Server Login Test|").arg(kind) + text + QLatin1Char('|') + icon;
}

TEST_F(LoginTests, SmtpTestJudgesEachReplyByItsOwnStatusCode) {
    const QString ok = Box("SMTP", "Successfully Connected to SMTP Server at 127.0.0.1.     ", "information");
    // A login on a server that offers no TLS went in the clear, and the result says so.
    const QString okInTheClear =
        Box("SMTP",
            "Successfully Connected to SMTP Server at 127.0.0.1.     \n\nThe account name and password went "
            "without encryption: the server offers no secure connection (STARTTLS).     ",
            "information");
    const QString incorrect = Box("SMTP", "Account Name or Password is Incorrect.    ", "critical");
    struct Case {
        const char* name;
        peers::SmtpPeerOptions server;
        bool authenticate;
        QString password;
        QString box;
        QString event;  // the server's record of the login, "" for none
    };
    const peers::SmtpPeerOptions plain;
    const Case cases[] = {
        {"right account", plain, true, plain.password, okInTheClear, "auth LOGIN ok mailer"},
        {"wrong password", plain, true, "wrong", incorrect, "auth LOGIN refused mailer"},
        {"a refusal whose text holds 235",
         {.refusals = {"LOGIN=535 5.7.8 Authentication failed 235"}},
         true,
         plain.password,
         incorrect,
         "auth LOGIN refused mailer"},
        {"no login asked for", {.requireAuth = false}, false, "", ok, ""},
        {"the account refused before any prompt",
         {.refusals = {"AUTH=535 5.7.8 Authentication credentials invalid"}},
         true,
         plain.password,
         incorrect,
         ""},
        {"EHLO refused",
         {.refusals = {"EHLO=554-5.7.1 rejected 250\n554 5.7.1 Service unavailable"}},
         true,
         plain.password,
         Box("SMTP", "Can't connect to SMTP Server at 127.0.0.1.    ", "critical"),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::SmtpPeer smtp(c.server);
        ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
        opt::SMTPPort = QString::number(smtp.port());
        opt::SMTPServerRequiresAuthentication = c.authenticate;
        opt::SMTPUserName = c.server.user;
        opt::SMTPPassword = c.password;
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdSMTPTestLogin), QStringList{c.box});
        EXPECT_EQ(smtp.events(), c.event.isEmpty() ? QStringList() : QStringList{c.event});
        EXPECT_TRUE(smtp.messages().empty()) << "no mail is sent";
    }
}

TEST_F(LoginTests, SmtpTestWithoutAnAnsweringServerSaysSoWithinTheTimeout) {
    const QString box = Box("SMTP", "Can't Find SMTP Server at 127.0.0.1.    ", "critical");
    peers::SilentPeer silent;
    ASSERT_TRUE(silent.started());
    const testenv::RefusingPort closed;
    for (const quint16 port : {closed.port(), silent.port()}) {
        SCOPED_TRACE(port == silent.port() ? "a server that never answers" : "no server");
        opt::SMTPPort = QString::number(port);
        opt::SMTPServerRequiresAuthentication = true;
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdSMTPTestLogin), QStringList{box});
        EXPECT_LT(elapsedMs, platform::ScaledTimeoutMs(60000) + 5000) << "the wait ends at the time-out";
    }
}

// The FTP test speaks to the standard control port 21. ctest runs these tests on a
// loopback network of their own (tests/peers/own-loopback.sh), where any user may serve
// it; on the machine's own loopback a user that may not serve it gets the reason here.
QString Port21Refused() {
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 21) ||
        probe.serverError() != QAbstractSocket::SocketAccessError)
        return QString();
    return QStringLiteral("this user may not serve port 21 on this loopback (") + probe.errorString() +
           QStringLiteral(") and the machine gave the test no network namespace of its own");
}

TEST_F(LoginTests, FtpTestJudgesEachReplyByItsOwnStatusCode) {
    if (const QString why = Port21Refused(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // The server offers no TLS: the login went in the clear, and the result says so.
    const QString ok =
        Box("FTP",
            "Successfully Connected to FTP Server at 127.0.0.1.     \n\nThe user name and password "
            "went without encryption: the server offers no secure connection (AUTH TLS).     ",
            "information");
    const QString incorrect = Box("FTP", "User Name or Password is Incorrect.    ", "critical");
    struct Case {
        const char* name;
        peers::FtpPeerOptions server;
        QString user;
        QString password;
        QString box;
    };
    const peers::FtpPeerOptions plain{.port = 21};
    const Case cases[] = {
        {"right account", plain, plain.user, plain.password, ok},
        {"wrong password", plain, plain.user, "wrong", incorrect},
        {"unknown user", plain, "nobody", plain.password, incorrect},
        {"a greeting that holds 230 and 331",
         {.port = 21, .banner = "ready 230 331 codes"},
         plain.user,
         "wrong",
         incorrect},
        {"an account that USER alone logs in", {.port = 21, .openUser = "open"}, "open", "", ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::FtpPeer ftp(c.server);
        ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
        opt::FTPUserName = c.user;
        opt::FTPPassword = c.password;
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdFTPTestLogin), QStringList{c.box});
        EXPECT_TRUE(modLoginTests::FTPTestInteractive);
    }
}

TEST_F(LoginTests, FtpTestWithoutAnAnsweringServerSaysSoWithinTheTimeout) {
    if (const QString why = Port21Refused(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString box = Box("FTP", "Can't Find FTP Server at 127.0.0.1.    ", "critical");
    {
        SCOPED_TRACE("no server");
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdFTPTestLogin), QStringList{box});
    }
    {
        SCOPED_TRACE("a server that never answers");
        QTcpServer silent;  // takes the connection and says nothing
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 21)) << silent.errorString().toStdString();
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdFTPTestLogin), QStringList{box});
        EXPECT_GE(elapsedMs, platform::ScaledTimeoutMs(60000) - 1) << "the greeting is waited for";
        EXPECT_LT(elapsedMs, platform::ScaledTimeoutMs(60000) + 5000) << "the wait ends at the time-out";
    }
}

// The server name as the unload reads it: a port after ":" is the port the test speaks to,
// the certificate of a server that offers TLS is checked against the host alone, and a name
// that names no server is said at once.
TEST_F(LoginTests, TheFtpTestReachesTheServerAtThePortItsNameGives) {
    peers::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error().toStdString();
    const peers::TrustAuthority trust(certificates.authority());
    struct Case {
        const char* name;
        QString certificate;  // empty: no TLS offered
        QString events;       // how the login came
        QString note;         // after the success box's text
    };
    const Case cases[] = {
        {"in the clear", "", "AUTH plain USER plain PASS plain",
         "\n\nThe user name and password went without encryption: the server offers no secure connection "
         "(AUTH TLS).     "},
        {"over TLS", certificates.server(), "AUTH plain USER tls PASS tls", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::FtpPeer ftp({.tls = c.certificate});
        ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
        opt::FTPServername = ftp.address();
        opt::FTPUserName = ftp.options().user;
        opt::FTPPassword = ftp.options().password;
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdFTPTestLogin),
                  QStringList{Box("FTP",
                                  QStringLiteral("Successfully Connected to FTP Server at ") + ftp.address() +
                                      QStringLiteral(".     ") + c.note,
                                  "information")});
        EXPECT_EQ(ftp.events().join(QLatin1Char(' ')), c.events);
    }
    {
        SCOPED_TRACE("a port that is no number");
        opt::FTPServername = QStringLiteral("127.0.0.1:ftp");
        frmOptions& f = open();
        EXPECT_EQ(press(f, f.cmdFTPTestLogin),
                  QStringList{Box("FTP", "Can't Find FTP Server at 127.0.0.1:ftp.    ", "critical")});
        EXPECT_LT(elapsedMs, platform::ScaledTimeoutMs(60000)) << "nothing to wait for";
    }
}

// A server that offers TLS (STARTTLS, AUTH TLS) gets the password only over it, once its
// certificate is found good for its name and signed by a trusted authority; a certificate
// that is not is a failure that names the reason, and the password is not sent. A stored
// password that cannot be opened is never sent in its place.
TEST_F(LoginTests, FtpAndSmtpPasswordsGoOnlyOverTlsWhereTheServerOffersIt) {
    if (const QString why = Port21Refused(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    peers::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error().toStdString();
    const peers::TrustAuthority trust(certificates.authority());
    // A stored form that this user's key does not open.
    const QString unopened = QStringLiteral("enc1:") + QString(96, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString certificate;  // empty: no TLS offered
        QString password;     // empty: the server's
        QString box;          // the start of the one box's text
        QString icon;
    };
    const Case cases[] = {
        {"the server's own certificate", certificates.server(), "", "Successfully Connected to ",
         "information"},
        {"a certificate for another name", certificates.otherName(), "",
         "Can't make a secure connection to %1 Server at 127.0.0.1 : ", "critical"},
        {"a certificate that signed itself", certificates.selfSigned(), "",
         "Can't make a secure connection to %1 Server at 127.0.0.1 : ", "critical"},
        {"a password that does not open", certificates.server(), unopened,
         "The stored %2 password could not be opened (it was sealed with another key", "critical"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("SMTP");
            peers::SmtpPeer smtp({.tls = c.certificate});
            ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
            opt::SMTPPort = QString::number(smtp.port());
            opt::SMTPServerRequiresAuthentication = true;
            opt::SMTPUserName = smtp.options().user;
            opt::SMTPPassword = c.password.isEmpty() ? smtp.options().password : c.password;
            frmOptions& f = open();
            const QStringList shown = press(f, f.cmdSMTPTestLogin);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral(" SMTP Server Login Test|") +
                                            QString(c.box).arg("SMTP", "SMTP")))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].endsWith(QLatin1Char('|') + c.icon));
            EXPECT_FALSE(shown[0].contains(QStringLiteral("without encryption")));
            const bool ok = c.icon == QLatin1String("information");
            EXPECT_EQ(smtp.events(),
                      ok ? QStringList{QStringLiteral("auth LOGIN ok mailer tls")} : QStringList());
        }
        {
            SCOPED_TRACE("FTP");
            peers::FtpPeer ftp({.port = 21, .tls = c.certificate});
            ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
            opt::FTPUserName = ftp.options().user;
            opt::FTPPassword = c.password.isEmpty() ? ftp.options().password : c.password;
            frmOptions& f = open();
            const QStringList shown = press(f, f.cmdFTPTestLogin);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral(" FTP Server Login Test|") +
                                            QString(c.box).arg("FTP", "FTP")))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].endsWith(QLatin1Char('|') + c.icon));
            EXPECT_FALSE(shown[0].contains(QStringLiteral("without encryption")));
            const QStringList passes = ftp.events().filter(QStringLiteral("PASS"));
            EXPECT_EQ(passes, c.icon == QLatin1String("information") ? QStringList{QStringLiteral("PASS tls")}
                                                                     : QStringList())
                << ftp.events().join(QLatin1Char(' ')).toStdString();
        }
    }
}

}  // namespace
