#include "options/panel/modLoginTests.h"

#include "library/frmTaskbar.h"
#include "library/modBase64.h"
#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "library/modServerReply.h"
#include "options/panel/frmOptions.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FtpServerName.h"
#include "platform/PasswordProtection.h"
#include "platform/VbConvert.h"
#include "platform/Winsock.h"

namespace modLoginTests {

bool SMTPTestInteractive = false;
bool FTPTestInteractive = false;
int SMTPErrorCount = 0;
double SMTPTimeoutMs = 0;
double FTPTimeoutMs = 0;
double SavedReplyTimeout = 0;
QString EncodedSMTPUserName;
QString EncodedSMTPPassword;

void Reset() {
    SMTPTestInteractive = false;
    FTPTestInteractive = false;
    SMTPErrorCount = 0;
    SMTPTimeoutMs = 0;
    FTPTimeoutMs = 0;
    SavedReplyTimeout = 0;
    EncodedSMTPUserName.clear();
    EncodedSMTPPassword.clear();
}

namespace {

namespace opt = modOptions;
namespace dlg = platform::Dialogs;
using modMessages::ShowStatus;

// The English text, or the language table's entry and what follows it.
QString Text(const QString& english, int entry, const QString& suffix = QString()) {
    return modLanguage::LanguageInUse ? modLanguage::GetLangText(entry) + suffix : english;
}

QString BoxTitle(const QString& english, int entry) {
    return Text(english, entry).prepend(modLanguage::LanguageInUse ? QStringLiteral(" ") : QString());
}

// The options window gets its own caption back, as the test's boxes may have left it.
void RestoreOptionsCaption() {
    if (modPanelState::OptionsShown && frmOptions::isLoaded()) frmOptions::instance().RestoreCaption();
}

void FocusOptionsOk() {
    if (modPanelState::OptionsShown && frmOptions::isLoaded()) frmOptions::instance().FocusOk();
}

// A time-out option in seconds as milliseconds; a text that is no number keeps the old value.
void TakeTimeout(const QString& seconds, double& ms) {
    if (const auto value = platform::ToDouble(seconds)) ms = *value * 1000.0;
}

// A new socket element to the server, the reply buffer emptied before it connects.
void Connect(const QString& host, const QString& port, const QString& finding) {
    frmTaskbar::instance().txtCharacterWindow.clear();
    ShowStatus(finding);
    QString protocol = QStringLiteral("TCP");
    modEthernet::OpenEthernet(host, port, protocol);
}

// The server's reply to the line (or, with no line, its greeting), judged by the status
// code at the start of its last line; the reply buffer is emptied first, so a code left
// from an earlier reply or found inside a reply's text never counts. Waits up to the
// default reply time-out; a Cancel ends it early. The index of the marker it passed
// with, or -1.
int Reply(const QString* line, const QStringList& markers) {
    auto& buffer = frmTaskbar::instance().txtCharacterWindow;
    if (line) {
        buffer.clear();
        modCommand::SendCommand(*line);
    }
    return modServerReply::AwaitReply(buffer, markers,
                                      platform::ScaledTimeoutMs(modReply::DefaultReplyTimeout),
                                      [] { return modMaintenanceState::CancelRequested; });
}

bool Passes(const QString& line, const QString& marker) {
    return Reply(&line, {marker}) == 0;
}

bool GreetingPasses() {
    return Reply(nullptr, {QStringLiteral("220")}) == 0;
}

// The test's connection is secured with TLS.
bool TestSocketSecured() {
    return frmTaskbar::instance().Winsock1(modEthernet::SocketIndex).TlsState() ==
           platform::Winsock::Tls::Secured;
}

// TLS on the test's connection, once the server has agreed to it; empty when secured, else
// why not (the connection is then closed).
QString Secure(const QString& server) {
    platform::Winsock& socket = frmTaskbar::instance().Winsock1(modEthernet::SocketIndex);
    socket.StartTLS(server);
    if (socket.AwaitTLS(platform::ScaledTimeoutMs(modReply::DefaultReplyTimeout)) ==
        platform::Winsock::Tls::Secured)
        return QString();
    return socket.TlsError();
}

// TLS before the FTP login wherever the server takes AUTH TLS; a server that refuses it is
// spoken to in the clear, as before. Empty unless the secure connection failed: then why.
QString SecureFTPSession(const QString& server) {
    const QString authLine = QStringLiteral("AUTH TLS");
    return Reply(&authLine, {QStringLiteral("234")}) == 0 ? Secure(server) : QString();
}

// The SMTP dialogue up to the login; false after a reported failure or a stop.
bool SMTPDialogue() {
    const QString& server = opt::SMTPServerName;
    const auto stopped = [] { return modPanelState::AbortRequested; };
    if (stopped()) return false;
    if (opt::SMTPServerRequiresAuthentication) EncodeSMTPCredentials();
    Connect(server, opt::SMTPPort,
            Text(QStringLiteral("Finding SMTP Server ..."), 376, QStringLiteral(" ...")));

    if (!GreetingPasses()) {
        ShowSMTPTestError(QStringLiteral("Can't Find SMTP Server at ") + server);
        return true;
    }
    ShowStatus(Text(QStringLiteral("Found SMTP Server at ") + server, 377, QLatin1Char(' ') + server));
    ShowStatus(Text(QStringLiteral("Connecting to SMTP Server ..."), 378, QStringLiteral(" ...")));
    if (stopped()) return false;

    if (!Passes(QStringLiteral("ehlo me"), QStringLiteral("250"))) {
        ShowSMTPTestError(Text(QStringLiteral("Can't connect to SMTP Server at ") + server, 712,
                               QLatin1Char(' ') + server));
        return true;
    }
    ShowStatus(Text(QStringLiteral("Connected to SMTP Server at ") + server, 379, QLatin1Char(' ') + server));
    if (stopped()) return false;
    // A server that offers STARTTLS gets it before anything else is said, the password
    // included; the secured session starts afresh with EHLO.
    if (modServerReply::OffersExtension(frmTaskbar::instance().txtCharacterWindow.Text(),
                                        QStringLiteral("STARTTLS"))) {
        QString reason;
        if (!Passes(QStringLiteral("STARTTLS"), QStringLiteral("220")))
            reason = QStringLiteral("it offered a secure connection, then refused it");
        else if (const QString failed = Secure(server); !failed.isEmpty())
            reason = failed;
        else if (!Passes(QStringLiteral("ehlo me"), QStringLiteral("250")))
            reason = QStringLiteral("it did not answer EHLO on the secure connection");
        if (!reason.isEmpty()) {
            ShowSMTPTestError(QStringLiteral("Can't make a secure connection to SMTP Server at ") + server +
                              QStringLiteral(" : ") + reason);
            return true;
        }
        if (stopped()) return false;
    }
    if (!opt::SMTPServerRequiresAuthentication) return true;

    ShowStatus(Text(QStringLiteral("Authenticating ..."), 380, QStringLiteral(" ...")));
    const QString disconnecting = QStringLiteral("Disconnecting ...");
    const QString& type = opt::SMTPAuthenticationType;
    if (type == QLatin1String("PLAIN")) {
        modCommand::SendCommand(QStringLiteral("AUTH PLAIN"));
        ShowSMTPTestError(Text(QStringLiteral("PLAIN Authentication not supported by KoHaul"), 213));
    } else if (type == QLatin1String("LOGIN")) {
        if (const QString unopened =
                platform::UnopenedPasswordText(opt::SMTPPassword, QStringLiteral("SMTP password"));
            !unopened.isEmpty()) {
            ShowSMTPTestError(unopened);
            return true;
        }
        // A server that refuses the account at once (535) refused the user name or password,
        // not the mechanism.
        const QString authLine = QStringLiteral("AUTH LOGIN");
        const int prompt = Reply(&authLine, {QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("535")});
        if (prompt < 0) {
            ShowSMTPTestError(
                Text(QStringLiteral("LOGIN Authentication Type not Supported by this SMTP Server"), 714));
            ShowStatus(Text(disconnecting, 381, QStringLiteral(" ...")));
            return true;
        }
        // The password goes only after the server's password prompt, and is wiped after.
        const bool accepted = prompt == 0 &&
                              Passes(EncodedSMTPUserName, QStringLiteral("334 UGFzc3dvcmQ6")) &&
                              Passes(EncodedSMTPPassword, QStringLiteral("235"));
        platform::WipeText(EncodedSMTPPassword);
        if (!accepted) {
            ShowSMTPTestError(Text(QStringLiteral("Account Name or Password is Incorrect"), 715));
            ShowStatus(Text(disconnecting, 383, QStringLiteral(" ...")));
            return true;
        }
        ShowStatus(Text(QStringLiteral("Authenticated"), 382));
    } else if (type == QLatin1String("CRM-MD5")) {
        modCommand::SendCommand(QStringLiteral("AUTH CRAM-MD5"));
        ShowSMTPTestError(Text(QStringLiteral("CRAM-MD5 Authentication not supported by KoHaul"), 716));
        ShowStatus(Text(disconnecting, 383, QStringLiteral(" ...")));
    }
    return true;
}

// The test's socket element closed; the link is down.
void CloseTestSocket() {
    modEthernet::CloseEthernet();
}

}  // namespace

// ---- SMTP ----

void InitSMTPSession() {
    modCommand::ConnectionType = links::Connection::Ethernet;
    modPanelState::SMTPTestSession = true;
    SMTPErrorCount = 0;
    SavedReplyTimeout = modReply::DefaultReplyTimeout;
    modReply::DefaultReplyTimeout = 5000;
    TakeTimeout(opt::SMTPTimeout, SMTPTimeoutMs);
    modPanelState::CommsAbort = false;
}

void EncodeSMTPCredentials() {
    if (opt::SMTPAuthenticationType != QLatin1String("LOGIN")) return;
    EncodedSMTPUserName = modBase64::Base64Encode(opt::SMTPUserName);
    EncodedSMTPPassword = modBase64::Base64Encode(opt::SMTPPassword);
}

void ConnectAndAuthenticateSMTP() {
    // A stop ends the test without a word.
    if (SMTPDialogue() && SMTPTestInteractive) ShowSMTPTestSuccess();
}

void TestSMTPLogin() {
    if (modPanelState::AbortRequested) return;
    InitSMTPSession();
    modReply::DefaultReplyTimeout = SMTPTimeoutMs;
    if (!modPanelState::AbortRequested) ConnectAndAuthenticateSMTP();
    // Whatever the path, the test leaves nothing behind: its socket closed, the caller's
    // reply time-out back, and socket errors handled as before it ran.
    CloseTestSocket();
    SMTPTestInteractive = false;
    modReply::DefaultReplyTimeout = SavedReplyTimeout;
    modPanelState::SMTPTestSession = false;
}

void ShowSMTPTestError(const QString& text) {
    ++SMTPErrorCount;
    dlg::MsgBox(text + QStringLiteral(".    "), dlg::vbCritical,
                BoxTitle(QStringLiteral(" SMTP Server Login Test"), 710));
    RestoreOptionsCaption();
    modReply::Delay(1000);
}

void ShowSMTPTestSuccess() {
    if (SMTPErrorCount != 0) {
        CloseTestSocket();
        return;
    }
    const QString& server = opt::SMTPServerName;
    ShowStatus(Text(QStringLiteral("Connected to SMTP Server"), 384));
    const bool unencrypted = opt::SMTPServerRequiresAuthentication && !TestSocketSecured();
    dlg::MsgBox(
        Text(QStringLiteral("Successfully Connected to SMTP Server at ") + server, 711,
             QLatin1Char(' ') + server) +
            QStringLiteral(".     ") +
            (unencrypted ? QStringLiteral("\n\nThe account name and password went without encryption: "
                                          "the server offers no secure connection (STARTTLS).     ")
                         : QString()),
        dlg::vbInformation, BoxTitle(QStringLiteral(" SMTP Server Login Test"), 710));
    EndSMTPTest();
}

void EndSMTPTest() {
    CloseTestSocket();
    RestoreOptionsCaption();
    modReply::DefaultReplyTimeout = SavedReplyTimeout;
    modReply::Delay(1000);
    FocusOptionsOk();
}

// ---- FTP ----

void InitFTPSession() {
    modCommand::ConnectionType = links::Connection::Ethernet;
    modPanelState::FTPTestSession = true;
    TakeTimeout(opt::FTPTimeout, FTPTimeoutMs);
}

void TestFTPLogin() {
    const QString& server = opt::FTPServername;
    // The host and port as the unload reaches them: port 21 when the name gives none.
    const std::optional<platform::FtpServer> address = platform::FtpServerOfName(server);
    const QString finding = Text(QStringLiteral("Finding FTP Server ..."), 312, QStringLiteral(" ..."));
    if (address)
        Connect(address->host, QString::number(address->port), finding);
    else
        ShowStatus(finding);
    const QString incorrect = QStringLiteral("User Name or Password is Incorrect");
    if (!address || !GreetingPasses()) {
        ShowFTPTestError(
            Text(QStringLiteral("Can't Find FTP Server at ") + server, 309, QLatin1Char(' ') + server));
    } else {
        ShowStatus(Text(QStringLiteral("Found FTP Server at ") + server, 308, QLatin1Char(' ') + server));
        ShowStatus(Text(QStringLiteral("Connecting to FTP Server ..."), 310, QStringLiteral(" ...")));
        // An account without a password is logged in by its USER line alone.
        const QString userLine = QStringLiteral("USER ") + opt::FTPUserName;
        const QString insecure = SecureFTPSession(address->host);
        const int user =
            insecure.isEmpty() ? Reply(&userLine, {QStringLiteral("331"), QStringLiteral("230")}) : -1;
        const QString unopened =
            platform::UnopenedPasswordText(opt::FTPPassword, QStringLiteral("FTP password"));
        if (!insecure.isEmpty()) {
            ShowFTPTestError(QStringLiteral("Can't make a secure connection to FTP Server at ") + server +
                             QStringLiteral(" : ") + insecure);
        } else if (user < 0) {
            ShowFTPTestError(Text(incorrect, 572));
        } else if (user == 0 && !unopened.isEmpty()) {
            ShowFTPTestError(unopened);
        } else if (user == 0 && !Passes(QStringLiteral("PASS ") + opt::FTPPassword, QStringLiteral("230"))) {
            ShowFTPTestError(Text(incorrect, 573));
        } else {
            ShowStatus(Text(QStringLiteral("Connected to FTP Server"), 311));
            dlg::MsgBox(
                Text(QStringLiteral("Successfully Connected to FTP Server at ") + server, 570,
                     QLatin1Char(' ') + server) +
                    QStringLiteral(".     ") +
                    (TestSocketSecured()
                         ? QString()
                         : QStringLiteral("\n\nThe user name and password went without encryption: the "
                                          "server offers no secure connection (AUTH TLS).     ")),
                dlg::vbInformation, BoxTitle(QStringLiteral(" FTP Server Login Test"), 571));
        }
    }
    EndFTPTest();
}

void ShowFTPTestError(const QString& text) {
    dlg::MsgBox(text + QStringLiteral(".    "), dlg::vbCritical,
                BoxTitle(QStringLiteral(" FTP Server Login Test"), 571));
}

void EndFTPTest() {
    CloseTestSocket();
    // Socket errors are handled as before the test again.
    modPanelState::FTPTestSession = false;
    RestoreOptionsCaption();
    modReply::Delay(1000);
    FocusOptionsOk();
}

}  // namespace modLoginTests
