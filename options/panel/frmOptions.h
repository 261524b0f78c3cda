#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>
#include <vector>

#include "platform/Form.h"

class QCloseEvent;
class QKeyEvent;

// The options window, the control panel's main window: five pages (loggers, e-mail, FTP,
// options, about) over the configured loggers and the global options, with OK, Cancel
// and Apply under them. Every option control stores its option as it changes; Apply and
// the closing write options.ini and found.ini. Closing the window ends the program.
class frmOptions : public QWidget, public platform::Form<frmOptions> {
    Q_OBJECT
public:
    frmOptions();
    ~frmOptions() override;

    // The window with its opening run (once), shown or not.
    static frmOptions& Load();
    bool loadRan() const { return loadRan_; }

    // The tab strip; its pages are the five frames. Its help context number is the
    // property "HelpContextID" (1100 for the first page to 1104 for the last).
    QTabWidget* tsOptions;
    QFrame* fraVeloMiners;
    QFrame* fraSMTP;
    QFrame* fraFTP;
    QFrame* fraOptions;
    QFrame* fraAbout;

    // Page 1: the loggers.
    QGroupBox* fraCurrent;
    QComboBox* cbxUnload_VeloMiners;  // one entry per configured logger, slot order
    QPushButton* cmdUnload_View;
    QPushButton* cmdUnload_Delete;
    QPushButton* cmdUnload_Unload;
    QPushButton* cmdTerminal;
    QPushButton* smdShowLog;
    QGroupBox* fraAdd;
    QPushButton* cmdUnload_Add;
    QLabel* lblAdd;
    QGroupBox* fraSearch;
    QCheckBox* chkUnload_FindPorts;
    QPushButton* cmdUnload_FindVelominers;
    QComboBox* cbxUnload_Ports;

    // Page 2: e-mail.
    QLabel* lblSMTPServerName;
    QLineEdit* txtSMTPServerName;
    QLabel* lblSMTPPort;
    QLineEdit* txtSMTPPort;
    QLabel* lblSMTPSender;
    QLineEdit* txtSMTPSender;
    QCheckBox* chkSMTPServerRequiresAuthentication;
    QGroupBox* fraAuthenticationType;
    QRadioButton* optSMTPPLAIN;
    QRadioButton* optSMTPLOGIN;
    QRadioButton* optSMTPCRMMD5;
    QLabel* lblSMTPAccountName;
    QLineEdit* txtSMTPUserName;
    QLabel* lblPassword;
    QLineEdit* txtSMTPPassword;
    QLabel* lblSMTPSiteID;
    QLineEdit* txtSMTPSiteID;
    QLabel* lblSMTPTimeout;
    QLineEdit* txtSMTPTimeout;
    QPushButton* cmdSMTPTestLogin;

    // Page 3: FTP.
    QLabel* lblFTPServerName;
    QLineEdit* txtFTPServername;
    QLabel* lblFTPUserName;
    QLineEdit* txtFTPUserName;
    QLabel* lblFTPPassword;
    QLineEdit* txtFTPPassword;
    QLabel* lblFTPSiteID;
    QLineEdit* txtFTPSiteID;
    QLabel* lblSiteID;  // the note under the FTP Site ID
    QLabel* lblFTPTimeout;
    QLineEdit* txtFTPTimeout;
    QPushButton* cmdFTPTestLogin;

    // Page 4: options.
    QCheckBox* chkShowKoHaulOnStartup;
    QCheckBox* chkRunKoHaulOnStartup;
    QCheckBox* chkExitAfterUnload;
    QCheckBox* chkShowMessages;
    QCheckBox* chkShowDir;
    QCheckBox* chkSaveToDesktop;
    QLineEdit* txtDesktopDir;
    QCheckBox* chkSaveToOneFile;
    QCheckBox* chkUnloadAll;
    QCheckBox* chkLockControls;
    QCheckBox* chkSaveLogFile;
    QLineEdit* txtSize;  // kB
    QLabel* lblkB;

    // Page 5: about.
    QLabel* lblAbout_Version;
    QLabel* lblAbout_Description;
    QLabel* lblAbout_Credits;

    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;

    // Opening, tabs and closing.
    void Form_Load();
    void tsOptions_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdApply_Click();
    // An option was changed since the opening or the last Apply that wrote the files: what
    // Apply has to write. The window given back after an operation lights Apply only then.
    bool ApplyPending() const { return applyPending_; }
    // Position, abort flags, port choice, both settings files; then the program ends.
    void Form_Unload();
    // The server boxes keep only the characters a server name, address or port can hold.
    void FilterServerFields();
    // The captions and fonts from the language table.
    void ApplyLanguage();

    // Selects a logger list entry (-1: none). Every selection made by code runs the
    // list's click handler, even when the index does not change.
    void setVeloMinerListIndex(int index);
    void cbxUnload_VeloMiners_Click();
    void cbxUnload_Ports_Click();
    void smdShowLog_Click();

    // The option controls: each stores its option and enables Apply.
    void chkUnloadAll_Click();
    void chkShowKoHaulOnStartup_Click();
    void chkRunKoHaulOnStartup_Click();
    void chkShowDir_Click();
    void chkSaveToDesktop_Click();
    void chkSaveToOneFile_Click();
    void chkExitAfterUnload_Click();
    void chkShowMessages_Click();
    void chkLockControls_Click();
    void chkSaveLogFile_Click();
    void chkUnload_FindPorts_Click();
    void chkSMTPServerRequiresAuthentication_Click();
    void optSMTPPLAIN_Click();
    void optSMTPLOGIN_Click();
    void optSMTPCRMMD5_Click();
    void txtSMTPServerName_Change();
    void txtSMTPPort_Change();
    void txtSMTPSender_Change();
    void txtSMTPUserName_Change();
    void txtSMTPPassword_Change();
    void txtSMTPTimeout_Change();
    void txtSMTPSiteID_Change();
    void txtFTPSiteID_Change();
    void txtFTPServername_Change();
    void txtFTPUserName_Change();
    void txtFTPPassword_Change();
    void txtFTPTimeout_Change();
    void txtSize_Change();
    void txtDesktopDir_Change();
    // The authentication types and the account boxes: with authentication only LOGIN.
    void SetSMTPAuthenticationControls(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape is Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLoggersPage();
    void buildEmailPage();
    void buildFtpPage();
    void buildOptionsPage();
    void buildAboutPage();
    void connectHandlers();
    void fillControls();
    bool askToSearch();
    void setAboutTexts();
    void enableApply();
    // The designed size (twips), or larger where the controls need more room.
    void setWindowSize(int heightTwips);
    // Some systems draw taller captions: the window is made taller there.
    void setWindowHeightForSystem(const QString& systemVersion);
    // The window goes away through its closing, once.
    void unloadWindow();
    // The E-mail port is one the mail cannot use: said in a box, and shown.
    bool portRefused();

    // The options as the opening found them; Cancel puts them back.
    struct Copies {
        QString SiteID;
        bool UnloadAll = false;
        bool ShowKoHaulOnStartup = false;
        bool RunKoHaulOnStartup = false;
        bool ShowDir = false;
        bool SaveToDesktop = false;
        QString DesktopDir;
        bool SaveToOneFile = false;
        bool HideKoHaulAfterUnload = false;
        bool ExitAfterUnload = false;
        qint16 LastUveloMiner = 0;
        bool ShowMessages = false;
        bool SaveLogFile = false;
        double LogFileSize = 0;
        bool LockControls = false;
        bool FindPorts = false;
        QString SMTPServerName;
        QString SMTPPort;
        bool SMTPServerRequiresAuthentication = false;
        QString SMTPAuthenticationType;
        QString SMTPTimeout;
        QString SMTPSender;
        QString SMTPUserName;
        QString SMTPPassword;
        QString FTPServername;
        QString FTPUserName;
        QString FTPPassword;
        QString FTPTimeout;
    };
    static Copies TakeCopies();
    static void PutBack(const Copies& copies);

    Copies copies_;
    bool applyPending_ = false;
    bool loadRan_ = false;
    bool unloading_ = false;
    // Where the opening placed the window, in twips and on the screen: a window not
    // moved keeps its stored position exactly.
    int placedTopTwips_ = 0;
    int placedLeftTwips_ = 0;
    QPoint placedAt_;

    // Logger list buttons: View, Add, Delete, Unload and Terminal.
public:
    void cmdUnload_View_Click();
    void cmdUnload_Add_Click();
    void cmdUnload_Delete_Click();
    void cmdUnload_Unload_Click();
    void cmdTerminal_Click();
    // True only while the search opens the windows of the loggers it found through View:
    // they are captioned as found and laid out in a cascade.
    bool ShowingFoundVeloMiners = false;

private:
    void connectListButtons();
    // The manual logger window, modal over this one, in add mode.
    void ShowAddVeloMinerWindow();
    // Closes the manual logger window when it is open (its closing steps run).
    void UnloadAddVeloMinerWindow();

    // ---- The login tests ----
public:
    // The Test Login buttons: each runs its test with the options as typed.
    void cmdSMTPTestLogin_Click();
    void cmdFTPTestLogin_Click();
    // The window's own caption, as a login test's boxes may have left it.
    void RestoreCaption();
    // The focus on OK, where it is enabled.
    void FocusOk();

    // --- The search of the COM ports for loggers (Find). ---
public:
    // Asks, probes the chosen port or every available one, makes a record and a settings
    // window for each logger that answers and opens those windows; says so when none does.
    void cmdUnload_FindVelominers_Click();
    // A record and a hidden settings window for each logger found, stored in slots 1 to
    // FoundPortCount; a logger the list held already takes its own place there.
    void PopulateVelominersFormsWithFoundVeloMiners();

private:
    // The loggers the list held before the search. A logger found again on a serial link,
    // known by its model and serial number or found at the COM port of one that may be it,
    // takes its place: its key, and the settings of one added by hand.
    struct StoredLogger {
        QString record, model, serial, key;
        QString port;  // the COM port of a serial link; empty for a modem or TCP/IP
        bool byHand = false;
    };
    std::vector<StoredLogger> storedLoggers_;
    // The stored logger whose place each logger found takes (at k - 1), or -1.
    std::vector<int> takenPlaces_;
    // Hand-added loggers' records, and passwords typed for found loggers during the probes.
    QStringList handRecords_;
    QStringList typedPasswords_;
    // Which stored logger each logger found is.
    void matchFoundLoggers();
    // Frees every slot but the hand-added loggers', which follow the found ones.
    void makeRoomForFoundLoggers();
};
