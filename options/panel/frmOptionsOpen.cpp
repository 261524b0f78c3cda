// The options window's opening, its tabs, the About page, OK, Cancel, Apply and the
// closing, the captions from the language table and the Log button.
#include <QCloseEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <algorithm>

#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modInstall.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "options/panel/frmOptionsParts.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/OwnFile.h"
#include "platform/PathWalk.h"
#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"

namespace opt = modOptions;
namespace dlg = platform::Dialogs;
using modLanguage::GetLangText;
using optionswindow::kTwipsPerPixel;
using optionswindow::Pixels;

namespace {

// Twips of the layout.
constexpr int kDefaultPlaceTwips = 1000;
// A stored position far outside any screen is kept to this range.
constexpr double kFarTwips = 1.0e6;

constexpr int kFirstHelpContext = 1100;
constexpr int kOptionsTab = 3;
constexpr int kAboutTab = 4;
const QString kAllPorts = QStringLiteral(" All Ports");
const QString kFiveBlanks = QStringLiteral("     ");

int TwipsOf(double stored) {
    return static_cast<int>(std::clamp(stored, -kFarTwips, kFarTwips));
}

// The number as the size box shows it: as short as it reads back, never in exponent form.
QString SizeText(double size) {
    return QString::number(size, 'f', QLocale::FloatingPointShortest);
}

// The port list's text: its selected entry, or what it shows with none selected.
QString PortListText(const QComboBox* list) {
    return list->currentIndex() < 0 ? list->placeholderText() : list->currentText();
}

}  // namespace

frmOptions::Copies frmOptions::TakeCopies() {
    Copies c;
    c.SiteID = opt::SiteID;
    c.UnloadAll = opt::UnloadAll;
    c.ShowKoHaulOnStartup = opt::ShowKoHaulOnStartup;
    c.RunKoHaulOnStartup = opt::RunKoHaulOnStartup;
    c.ShowDir = opt::ShowDir;
    c.SaveToDesktop = opt::SaveToDesktop;
    c.DesktopDir = opt::DesktopDir;
    c.SaveToOneFile = opt::SaveToOneFile;
    c.HideKoHaulAfterUnload = opt::HideKoHaulAfterUnload;
    c.ExitAfterUnload = opt::ExitAfterUnload;
    c.LastUveloMiner = opt::LastUveloMiner;
    c.ShowMessages = opt::ShowMessages;
    c.SaveLogFile = opt::SaveLogFile;
    c.LogFileSize = opt::LogFileSize;
    c.LockControls = opt::LockControls;
    c.FindPorts = opt::FindPorts;
    c.SMTPServerName = opt::SMTPServerName;
    c.SMTPPort = opt::SMTPPort;
    c.SMTPServerRequiresAuthentication = opt::SMTPServerRequiresAuthentication;
    c.SMTPAuthenticationType = opt::SMTPAuthenticationType;
    c.SMTPTimeout = opt::SMTPTimeout;
    c.SMTPSender = opt::SMTPSender;
    c.SMTPUserName = opt::SMTPUserName;
    c.SMTPPassword = opt::SMTPPassword;
    c.FTPServername = opt::FTPServername;
    c.FTPUserName = opt::FTPUserName;
    c.FTPPassword = opt::FTPPassword;
    c.FTPTimeout = opt::FTPTimeout;
    return c;
}

void frmOptions::PutBack(const Copies& c) {
    opt::SiteID = c.SiteID;
    opt::UnloadAll = c.UnloadAll;
    opt::ShowKoHaulOnStartup = c.ShowKoHaulOnStartup;
    opt::RunKoHaulOnStartup = c.RunKoHaulOnStartup;
    opt::ShowDir = c.ShowDir;
    opt::SaveToDesktop = c.SaveToDesktop;
    opt::DesktopDir = c.DesktopDir;
    opt::SaveToOneFile = c.SaveToOneFile;
    opt::HideKoHaulAfterUnload = c.HideKoHaulAfterUnload;
    opt::ExitAfterUnload = c.ExitAfterUnload;
    opt::LastUveloMiner = c.LastUveloMiner;
    opt::ShowMessages = c.ShowMessages;
    opt::SaveLogFile = c.SaveLogFile;
    opt::LogFileSize = c.LogFileSize;
    opt::LockControls = c.LockControls;
    opt::FindPorts = c.FindPorts;
    opt::SMTPServerName = c.SMTPServerName;
    opt::SMTPPort = c.SMTPPort;
    opt::SMTPServerRequiresAuthentication = c.SMTPServerRequiresAuthentication;
    opt::SMTPAuthenticationType = c.SMTPAuthenticationType;
    opt::SMTPTimeout = c.SMTPTimeout;
    opt::SMTPSender = c.SMTPSender;
    opt::SMTPUserName = c.SMTPUserName;
    opt::SMTPPassword = c.SMTPPassword;
    opt::FTPServername = c.FTPServername;
    opt::FTPUserName = c.FTPUserName;
    opt::FTPPassword = c.FTPPassword;
    opt::FTPTimeout = c.FTPTimeout;
}

void frmOptions::Form_Load() {
    loadRan_ = true;
    modPanelState::WindowsVersionText = modInstall::GetWindowsVersionText();

    // Where it was closed last time; the first time a little way in from the corner.
    placedTopTwips_ = TwipsOf(opt::OptionsTop);
    placedLeftTwips_ = TwipsOf(opt::OptionsLeft);
    if (placedTopTwips_ == 0 && placedLeftTwips_ == 0)
        placedTopTwips_ = placedLeftTwips_ = kDefaultPlaceTwips;
    move(Pixels(placedLeftTwips_), Pixels(placedTopTwips_));
    placedAt_ = pos();
    setWindowHeightForSystem(modPanelState::WindowsVersionText);
    setWindowTitle(QStringLiteral(" veloMiner KoHaul Options"));

    modComPortSearch::FillComPortList(true);
    modPanelState::AbortRequested = false;
    modPanelState::CommsAbort = false;

    if (modLanguage::LanguageInUse)
        for (int tab = 0; tab < tsOptions->count(); ++tab)
            tsOptions->setTabText(tab, GetLangText(170 + tab));
    {
        // The first page shows; its tab is not clicked.
        const QSignalBlocker quiet(tsOptions);
        tsOptions->setCurrentIndex(0);
    }

    if (opt::SMTPTimeout.isEmpty()) opt::SMTPTimeout = QStringLiteral("5");
    if (opt::FTPTimeout.isEmpty()) opt::FTPTimeout = QStringLiteral("5");
    copies_ = TakeCopies();

    cbxUnload_VeloMiners->clear();
    modFoundIni::RebuildVeloMinerList();
    fillControls();

    // The program may end here: No to the search with a command line, or the window
    // closed while the search ran. A list that could not be read has been told, and is
    // not offered to a search that would replace it.
    if (!modFoundIni::VeloMinerConfigured && !modFoundIni::FoundIniUnreadable &&
        (!askToSearch() || unloading_))
        return;

    // Filling the controls ran their handlers: nothing is changed yet.
    applyPending_ = false;
    cmdApply->setEnabled(false);
    if (cbxUnload_Ports->currentIndex() < 0) cbxUnload_Ports->setPlaceholderText(kAllPorts);
    for (QPushButton* b : {cmdUnload_Add, cmdUnload_Delete, cmdUnload_FindVelominers})
        b->setEnabled(!opt::LockControls);
    tsOptions->setProperty("HelpContextID", kFirstHelpContext);
    modPanelState::OptionsShown = true;
    if (modLanguage::LanguageInUse) ApplyLanguage();
    // As large as the captions and fonts now need.
    setWindowHeightForSystem(modPanelState::WindowsVersionText);
}

// Each control is set from its option as a user would set it, so its handler stores the
// option again through the same filters and sets the controls that follow it.
void frmOptions::fillControls() {
    chkUnloadAll->setChecked(opt::UnloadAll);
    chkShowKoHaulOnStartup->setChecked(opt::ShowKoHaulOnStartup);
    chkRunKoHaulOnStartup->setChecked(opt::RunKoHaulOnStartup);
    chkShowDir->setChecked(opt::ShowDir);
    chkSaveToDesktop->setChecked(opt::SaveToDesktop);
    txtDesktopDir->setText(opt::DesktopDir);
    chkSaveToOneFile->setChecked(opt::SaveToOneFile);
    chkExitAfterUnload->setChecked(opt::ExitAfterUnload);
    chkShowMessages->setChecked(opt::ShowMessages);
    chkSaveLogFile->setChecked(opt::SaveLogFile);
    txtSize->setText(SizeText(opt::LogFileSize));
    chkLockControls->setChecked(opt::LockControls);
    chkUnload_FindPorts->setChecked(opt::FindPorts);
    if (opt::ShowKoHaulOnStartup) {
        chkRunKoHaulOnStartup->setEnabled(true);
    } else {
        chkRunKoHaulOnStartup->setChecked(true);
        chkRunKoHaulOnStartup->setEnabled(false);
    }

    chkSMTPServerRequiresAuthentication->setChecked(opt::SMTPServerRequiresAuthentication);
    SetSMTPAuthenticationControls(opt::SMTPServerRequiresAuthentication);
    if (opt::SMTPAuthenticationType == QLatin1String("PLAIN"))
        optSMTPPLAIN->setChecked(true);
    else if (opt::SMTPAuthenticationType == QLatin1String("LOGIN"))
        optSMTPLOGIN->setChecked(true);
    else if (opt::SMTPAuthenticationType == QLatin1String("CRM-MD5"))
        optSMTPCRMMD5->setChecked(true);
    else
        for (QRadioButton* o : {optSMTPPLAIN, optSMTPLOGIN, optSMTPCRMMD5})
            optionswindow::Unselect(o);
    optionswindow::SetBoxEnabled(txtDesktopDir, opt::SaveToDesktop);

    txtSMTPSiteID->setText(opt::SiteID);
    txtFTPSiteID->setText(opt::SiteID);
    setVeloMinerListIndex(opt::LastUveloMiner);
    txtSMTPServerName->setText(opt::SMTPServerName);
    txtSMTPPort->setText(opt::SMTPPort);
    txtSMTPSender->setText(opt::SMTPSender);
    txtSMTPUserName->setText(opt::SMTPUserName);
    txtSMTPPassword->setText(opt::SMTPPassword);
    txtSMTPTimeout->setText(opt::SMTPTimeout);
    txtFTPServername->setText(opt::FTPServername);
    txtFTPUserName->setText(opt::FTPUserName);
    txtFTPPassword->setText(opt::FTPPassword);
    txtFTPTimeout->setText(opt::FTPTimeout);
    // A stored entry the list does not have: the first entry.
    if (cbxUnload_VeloMiners->currentText().isEmpty())
        setVeloMinerListIndex(cbxUnload_VeloMiners->currentIndex() + 1);
}

// No logger configured yet: a search is offered. Without it a command-line job has nothing
// to work on, and the program ends (false).
bool frmOptions::askToSearch() {
    const bool lang = modLanguage::LanguageInUse;
    const QString text = lang ? GetLangText(550) + kFiveBlanks
                              : QStringLiteral(
                                    "There are no veloMiners configured for KoHaul. Do you want to "
                                    "automatically search for veloMiners connected to this computer now "
                                    "?") +
                                    kFiveBlanks;
    const QString title = lang ? QLatin1Char(' ') + GetLangText(503) : QStringLiteral(" veloMiner KoHaul");
    if (dlg::MsgBox(text, dlg::vbYesNo | dlg::vbQuestion, title) == dlg::vbYes) {
        show();
        cmdOk->setFocus();
        modReply::Delay(100);
        // Pressed by the program: the search runs as if clicked.
        Q_EMIT cmdUnload_FindVelominers->clicked(false);
        if (frmMessages::isLoaded() && frmMessages::instance().isVisible())
            frmMessages::instance().activateWindow();
        return true;
    }
    if (modPanelState::CommandLine.isEmpty()) return true;
    // No logger is configured, so none has the key of the command line.
    platform::EndProgram(modPanelState::kExitNoSuchLogger);
    return false;
}

void frmOptions::tsOptions_Click() {
    const int tab = tsOptions->currentIndex();
    tsOptions->setProperty("HelpContextID", kFirstHelpContext + tab);
    // "0" is what an old options.ini holds for no folder.
    if (tab == kOptionsTab && txtDesktopDir->text() == QLatin1String("0")) txtDesktopDir->clear();
    // With the language table the About texts are the table's.
    if (tab == kAboutTab && !modLanguage::LanguageInUse) setAboutTexts();
    if (!modMaintenanceState::TerminalOpen && cmdOk->isEnabled()) cmdOk->setFocus();
}

void frmOptions::setAboutTexts() {
    using namespace optionswindow;
    lblAbout_Description->setText(
        QStringLiteral(
            "This software works with the veloMiner range of data loggers designed and manufactured by ") +
        kMaker + QStringLiteral(".\n\n") +
        QStringLiteral(
            "KoHaul is a utility that can automatically connect to veloMiners via local com ports, via "
            "a modem or via Ethernet, and can send programs to a veloMiner and unload logged data. Data "
            "can be saved to a local or network location, and can then be sent as an attachment to an "
            "email, and sent to an FTP server. \n\n"
            "There are two parts to this software : \n\n"
            "1.  The KoHaul Options control panel (kohaulop)\n"
            "2.  The KoHaul utility (kohaul)\n\n"
            "Unload options for KoHaul are configured using the Options control panel (this program). "
            "When KoHaul is run it uses these options when unloading data from veloMiners."));
    lblAbout_Credits->setText(
        QStringLiteral("For more information visit the ") + kMaker + QStringLiteral(" web site at ") +
        kWebAddress + QStringLiteral("\n\nWritten by ") + kMaker + QStringLiteral(", ") + kEmailAddress);
}

// The E-mail port is refused where the window stores its options (OK, Apply, its close
// box), as the logger window refuses its port: a box says why, and the window stays open
// on it. Empty is no port: the mail takes its default.
bool frmOptions::portRefused() {
    const QString port = txtSMTPPort->text();
    if (port.isEmpty()) return false;
    const QString problem = modAddVeloMiner::TcpPortProblem(QStringLiteral("E-mail TCP port"), port);
    if (problem.isEmpty()) return false;
    dlg::MsgBox(problem, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
    tsOptions->setCurrentWidget(fraSMTP);
    txtSMTPPort->setFocus();
    return true;
}

void frmOptions::cmdOk_Click() {
    FilterServerFields();
    if (portRefused()) return;
    opt::SiteID = txtSMTPSiteID->text();
    opt::LastUveloMiner = static_cast<qint16>(cbxUnload_VeloMiners->currentIndex());
    opt::SMTPServerName = txtSMTPServerName->text();
    opt::SMTPPort = txtSMTPPort->text();
    opt::SMTPSender = txtSMTPSender->text();
    opt::SMTPUserName = txtSMTPUserName->text();
    opt::SMTPPassword = txtSMTPPassword->text();
    opt::FTPServername = txtFTPServername->text();
    opt::FTPUserName = txtFTPUserName->text();
    opt::FTPPassword = txtFTPPassword->text();
    modPanelState::OptionsShown = false;
    unloadWindow();
}

// Everything goes back as the opening found it, also what Apply wrote meanwhile: the
// closing writes the files again.
void frmOptions::cmdCancel_Click() {
    PutBack(copies_);
    unloadWindow();
}

// Apply stays available when a file could not be written (the user has been told).
void frmOptions::cmdApply_Click() {
    FilterServerFields();
    if (portRefused()) return;
    if (!opt::WriteOptions()) return;
    applyPending_ = false;
    cmdApply->setEnabled(false);
}

void frmOptions::unloadWindow() {
    Form_Unload();
    hide();
}

void frmOptions::keyPressEvent(QKeyEvent* event) {
    if (!panel::EscapePressesCancel(event, cmdCancel)) QWidget::keyPressEvent(event);
}

void frmOptions::closeEvent(QCloseEvent* event) {
    if (!unloading_ && portRefused()) {
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

void frmOptions::Form_Unload() {
    if (unloading_) return;
    unloading_ = true;
    // A window not moved keeps its stored position exactly.
    const bool moved = !loadRan_ || pos() != placedAt_;
    opt::OptionsTop = moved ? y() * kTwipsPerPixel : placedTopTwips_;
    opt::OptionsLeft = moved ? x() * kTwipsPerPixel : placedLeftTwips_;
    modPanelState::AbortRequested = true;
    modPanelState::CommsAbort = true;
    opt::LastSearch = PortListText(cbxUnload_Ports).contains(QStringLiteral("All Ports"))
                          ? QStringLiteral("0")
                          : QString::number(cbxUnload_Ports->currentIndex());
    // A file that cannot be written has been named to the user; the program ends anyway.
    (void)opt::WriteOptions();
    platform::EndProgram(0);
}

// Typing cannot put such characters into these boxes; a text read from options.ini may
// hold them, and the user is told what was taken instead.
void frmOptions::FilterServerFields() {
    using optionswindow::kPortCharset;
    using optionswindow::kServerCharset;
    const struct {
        QLineEdit* box;
        const QString& allowed;
        const char* name;
    } fields[] = {
        {txtSMTPServerName, kServerCharset, "E-mail server name"},
        {txtSMTPPort, kPortCharset, "E-mail TCP port"},
        {txtSMTPSender, kServerCharset, "Sender"},
        {txtSMTPUserName, kServerCharset, "Account name"},
        {txtFTPServername, optionswindow::kFtpServerCharset, "FTP server name"},
    };
    QStringList changed;
    for (const auto& f : fields) {
        const QString before = f.box->text();
        if (optionswindow::KeepAllowedIn(f.box, f.allowed))
            changed << QLatin1String(f.name) + QStringLiteral(": \"") + before +
                           QStringLiteral("\" is now \"") + f.box->text() + QLatin1Char('"');
    }
    if (changed.isEmpty()) return;
    dlg::MsgBox(
        QStringLiteral("A server name, address or port holds only letters, digits and . @ - _ (a port only "
                       "digits; the FTP server name also : and [ ] for its port). The other characters were "
                       "taken out:\n") +
            changed.join(QLatin1Char('\n')) + kFiveBlanks,
        dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

void frmOptions::ApplyLanguage() {
    using modLanguage::SetCaptionFromLang;
    const std::pair<QWidget*, int> rows[] = {
        {cmdOk, 98},
        {cmdCancel, 99},
        {cmdApply, 100},
        {fraSearch, 175},
        {cmdUnload_FindVelominers, 176},
        {chkUnload_FindPorts, 177},
        {fraAdd, 178},
        {cmdUnload_Add, 179},
        {lblAdd, 180},
        {fraCurrent, 181},
        {cmdUnload_Delete, 182},
        {cmdUnload_View, 183},
        {cmdUnload_Unload, 184},
        {cmdTerminal, 185},
        {lblSMTPServerName, 186},
        {lblSMTPPort, 223},
        {chkSMTPServerRequiresAuthentication, 187},
        {fraAuthenticationType, 188},
        {optSMTPPLAIN, 189},
        {optSMTPLOGIN, 190},
        {optSMTPCRMMD5, 191},
        {cmdSMTPTestLogin, 192},
        {lblSMTPSender, 193},
        {lblSMTPAccountName, 194},
        {lblPassword, 195},
        {lblSMTPSiteID, 196},
        {lblFTPServerName, 197},
        {lblFTPUserName, 198},
        {lblFTPPassword, 199},
        {lblFTPSiteID, 200},
        {lblSiteID, 201},
        {cmdFTPTestLogin, 202},
        {chkShowKoHaulOnStartup, 203},
        {chkRunKoHaulOnStartup, 204},
        {chkUnloadAll, 205},
        {chkShowDir, 206},
        {chkSaveToDesktop, 207},
        {chkSaveToOneFile, 208},
        {chkExitAfterUnload, 210},
        {chkShowMessages, 211},
        {chkLockControls, 212},
    };
    for (const auto& [control, entry] : rows)
        SetCaptionFromLang(control, entry, QString());

    using namespace optionswindow;
    SetCaptionFromLang(lblAbout_Version, 1000,
                       QStringLiteral("veloMiner KoHaul ") + kVersion + QStringLiteral(" ("), 213,
                       QLatin1Char(' ') + kReleased + QLatin1Char(')'));
    SetCaptionFromLang(lblAbout_Description, 214, QLatin1Char('\n') + kMaker + QLatin1Char('\n'), 215,
                       QStringLiteral("\n\n"), 216, QStringLiteral("\n\n"), 217, QStringLiteral("\n"), 218,
                       QStringLiteral("\n\n"), 219, QString());
    SetCaptionFromLang(lblAbout_Credits, 220, QStringLiteral("\n\n ") + kWebAddress + QLatin1Char(' '), 221,
                       QString(), 222, QLatin1Char(' ') + kEmailAddress);
}

// The unload utility's log, in the desktop's viewer for it: only the user's own plain file.
// The install folder may be shared: another user's link at its name (to a launcher of theirs,
// say) or on the way, or a file of theirs, is never handed to the desktop to open.
void frmOptions::smdShowLog_Click() {
    const QString path = modAppPath::AppPath + QStringLiteral("kohaul.log");
    if (platform::NothingAt(path)) {
        dlg::MsgBox(QStringLiteral("There is no log yet: KoHaul has not written ") + path + QLatin1Char('.') +
                        kFiveBlanks,
                    dlg::vbOKOnly | dlg::vbInformation);
        return;
    }
    QString why;
    const QString own = platform::OwnPlainFilePath(path, &why);
    if (own.isEmpty()) {
        const QString help = platform::RefusedAsOthers(why)
                                 ? QStringLiteral(
                                       " Another user put what stands at its name, or on the way "
                                       "to it: have it removed.")
                                 : QString();
        dlg::MsgBox(QStringLiteral("The log ") + path + QStringLiteral(" was not shown (") + why +
                        QStringLiteral("): only a plain file of your own is opened.") + help + kFiveBlanks,
                    dlg::vbOKOnly | dlg::vbExclamation);
        return;
    }
    why.clear();
    if (!platform::OpenWithDesktop(own, &why))
        dlg::MsgBox(QStringLiteral("The log ") + path +
                        QStringLiteral(" could not be shown: the desktop has no program to open it") +
                        (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                        QLatin1Char('.') + kFiveBlanks,
                    dlg::vbOKOnly | dlg::vbExclamation);
}
