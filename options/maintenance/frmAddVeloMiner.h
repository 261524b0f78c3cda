#pragma once

#include <QDialog>
#include <QString>

#include "library/Links.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The manual setup window: a logger added by hand, or the link of a configured logger
// changed (change mode, modAddVeloMiner::AddFormEditMode). It takes its mode and, in change
// mode, its logger (CurrentVeloMiner) as it opens and keeps both: what other windows do with
// those globals meanwhile never moves what it stores. Modal over the whole program and above
// every other window while it is open; Escape is Cancel and Enter Ok. OK stores the logger
// (when the settings files cannot be written, the window keeps what it holds and nothing else
// does); Test opens the typed link and identifies the logger on it; Reset brings a modem back
// to command mode.
class frmAddVeloMiner : public QDialog {
public:
    explicit frmAddVeloMiner(QWidget* owner = nullptr);
    ~frmAddVeloMiner() override;

    QLabel* lblModel;
    QComboBox* cbxModel;
    QComboBox* cbxSeries;
    QLabel* lblSerial;
    QLineEdit* txtSerial;
    QLabel* lblPassword;
    QLineEdit* txtPassword;
    QGroupBox* fraConnection;
    QRadioButton* optRS232;
    QRadioButton* optDialup;
    QRadioButton* optEthernet;
    QLabel* lblConnectionTimeout;
    QLineEdit* txtConnectionTimeout;
    QPushButton* cmdResetModem;
    QPushButton* cmdTest;
    QGroupBox* fraComPort;
    QLabel* lblComport_Number;
    QComboBox* cbxPort;
    QLabel* lblComPort_BAUD;
    QComboBox* cbxBaud;
    QLabel* lblComport_Parity;
    QComboBox* cbxParity;
    QLabel* lblComPort_DataBits;
    QComboBox* cbxDataBits;
    QLabel* lblComPort_StopBits;
    QComboBox* cbxStopBits;
    QLabel* lblComPort_FlowControl;
    QComboBox* cbxFlowControl;
    QGroupBox* fraDialup;
    QLabel* lblModem_ComPort;
    QComboBox* cbxModemPort;
    QLabel* lblModem_Number;
    QLineEdit* txtPhoneNumber;
    QLabel* lblModem_Baud;
    QComboBox* cbxModemBaud;
    QLabel* lblModem_InitString;
    QLineEdit* txtInitString;
    QGroupBox* fraEthernet;
    QLabel* lblEthernet_IP;
    QLineEdit* txtIP;
    QLabel* lblEthernet_TCPPort;
    QLineEdit* txtTCPPort;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    // Lists, defaults and, in change mode, the stored logger.
    void Form_Load();
    void cbxModel_Click();
    void optRS232_Click();
    void optDialup_Click();
    void optEthernet_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdTest_Click();
    void cmdResetModem_Click();
    void TestViaModem(int port);
    void DisableFormInputs();
    void EnableFormInputs();
    void ApplyLanguage();

    // Set by the modem part of a Test.
    bool ModemNotFound = false;
    bool DialIncomplete = false;

    // Escape: what Cancel does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillFromRecord();
    void Form_Unload();
    void setLinkPage(int link);
    // The inputs a Test or Reset disables, in their order.
    QList<QWidget*> testedInputs() const;
    // The scratch slot of a Test in add mode, its identification's slot otherwise.
    int beginTestSlot();
    void endTestSlot();
    void identifyOnTestSlot();
    void showFoundModel();
    void reportTest(const QString& parityLetter);
    // The port of a Test or Reset did not open for a reason its opening does not tell (a
    // device that is not there, say): a box names the port and its device. True when it
    // did not open (said unless the window has been closed meanwhile).
    bool reportUnopenedPort(int port);
    // Tells of the first box whose text the record cannot hold as it is; true when there
    // is one (nothing is then stored and the window stays open).
    bool refusesEntry();
    // Tells of a TCP/IP address or port that cannot be used (TCP/IP link only); true when
    // there is one: the Test does not start, and nothing is stored.
    bool refusesTcpAddress();
    // Tells of a modem link's phone number that holds characters no modem dials (pasted,
    // or stored so by hand); true when it does: the Test does not dial, and nothing is stored.
    bool refusesPhoneNumber();
    // Tells of a connection time-out kohaul cannot use (it would pass the logger over on
    // every unload); true when there is one: nothing is stored.
    bool refusesTimeout();
    // A box over this window that says why the text of the box was refused; the box then
    // has the focus.
    void tellRefusal(const QString& text, QWidget* box);
    // A password typed at the logger's prompt during the Test and accepted: the password
    // box takes it, so that OK stores it and not the one it held.
    void takeAcceptedPassword();
    void endTest(const QString& savedCaption);
    // A Test or Reset works on a link of its own: the link an open terminal holds is left
    // as it is and is the program's link again afterwards. False (said in a box) when the
    // terminal holds the serial port that a serial or modem Test or Reset needs.
    bool holdTerminalLink(bool serial);
    // Closes the link the Test or Reset opened, and only that one.
    void closeOwnLink();

    bool changeMode_ = false;  // opened by Set Com: changes the logger slot_
    int slot_ = 0;             // change mode: the logger changed; 0 in add mode
    bool unloaded_ = false;
    bool storing_ = false;  // OK runs: the window is deleted when it is done
    int scratchSlot_ = 0;   // a Test in add mode works on this free slot
    int testSlot_ = 0;      // the slot the running Test identifies on
    int currentBeforeTest_ = 0;
    QString passwordBeforeTest_;    // the test slot's password as the Test began
    bool testFromOptions_ = false;  // the Test runs in add mode, opened from the options window
    // The terminal's link while a Test or Reset runs.
    links::Connection heldConnection_ = links::Connection::None;
    // The link type of the logger connected last, which this window's pages change while it
    // is open: given back when it closes, so that the terminal's link is closed as what it is.
    links::LinkType linkTypeBefore_ = links::LinkType::None;
    int heldSocket_ = 0;
    int heldComPort_ = 0;
};

// Opens the manual setup window, modal over every other window of the program: in add mode
// from the options window (a logger is being added; the list is not rebuilt on OK), in
// change mode for the logger CurrentVeloMiner over its settings window.
frmAddVeloMiner* ShowAddVeloMiner(bool changeMode);
// Closes the manual setup window when it is open (its closing steps run).
void UnloadAddVeloMiner();
