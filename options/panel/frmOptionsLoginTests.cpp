// The two Test Login buttons of the options window's e-mail and FTP pages.
#include "library/modMaintenanceState.h"
#include "library/modReply.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modLoginTests.h"

void frmOptions::RestoreCaption() {
    setWindowTitle(QStringLiteral(" veloMiner KoHaul Options"));
}

void frmOptions::FocusOk() {
    if (cmdOk->isEnabled()) cmdOk->setFocus();
}

// The button stays disabled for the whole test, so a second test cannot start inside it.
void frmOptions::cmdSMTPTestLogin_Click() {
    modLoginTests::SMTPTestInteractive = true;
    modMaintenanceState::CancelRequested = false;
    cmdSMTPTestLogin->setEnabled(false);
    FocusOk();
    // The test swaps the reply time-out for its own and gives it back.
    modLoginTests::TestSMTPLogin();
    cmdSMTPTestLogin->setEnabled(true);
}

void frmOptions::cmdFTPTestLogin_Click() {
    modLoginTests::FTPTestInteractive = true;
    modMaintenanceState::CancelRequested = false;
    cmdFTPTestLogin->setEnabled(false);
    FocusOk();
    modLoginTests::InitFTPSession();
    const double saved = modReply::DefaultReplyTimeout;
    modReply::DefaultReplyTimeout = modLoginTests::FTPTimeoutMs;
    modLoginTests::TestFTPLogin();
    modReply::DefaultReplyTimeout = saved;
    cmdFTPTestLogin->setEnabled(true);
}
