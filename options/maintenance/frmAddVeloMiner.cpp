#include "options/maintenance/frmAddVeloMiner.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modModem.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/TypingGuard.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/NamedControl.h"
#include "platform/WindowFit.h"

namespace vm = modVeloMinerSettings;
namespace add = modAddVeloMiner;
namespace state = modMaintenanceState;

namespace {

enum Link { kRS232, kDialup, kEthernet };

QLabel* Label(const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromLatin1(caption));
    label->setObjectName(QString::fromLatin1(name));
    platform::ShowsPlainText(label);
    return label;
}

QComboBox* List(const char* name, const QStringList& entries = {}) {
    auto* list = new QComboBox;
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(entries);
    return list;
}

QLineEdit* Box(const char* name) {
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    box->setAlignment(Qt::AlignCenter);
    return box;
}

// A box the user fills with one line of at most so many characters: a key past them does
// nothing, a paste that would go past them is refused with a message, and one of several lines
// is taken without its line breaks, said. What the program puts in (a stored value, a password
// the logger took) is shown whole, never cut, as a box's own limit would.
QLineEdit* LimitedBox(const char* name, int maxLength, const QString& caption) {
    QLineEdit* box = Box(name);
    loggerwindow::TypingGuard::OneLine(box, caption, maxLength);
    return box;
}

template <class T>
T* Named(const char* name, const char* caption) {
    auto* control = new T(QString::fromLatin1(caption));
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A link page: its captioned rows of label and control.
QGroupBox* Page(const char* name, const char* caption, const QList<QPair<QLabel*, QWidget*>>& rows) {
    auto* page = Named<QGroupBox>(name, caption);
    auto* grid = new QGridLayout(page);
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    return page;
}

// Selects the entry equal to the text; a text in no entry leaves the list as it is.
void Select(QComboBox* list, const QString& text) {
    const int i = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) list->setCurrentIndex(i);
}

// A stored value that is in no entry of its list is shown as it is, as an entry of its own.
void ShowStored(QComboBox* list, const QString& text) {
    if (list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0 && !text.isEmpty())
        list->addItem(text);
    Select(list, text);
}

}  // namespace

frmAddVeloMiner::frmAddVeloMiner(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAddVeloMiner"));
    setWindowTitle(QStringLiteral(" Add a veloMiner"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblModel = Label("lblModel", "Model");
    cbxModel = List("cbxModel");
    cbxSeries = List("cbxSeries");
    lblSerial = Label("lblSerial", "Serial");
    txtSerial = LimitedBox("txtSerial", 9, lblSerial->text());
    lblPassword = Label("lblPassword", "Password");
    txtPassword = LimitedBox("txtPassword", 10, lblPassword->text());
    txtPassword->setEchoMode(QLineEdit::Password);

    optRS232 = Named<QRadioButton>("optRS232", "RS232");
    optDialup = Named<QRadioButton>("optDialup", "Modem");
    optEthernet = Named<QRadioButton>("optEthernet", "TCP/IP");
    lblConnectionTimeout = Label("lblConnectionTimeout", "Connection Timeout");
    txtConnectionTimeout = Box("txtConnectionTimeout");
    cmdResetModem = Named<QPushButton>("cmdResetModem", "Reset");
    cmdTest = Named<QPushButton>("cmdTest", "Test");
    fraConnection = Named<QGroupBox>("fraConnection", "Connection");
    auto* connection = new QGridLayout(fraConnection);
    connection->addWidget(optRS232, 0, 0);
    connection->addWidget(optDialup, 1, 0);
    connection->addWidget(optEthernet, 2, 0);
    connection->addWidget(lblConnectionTimeout, 0, 1);
    connection->addWidget(txtConnectionTimeout, 1, 1);
    connection->addWidget(cmdResetModem, 0, 2);
    connection->addWidget(cmdTest, 1, 2);

    lblComport_Number = Label("lblComport_Number", "Number");
    cbxPort = List("cbxPort");
    lblComPort_BAUD = Label("lblComPort_BAUD", "BAUD");
    cbxBaud = List("cbxBaud");
    lblComport_Parity = Label("lblComport_Parity", "Parity");
    cbxParity = List("cbxParity");
    lblComPort_DataBits = Label("lblComPort_DataBits", "Data Bits");
    cbxDataBits = List("cbxDataBits");
    lblComPort_StopBits = Label("lblComPort_StopBits", "Stop Bits");
    cbxStopBits = List("cbxStopBits");
    lblComPort_FlowControl = Label("lblComPort_FlowControl", "Flow Control");
    cbxFlowControl = List("cbxFlowControl");
    fraComPort = Page("fraComPort", "Com Port",
                      {{lblComport_Number, cbxPort},
                       {lblComPort_BAUD, cbxBaud},
                       {lblComport_Parity, cbxParity},
                       {lblComPort_DataBits, cbxDataBits},
                       {lblComPort_StopBits, cbxStopBits},
                       {lblComPort_FlowControl, cbxFlowControl}});

    lblModem_ComPort = Label("lblModem_ComPort", "Com Port");
    cbxModemPort = List("cbxModemPort");
    lblModem_Number = Label("lblModem_Number", "Phone Number");
    txtPhoneNumber = Box("txtPhoneNumber");
    txtPhoneNumber->setAlignment(Qt::AlignLeft);
    lblModem_Baud = Label("lblModem_Baud", "BAUD");
    cbxModemBaud = List("cbxModemBaud");
    lblModem_InitString = Label("lblModem_InitString", "Initialisation String");
    txtInitString = Box("txtInitString");
    txtInitString->setAlignment(Qt::AlignLeft);
    fraDialup = Page("fraDialup", "Modem",
                     {{lblModem_ComPort, cbxModemPort},
                      {lblModem_Number, txtPhoneNumber},
                      {lblModem_Baud, cbxModemBaud},
                      {lblModem_InitString, txtInitString}});

    lblEthernet_IP = Label("lblEthernet_IP", "IP Address");
    txtIP = Box("txtIP");
    lblEthernet_TCPPort = Label("lblEthernet_TCPPort", "TCP Port");
    txtTCPPort = Box("txtTCPPort");
    fraEthernet = Page("fraEthernet", "TCP/IP", {{lblEthernet_IP, txtIP}, {lblEthernet_TCPPort, txtTCPPort}});

    cmdOk = Named<QPushButton>("cmdOk", "Ok");
    cmdCancel = Named<QPushButton>("cmdCancel", "Cancel");
    // Enter in a box is Ok, as Escape is Cancel: left to itself the dialogue would make the
    // button after Ok its default, and Enter would drop what was typed.
    cmdOk->setDefault(true);

    auto* top = new QGridLayout;
    top->addWidget(lblModel, 0, 0);
    top->addWidget(cbxModel, 0, 1);
    top->addWidget(cbxSeries, 0, 2);
    top->addWidget(lblSerial, 1, 0);
    top->addWidget(txtSerial, 1, 1);
    top->addWidget(lblPassword, 2, 0);
    top->addWidget(txtPassword, 2, 1);
    // The three link pages share one place; one is shown at a time.
    auto* pages = new QGridLayout;
    pages->addWidget(fraComPort, 0, 0);
    pages->addWidget(fraDialup, 0, 0);
    pages->addWidget(fraEthernet, 0, 0);
    // Hidden pages and the hidden password row keep their room: the window keeps its size.
    for (QWidget* page : std::initializer_list<QWidget*>{fraComPort, fraDialup, fraEthernet, txtPassword,
                                                         lblPassword, cmdResetModem}) {
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fraConnection);
    layout->addLayout(pages);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cbxModel, &QComboBox::currentIndexChanged, this, [this] { cbxModel_Click(); });
    connect(optRS232, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optRS232_Click();
    });
    connect(optDialup, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optDialup_Click();
    });
    connect(optEthernet, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optEthernet_Click();
    });
    // Digits only, as kohaul reads the time-out (at most 32767 seconds, five digits): a key of
    // another character is refused, and pasted text is taken without them, with a message
    // naming what was left out.
    new loggerwindow::TypingGuard(txtConnectionTimeout, QStringLiteral("0123456789"),
                                  lblConnectionTimeout->text(), 5, QStringLiteral("digits"));
    // Dial characters only: anything else would go into the dial command as the modem's.
    new loggerwindow::TypingGuard(txtPhoneNumber, modModem::DialCharacters(), lblModem_Number->text(),
                                  loggerwindow::TypingGuard::kBoxLength);
    // The other boxes hold one line: a paste loses its line breaks, and one longer than a box
    // holds is refused, each said.
    const std::pair<QLineEdit*, QLabel*> oneLine[] = {
        {txtInitString, lblModem_InitString}, {txtIP, lblEthernet_IP}, {txtTCPPort, lblEthernet_TCPPort}};
    for (const auto& [box, label] : oneLine)
        loggerwindow::TypingGuard::OneLine(box, label->text());
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdTest, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
    connect(cmdResetModem, &QPushButton::clicked, this, [this] { cmdResetModem_Click(); });
    platform::KeepOnScreen(*this);
}

frmAddVeloMiner::~frmAddVeloMiner() {
    Form_Unload();
}

void frmAddVeloMiner::Form_Load() {
    // The window's mode and logger, whatever other windows make of the globals later.
    changeMode_ = add::AddFormEditMode;
    slot_ = changeMode_ && vm::IsSlot(vm::CurrentVeloMiner) ? vm::CurrentVeloMiner : 0;
    linkTypeBefore_ = state::LinkType;
    state::AddFormOpen = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    cbxModel->addItems(add::ModelList());
    cbxSeries->addItems(add::SeriesList());
    cbxModel->setCurrentIndex(0);
    cbxModel_Click();
    cbxSeries->setCurrentIndex(0);
    optRS232->setChecked(true);
    optRS232_Click();

    const QStringList ports = modOptions::AvailablePorts.split(QLatin1Char(','));
    for (int i = 0; i < 16 && i < ports.size(); ++i) {
        if (ports[i].isEmpty()) continue;
        cbxPort->addItem(ports[i]);
        cbxModemPort->addItem(ports[i]);
    }
    cbxBaud->addItems(add::BaudList());
    Select(cbxBaud, QStringLiteral("4800"));
    cbxModemBaud->addItems(add::BaudList());
    Select(cbxModemBaud, QStringLiteral("9600"));
    cbxParity->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    cbxDataBits->addItems({QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    Select(cbxDataBits, QStringLiteral("8"));
    cbxStopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    cbxFlowControl->addItems({QStringLiteral("NOFC"), QStringLiteral("SWFC"), QStringLiteral("HWFC")});
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(8);
    for (QComboBox* list :
         {cbxPort, cbxBaud, cbxParity, cbxDataBits, cbxStopBits, cbxFlowControl, cbxModemPort, cbxModemBaud})
        list->setFont(bold);

    if (changeMode_) fillFromRecord();
    if (vm::IsSlot(vm::CurrentVeloMiner))
        txtConnectionTimeout->setText(vm::ConnectionTimeout[vm::CurrentVeloMiner]);
    state::AddFormOpen = true;
    if (modLanguage::LanguageInUse) ApplyLanguage();
}

// Change mode: the stored logger's model, serial number, password and link.
void frmAddVeloMiner::fillFromRecord() {
    const int s = slot_;
    if (!vm::IsSlot(s)) return;
    setWindowTitle(QStringLiteral(" Change Settings"));
    const QString& m = vm::Model[s];
    const QString five = m.left(5);
    const bool shortModel = m.size() == 4 || five == QLatin1String("VX72 ") ||
                            five == QLatin1String("VX73 ") || five == QLatin1String("VX76 ");
    {
        const QSignalBlocker block(cbxModel);
        cbxModel->clear();
        cbxModel->addItem(m.left(shortModel ? 4 : 5));
        cbxModel->setCurrentIndex(0);
    }
    cbxModel_Click();
    cbxSeries->clear();
    cbxSeries->addItem(m.right(8));
    cbxSeries->setCurrentIndex(0);
    cbxModel->setEnabled(false);
    cbxSeries->setEnabled(false);
    if (add::IsJobModel(m)) txtSerial->setReadOnly(true);

    const links::LinkType link =
        links::DeriveLinkType(vm::PortOrAddress[s], vm::BaudOrPhone[s], vm::StopBits[s]);
    state::LinkType = link;
    // The other pages keep their defaults; a rate or port outside the lists is shown as stored.
    if (link == links::LinkType::Dialup) {
        ShowStored(cbxModemPort, vm::PortOrAddress[s]);
        ShowStored(cbxModemBaud, vm::DataBitsOrModemBaud[s]);
    } else {
        Select(cbxModemPort, vm::PortOrAddress[s]);
        Select(cbxModemBaud, vm::DataBitsOrModemBaud[s]);
    }
    txtSerial->setText(vm::SerialNumber[s]);
    txtPassword->setText(vm::LoggerPassword[s]);
    switch (link) {
        case links::LinkType::Dialup:
            optDialup->setChecked(true);
            txtPhoneNumber->setText(vm::BaudOrPhone[s]);
            txtInitString->setText(vm::ParityOrModemInit[s]);
            break;
        case links::LinkType::Ethernet:
            optEthernet->setChecked(true);
            txtIP->setText(vm::IpAddress[s]);
            txtTCPPort->setText(vm::IpPort[s]);
            break;
        default:
            optRS232->setChecked(true);
            ShowStored(cbxPort, vm::PortOrAddress[s]);
            ShowStored(cbxBaud, vm::BaudOrPhone[s]);
            // A parity stored as its letter (as the port search stores it) shows as its word.
            ShowStored(cbxParity, links::ParityWord(vm::ParityOrModemInit[s]));
            Select(cbxDataBits, vm::DataBitsOrModemBaud[s]);
            Select(cbxStopBits, vm::StopBits[s]);
            Select(cbxFlowControl, vm::FlowControl[s]);
            break;
    }
}

void frmAddVeloMiner::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (cmdOk->isEnabled()) cmdOk->setFocus();
}

void frmAddVeloMiner::cbxModel_Click() {
    cbxSeries->setVisible(!add::IsJobModel(cbxModel->currentText()));
}

void frmAddVeloMiner::setLinkPage(int link) {
    state::LinkType = link == kDialup     ? links::LinkType::Dialup
                      : link == kEthernet ? links::LinkType::Ethernet
                                          : links::LinkType::RS232;
    add::EthernetSelected = link == kEthernet;
    add::DialupSelected = link == kDialup;
    fraComPort->setVisible(link == kRS232);
    fraDialup->setVisible(link == kDialup);
    fraEthernet->setVisible(link == kEthernet);
    txtPassword->setVisible(link != kEthernet);
    lblPassword->setVisible(link != kEthernet);
    cmdResetModem->setVisible(link == kDialup);
}

void frmAddVeloMiner::optRS232_Click() {
    setLinkPage(kRS232);
}
void frmAddVeloMiner::optDialup_Click() {
    setLinkPage(kDialup);
}
void frmAddVeloMiner::optEthernet_Click() {
    setLinkPage(kEthernet);
}

QList<QWidget*> frmAddVeloMiner::testedInputs() const {
    return {cmdTest,        cmdOk,         optRS232,       optDialup,  optEthernet,  cbxSeries,
            cbxBaud,        cbxDataBits,   cbxFlowControl, cbxModel,   cbxParity,    cbxPort,
            cbxStopBits,    txtSerial,     txtIP,          txtTCPPort, cbxModemPort, cbxModemBaud,
            txtPhoneNumber, txtInitString, cmdResetModem};
}

void frmAddVeloMiner::DisableFormInputs() {
    for (QWidget* input : testedInputs())
        input->setEnabled(false);
}

void frmAddVeloMiner::EnableFormInputs() {
    for (QWidget* input : testedInputs()) {
        // A changed logger's model and series stay as stored.
        if ((input == cbxModel || input == cbxSeries) && changeMode_) continue;
        input->setEnabled(true);
    }
}

void frmAddVeloMiner::ApplyLanguage() {
    const QList<QWidget*> controls{
        lblModel,
        lblSerial,
        lblPassword,
        fraConnection,
        optRS232,
        optDialup,
        optEthernet,
        cmdTest,
        cmdResetModem,
        fraComPort,
        lblComport_Number,
        lblComPort_BAUD,
        lblComport_Parity,
        lblComPort_DataBits,
        lblComPort_StopBits,
        lblComPort_FlowControl,
        fraDialup,
        lblModem_ComPort,
        lblModem_Number,
        lblModem_Baud,
        lblModem_InitString,
        fraEthernet,
        lblEthernet_IP,
        lblEthernet_TCPPort,
        cmdCancel,
        cmdOk,
    };
    for (int i = 0; i < controls.size(); ++i)
        modLanguage::SetCaptionFromLang(controls[i], i + 1, QString());
}

void frmAddVeloMiner::cmdCancel_Click() {
    state::CancelRequested = true;
    modPanelState::CommsAbort = true;
    close();
}

void frmAddVeloMiner::reject() {
    cmdCancel_Click();
}

void frmAddVeloMiner::closeEvent(QCloseEvent* event) {
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmAddVeloMiner::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    state::CancelRequested = true;
    // Only to the modem of a Test or Reset still running: its port is the link now. A call
    // that stands would take them as data: the Test hangs it up as it ends.
    if (state::LinkType == links::LinkType::Dialup && state::AddFormTesting &&
        modCommand::ConnectionType == links::Connection::ComPort &&
        !frmTaskbar::instance().MSComm1.CDHolding()) {
        modCommand::SendCommand(QStringLiteral("at&h"));
        modCommand::SendCommand(QStringLiteral("atz"));
    }
    add::AddFormEditMode = false;
    state::AddFormOpen = false;
    modPanelState::NewVeloMiner = false;
    modFoundIni::AddingVeloMiner = false;
    modPanelState::CommsAbort = false;
    // A Test or Reset still running gives it back when it ends.
    if (!state::AddFormTesting) state::LinkType = linkTypeBefore_;
    hide();
    // A Test, Reset or OK still running inside this window's handlers deletes it when it ends.
    if (!state::AddFormTesting && !storing_) deleteLater();
}

bool frmAddVeloMiner::refusesTcpAddress() {
    if (!add::EthernetSelected) return false;
    QLineEdit* box = txtIP;
    QString problem = add::TcpAddressProblem(lblEthernet_IP->text(), txtIP->text());
    if (problem.isEmpty()) {
        box = txtTCPPort;
        problem = add::TcpPortProblem(lblEthernet_TCPPort->text(), txtTCPPort->text());
    }
    if (problem.isEmpty()) return false;
    tellRefusal(problem, box);
    return true;
}

bool frmAddVeloMiner::refusesPhoneNumber() {
    if (!add::DialupSelected) return false;
    const QString refused = modModem::NumberRefusal(txtPhoneNumber->text());
    if (refused.isEmpty()) return false;
    tellRefusal(QStringLiteral("The ") + lblModem_Number->text() + QStringLiteral(" \"") +
                    txtPhoneNumber->text() + QStringLiteral("\" cannot be dialled: ") + refused +
                    QStringLiteral(". Please change it.     "),
                txtPhoneNumber);
    return true;
}

bool frmAddVeloMiner::refusesTimeout() {
    const QString problem =
        add::ConnectionTimeoutProblem(lblConnectionTimeout->text(), txtConnectionTimeout->text());
    if (problem.isEmpty()) return false;
    tellRefusal(problem, txtConnectionTimeout);
    return true;
}

void frmAddVeloMiner::tellRefusal(const QString& text, QWidget* box) {
    namespace dlg = platform::Dialogs;
    modMessages::ClearTopmost();
    dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
    modMessages::SetTopmost();
    box->setFocus();
}

bool frmAddVeloMiner::refusesEntry() {
    struct Box {
        QLabel* label;
        QWidget* control;
        int field;
        QString text;
    };
    QList<Box> boxes{{lblSerial, txtSerial, 2, txtSerial->text()},
                     {lblConnectionTimeout, txtConnectionTimeout, 92, txtConnectionTimeout->text()}};
    if (add::EthernetSelected) {
        boxes += {{lblEthernet_IP, txtIP, 0, txtIP->text()},
                  {lblEthernet_TCPPort, txtTCPPort, 0, txtTCPPort->text()}};
    } else if (add::DialupSelected) {
        boxes += {{lblModem_Number, txtPhoneNumber, 3, txtPhoneNumber->text()},
                  {lblModem_InitString, txtInitString, 4, txtInitString->text()}};
    }
    for (const Box& box : std::as_const(boxes)) {
        if (vm::FitsField(box.field, box.text)) continue;
        tellRefusal(
            QStringLiteral("The veloMiner was not stored: a \",\" or a line break cannot be stored in the ") +
                box.label->text() + QStringLiteral(" \"") + box.text +
                QStringLiteral("\". Please change it and click Ok again.     "),
            box.control);
        return true;
    }
    return false;
}

void frmAddVeloMiner::cmdOk_Click() {
    // A text the record cannot hold is never shortened, and a time-out kohaul cannot use or
    // an address that cannot be reached never stored: nothing is stored.
    if (refusesPhoneNumber() || refusesEntry() || refusesTimeout() || refusesTcpAddress()) return;
    // The mode and the logger are the window's own: another window's Set Com, load button
    // or closing may have moved the globals since it opened.
    const bool adding = !changeMode_;
    // Every value is taken before the window goes away.
    add::ManualEntry e;
    e.model = cbxModel->currentText();
    e.series = cbxSeries->currentText();
    e.serial = txtSerial->text();
    e.password = txtPassword->text();
    e.timeout = txtConnectionTimeout->text();
    e.port = cbxPort->currentText();
    e.baud = cbxBaud->currentText();
    e.parity = cbxParity->currentText();
    e.dataBits = cbxDataBits->currentText();
    e.stopBits = cbxStopBits->currentText();
    e.flow = cbxFlowControl->currentText();
    e.modemPort = cbxModemPort->currentText();
    e.phone = txtPhoneNumber->text();
    e.init = txtInitString->text();
    e.modemBaud = cbxModemBaud->currentText();
    e.ip = txtIP->text();
    e.tcpPort = txtTCPPort->text();

    int s = slot_;
    if (adding) {
        s = add::FirstFreeSlot();
        // Every slot taken (the options window's Add refuses a 51st logger), or the last
        // free one held by a Test that still runs: nothing is stored, and the window stays.
        if (s == 0) {
            namespace dlg = platform::Dialogs;
            modMessages::ClearTopmost();
            dlg::MsgBox(QStringLiteral(
                            "The veloMiner was not stored: no place for it is free while the Test "
                            "of another veloMiner is still running. Click Ok again once it has ended.     "),
                        dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
            modMessages::SetTopmost();
            return;
        }
    }
    if (!vm::IsSlot(s)) return;
    // Stored first, shown after. A settings file that cannot be written (named in a box
    // over this window) leaves nothing of the logger or the change anywhere but in this
    // window, which stays as the user filled it: its next OK stores it, Cancel drops it.
    modMessages::ClearTopmost();
    if (!add::StoreEntry(s, e, adding).isEmpty()) {
        modMessages::SetTopmost();
        return;
    }
    storing_ = true;
    if (adding) {
        // The options window's View opens the new logger's settings window from its record,
        // puts its list entry in place and closes this window.
        modEmailList::ListOwner = s;
        modFoundIni::AddingVeloMiner = true;
        frmOptions::instance().cmdUnload_View_Click();
    } else if (const QPointer<frmVeloMiners> form = VeloMinerForms[s]; form && form->isVisible()) {
        form->lblSerialNumber->setText(QStringLiteral("Serial : ") + vm::SerialNumber[s]);
    }
    if (const QPointer<frmVeloMiners> form = VeloMinerForms[s])
        form->setWindowTitle(add::SettingsWindowCaption(s));
    // An add leaves the list as View has put the new entry in; a change rebuilds it.
    if (!adding) {
        frmOptions::instance().cbxUnload_VeloMiners->clear();
        for (int k = vm::kSlots; k >= 1; --k)
            if (!vm::SettingsRecords[k].isEmpty()) modFoundIni::AddVeloMinerListEntry(k);
    }
    // The save takes the settings window's values along. Should found.ini be refused now,
    // a box has said so, the logger stays as just stored, and what the settings window
    // holds stays in that window for its own OK.
    (void)vm::SaveVeloMinerSettings(s);
    close();
    deleteLater();
}

namespace {
// The manual setup window while it is open.
QPointer<frmAddVeloMiner> gOpenAddWindow;
}  // namespace

void UnloadAddVeloMiner() {
    if (gOpenAddWindow) gOpenAddWindow->close();
}

frmAddVeloMiner* ShowAddVeloMiner(bool changeMode) {
    QWidget* owner = nullptr;
    if (changeMode) {
        add::AddFormEditMode = true;
        if (vm::IsSlot(vm::CurrentVeloMiner)) owner = VeloMinerForms[vm::CurrentVeloMiner];
    } else {
        add::AddFormEditMode = false;
        modFoundIni::AddingVeloMiner = true;
        modPanelState::NewVeloMiner = true;
    }
    if (!owner) owner = &frmOptions::instance();
    // The window that opened this one has the focus; the dialog comes up over it.
    if (changeMode) owner->activateWindow();
    auto* window = new frmAddVeloMiner(owner);
    gOpenAddWindow = window;
    // Nothing else of the program acts while it is open: no other logger window's Set Com or
    // load button moves the logger or the link it works on.
    window->setWindowModality(Qt::ApplicationModal);
    window->Form_Load();
    window->show();
    return window;
}
