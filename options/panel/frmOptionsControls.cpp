// The option controls of the options window: each stores its option at once and enables
// Apply; a few also set other controls. Options.ini is written by Apply and the closing.
#include "library/modLinkAddress.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "options/panel/frmOptions.h"
#include "options/panel/frmOptionsParts.h"
#include "platform/CheckBoxValue.h"
#include "platform/VbConvert.h"

namespace opt = modOptions;
using optionswindow::KeepAllowedIn;
using optionswindow::SetBoxEnabled;
using optionswindow::Unselect;

namespace {

// A check box counts as ticked when it is ticked or grey.
bool Ticked(const QCheckBox* box) {
    return platform::CheckBoxValue(*box) != 0;
}

}  // namespace

// Every change, the user's or the program's, runs its control's handler; setting the value
// a control already holds runs nothing.
void frmOptions::connectHandlers() {
    const std::pair<QCheckBox*, void (frmOptions::*)()> boxes[] = {
        {chkUnloadAll, &frmOptions::chkUnloadAll_Click},
        {chkShowKoHaulOnStartup, &frmOptions::chkShowKoHaulOnStartup_Click},
        {chkRunKoHaulOnStartup, &frmOptions::chkRunKoHaulOnStartup_Click},
        {chkShowDir, &frmOptions::chkShowDir_Click},
        {chkSaveToDesktop, &frmOptions::chkSaveToDesktop_Click},
        {chkSaveToOneFile, &frmOptions::chkSaveToOneFile_Click},
        {chkExitAfterUnload, &frmOptions::chkExitAfterUnload_Click},
        {chkShowMessages, &frmOptions::chkShowMessages_Click},
        {chkLockControls, &frmOptions::chkLockControls_Click},
        {chkSaveLogFile, &frmOptions::chkSaveLogFile_Click},
        {chkUnload_FindPorts, &frmOptions::chkUnload_FindPorts_Click},
        {chkSMTPServerRequiresAuthentication, &frmOptions::chkSMTPServerRequiresAuthentication_Click},
    };
    for (const auto& [box, handler] : boxes)
        connect(box, &QCheckBox::stateChanged, this, [this, handler = handler] { (this->*handler)(); });

    // An option button's click is its selection.
    const std::pair<QRadioButton*, void (frmOptions::*)()> options[] = {
        {optSMTPPLAIN, &frmOptions::optSMTPPLAIN_Click},
        {optSMTPLOGIN, &frmOptions::optSMTPLOGIN_Click},
        {optSMTPCRMMD5, &frmOptions::optSMTPCRMMD5_Click},
    };
    for (const auto& [option, handler] : options)
        connect(option, &QRadioButton::toggled, this, [this, handler = handler](bool selected) {
            if (selected) (this->*handler)();
        });

    const std::pair<QLineEdit*, void (frmOptions::*)()> texts[] = {
        {txtSMTPServerName, &frmOptions::txtSMTPServerName_Change},
        {txtSMTPPort, &frmOptions::txtSMTPPort_Change},
        {txtSMTPSender, &frmOptions::txtSMTPSender_Change},
        {txtSMTPUserName, &frmOptions::txtSMTPUserName_Change},
        {txtSMTPPassword, &frmOptions::txtSMTPPassword_Change},
        {txtSMTPTimeout, &frmOptions::txtSMTPTimeout_Change},
        {txtSMTPSiteID, &frmOptions::txtSMTPSiteID_Change},
        {txtFTPSiteID, &frmOptions::txtFTPSiteID_Change},
        {txtFTPServername, &frmOptions::txtFTPServername_Change},
        {txtFTPUserName, &frmOptions::txtFTPUserName_Change},
        {txtFTPPassword, &frmOptions::txtFTPPassword_Change},
        {txtFTPTimeout, &frmOptions::txtFTPTimeout_Change},
        {txtSize, &frmOptions::txtSize_Change},
        {txtDesktopDir, &frmOptions::txtDesktopDir_Change},
    };
    for (const auto& [box, handler] : texts)
        connect(box, &QLineEdit::textChanged, this, [this, handler = handler] { (this->*handler)(); });

    connect(cmdSMTPTestLogin, &QPushButton::clicked, this, [this] { cmdSMTPTestLogin_Click(); });
    connect(cmdFTPTestLogin, &QPushButton::clicked, this, [this] { cmdFTPTestLogin_Click(); });
    connect(tsOptions, &QTabWidget::currentChanged, this, [this] { tsOptions_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(smdShowLog, &QPushButton::clicked, this, [this] { smdShowLog_Click(); });
    // A pick by the user is a click; selections made by code call the handler themselves.
    connect(cbxUnload_VeloMiners, &QComboBox::activated, this, [this] { cbxUnload_VeloMiners_Click(); });
    connect(cbxUnload_Ports, &QComboBox::activated, this, [this] { cbxUnload_Ports_Click(); });
    connect(cmdUnload_FindVelominers, &QPushButton::clicked, this,
            [this] { cmdUnload_FindVelominers_Click(); });
}

void frmOptions::enableApply() {
    applyPending_ = true;
    cmdApply->setEnabled(true);
}

void frmOptions::chkUnloadAll_Click() {
    opt::UnloadAll = Ticked(chkUnloadAll);
    enableApply();
}

// The control panel never leaves both off: without the unload window shown, the unload
// utility runs its unload when it starts.
void frmOptions::chkShowKoHaulOnStartup_Click() {
    opt::ShowKoHaulOnStartup = Ticked(chkShowKoHaulOnStartup);
    enableApply();
    chkRunKoHaulOnStartup->setChecked(!opt::ShowKoHaulOnStartup);
    chkRunKoHaulOnStartup->setEnabled(opt::ShowKoHaulOnStartup);
}

void frmOptions::chkRunKoHaulOnStartup_Click() {
    opt::RunKoHaulOnStartup = Ticked(chkRunKoHaulOnStartup);
    enableApply();
}

void frmOptions::chkShowDir_Click() {
    opt::ShowDir = Ticked(chkShowDir);
    enableApply();
}

void frmOptions::chkSaveToDesktop_Click() {
    opt::SaveToDesktop = Ticked(chkSaveToDesktop);
    enableApply();
    SetBoxEnabled(txtDesktopDir, opt::SaveToDesktop);
}

void frmOptions::chkSaveToOneFile_Click() {
    opt::SaveToOneFile = Ticked(chkSaveToOneFile);
    enableApply();
}

void frmOptions::chkExitAfterUnload_Click() {
    opt::ExitAfterUnload = Ticked(chkExitAfterUnload);
    enableApply();
}

void frmOptions::chkShowMessages_Click() {
    opt::ShowMessages = Ticked(chkShowMessages);
    enableApply();
}

// While an operation holds the options window's controls (a search runs) the three stay
// disabled whatever the box says; giving the controls back follows the box.
void frmOptions::chkLockControls_Click() {
    opt::LockControls = Ticked(chkLockControls);
    enableApply();
    for (QPushButton* b : {cmdUnload_Add, cmdUnload_Delete, cmdUnload_FindVelominers})
        b->setEnabled(!opt::LockControls && !modPanelState::OptionsControlsHeld);
}

// A size that is no number leaves the stored size as it was.
void frmOptions::chkSaveLogFile_Click() {
    opt::SaveLogFile = Ticked(chkSaveLogFile);
    if (const auto size = platform::ToDouble(txtSize->text())) opt::LogFileSize = *size;
    enableApply();
}

void frmOptions::chkUnload_FindPorts_Click() {
    opt::FindPorts = Ticked(chkUnload_FindPorts);
    enableApply();
}

void frmOptions::chkSMTPServerRequiresAuthentication_Click() {
    opt::SMTPServerRequiresAuthentication = Ticked(chkSMTPServerRequiresAuthentication);
    SetSMTPAuthenticationControls(opt::SMTPServerRequiresAuthentication);
    enableApply();
}

void frmOptions::optSMTPPLAIN_Click() {
    opt::SMTPAuthenticationType = QStringLiteral("PLAIN");
    enableApply();
}

void frmOptions::optSMTPLOGIN_Click() {
    opt::SMTPAuthenticationType = QStringLiteral("LOGIN");
    enableApply();
}

// The stored name of CRAM-MD5 is "CRM-MD5".
void frmOptions::optSMTPCRMMD5_Click() {
    opt::SMTPAuthenticationType = QStringLiteral("CRM-MD5");
    enableApply();
}

// With authentication the type is always LOGIN, the one the unload utility completes.
// Without it no type is selected and the stored type stays as it is.
void frmOptions::SetSMTPAuthenticationControls(bool on) {
    if (on) {
        optSMTPPLAIN->setEnabled(false);
        optSMTPLOGIN->setEnabled(true);
        optSMTPLOGIN->setChecked(true);
        optSMTPCRMMD5->setEnabled(false);
    } else {
        for (QRadioButton* o : {optSMTPPLAIN, optSMTPLOGIN, optSMTPCRMMD5}) {
            o->setEnabled(false);
            Unselect(o);
        }
    }
    SetBoxEnabled(txtSMTPUserName, on);
    SetBoxEnabled(txtSMTPPassword, on);
}

void frmOptions::txtSMTPServerName_Change() {
    opt::SMTPServerName = txtSMTPServerName->text();
    enableApply();
}

// A port the mail cannot use never becomes the option: another window's writing of the
// options keeps the last usable one, and OK says why it is refused.
void frmOptions::txtSMTPPort_Change() {
    const QString port = txtSMTPPort->text();
    if (port.isEmpty() || modLinkAddress::UsablePort(port)) opt::SMTPPort = port;
    enableApply();
}

void frmOptions::txtSMTPSender_Change() {
    opt::SMTPSender = txtSMTPSender->text();
    enableApply();
}

void frmOptions::txtSMTPUserName_Change() {
    opt::SMTPUserName = txtSMTPUserName->text();
    enableApply();
}

void frmOptions::txtSMTPPassword_Change() {
    opt::SMTPPassword = txtSMTPPassword->text();
    enableApply();
}

void frmOptions::txtSMTPTimeout_Change() {
    opt::SMTPTimeout = txtSMTPTimeout->text();
    enableApply();
}

// The two Site ID boxes show one Site ID.
// Each Site ID box gives the other its text only where it differs: setting a box's text drops
// what its undo holds, so the one typed into would otherwise take back nothing.
void frmOptions::txtSMTPSiteID_Change() {
    opt::SiteID = txtSMTPSiteID->text();
    if (txtFTPSiteID->text() != txtSMTPSiteID->text()) txtFTPSiteID->setText(txtSMTPSiteID->text());
    enableApply();
}

void frmOptions::txtFTPSiteID_Change() {
    opt::SiteID = txtFTPSiteID->text();
    if (txtSMTPSiteID->text() != txtFTPSiteID->text()) txtSMTPSiteID->setText(txtFTPSiteID->text());
}

void frmOptions::txtFTPServername_Change() {
    opt::FTPServername = txtFTPServername->text();
    enableApply();
}

void frmOptions::txtFTPUserName_Change() {
    opt::FTPUserName = txtFTPUserName->text();
    enableApply();
}

void frmOptions::txtFTPPassword_Change() {
    opt::FTPPassword = txtFTPPassword->text();
    enableApply();
}

void frmOptions::txtFTPTimeout_Change() {
    opt::FTPTimeout = txtFTPTimeout->text();
    enableApply();
}

// The log size in kB as typed; a text that is no number (empty, ".", two points) leaves
// the stored size as it was.
void frmOptions::txtSize_Change() {
    if (KeepAllowedIn(txtSize, optionswindow::kSizeCharset)) return;
    if (const auto size = platform::ToDouble(txtSize->text())) opt::LogFileSize = *size;
    enableApply();
}

// One folder name on the desktop.
void frmOptions::txtDesktopDir_Change() {
    if (KeepAllowedIn(txtDesktopDir, optionswindow::kFolderCharset)) return;
    opt::DesktopDir = txtDesktopDir->text();
    enableApply();
}
