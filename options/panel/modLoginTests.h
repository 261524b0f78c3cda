#pragma once

#include <QString>

// The SMTP and FTP login tests behind the options window's Test Login buttons: the first
// lines of each protocol against the settings being edited, status lines while they run
// and one box with the outcome. No mail or file is sent.
namespace modLoginTests {

// Set by the Test Login buttons before a test; the SMTP test clears its own at its end.
extern bool SMTPTestInteractive;
extern bool FTPTestInteractive;
extern int SMTPErrorCount;        // failures reported in this SMTP test
extern double SMTPTimeoutMs;      // SMTPTimeout x 1000; a text that is no number keeps it
extern double FTPTimeoutMs;       // FTPTimeout x 1000; likewise
extern double SavedReplyTimeout;  // the reply time-out the SMTP test found
extern QString EncodedSMTPUserName;
extern QString EncodedSMTPPassword;

// ---- SMTP ----
// The whole SMTP test; nothing while the options window closes.
void TestSMTPLogin();
void InitSMTPSession();
void ConnectAndAuthenticateSMTP();
void EncodeSMTPCredentials();
void ShowSMTPTestError(const QString& text);
void ShowSMTPTestSuccess();
void EndSMTPTest();

// ---- FTP ----
// Link to the socket, the test's flag up, the time-out worked out.
void InitFTPSession();
void TestFTPLogin();
void ShowFTPTestError(const QString& text);
void EndFTPTest();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modLoginTests
