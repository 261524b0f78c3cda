/*
 * Builds the options window: a tab strip of five pages, each a frame at least its designed size,
 * with a right-aligned row of Ok, Cancel and Apply under it. Each build…Page function makes its
 * page's controls and layout before the pages are added as tabs in a fixed order. Boxes that take
 * typed values get a TypingGuard, which limits their characters and length. Handlers are connected
 * last, once every control exists. Load gives the single instance and runs its opening only once;
 * the list-click handlers do nothing while a port search runs.
 */
#include "options/panel/frmOptions.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>
#include <type_traits>

#include "library/modPanelState.h"
#include "options/loggers/TypingGuard.h"
#include "options/panel/PanelWindows.h"
#include "options/panel/frmOptionsParts.h"
#include "platform/PasswordChar.h"

using optionswindow::Pixels;

namespace {

// Sizes of the layout, in twips.
constexpr int kWindowWidth = 5750;
// A page's smallest size: 5175 / 15 = 345 by 5295 / 15 = 353 pixels.
constexpr int kFrameWidth = 5175;
constexpr int kFrameHeight = 5295;
// A button's smallest size: 1130 / 15 = 75 by 340 / 15 = 22 pixels.
constexpr int kButtonWidth = 1130;
constexpr int kButtonHeight = 340;
// The window's height is the Ok row's top plus a button plus the space below: 6030 + 340 + 450 =
// 6820 twips, which is 454 pixels.
constexpr int kOkTop = 6030;
constexpr int kBelowOk = 450;
constexpr int kBelowOkXP = 620;  // taller where the system draws taller captions

// A control of the window with its name and its designed caption; a button at least as
// large as designed.
template <class T>
T* Control(QWidget* parent, const char* name, const QString& caption = QString()) {
    // Chosen at compile time: only push buttons get a floored size, and other controls get just
    // their name and caption.
    if constexpr (std::is_same_v<T, QPushButton>)
        return panel::FlooredControl<QPushButton>(parent, name, caption, kButtonWidth, kButtonHeight);
    else
        return panel::CaptionedControl<T>(parent, name, caption);
}

// A page of the tab strip, at least as large as designed.
QFrame* Page(QWidget* parent, const char* name) {
    // The caption is empty, and Captioned sets nothing on a plain QFrame anyway.
    return panel::FlooredControl<QFrame>(parent, name, QString(), kFrameWidth, kFrameHeight);
}

// A box that takes only the characters of its set, at most as many as its value may have: a
// key of another, or past them, is refused; pasted text is taken without them and a message
// names the box (name) and what was left out, or refused when it is too long. A text set by
// the program is taken as it is.
void AcceptOnly(QLineEdit* box, const QString& charset, const char* name, int maxLength) {
    // The guard is made on the box and the pointer is not kept. name is what its messages call the
    // box, and maxLength is the longest value it takes.
    new loggerwindow::TypingGuard(box, charset, QLatin1String(name), maxLength);
}

// The longest values, as kohaul-config takes them too.
using optionvalues::kAddressLength;
using optionvalues::kFolderNameLength;
using optionvalues::kFtpServerNameLength;
using optionvalues::kHostNameLength;
using optionvalues::kLogSizeLength;
using optionvalues::kPortLength;

// A box as wide as the number of digits it is meant for.
void WidthForDigits(QLineEdit* box, int digits) {
    // The width of that many zeros, the text margins and two average characters more. For 5 digits
    // this is the advance of "00000" plus both margins plus twice the average character width.
    // Only a maximum is set, so a growing form field stretches up to this width and no further.
    const QMargins m = box->textMargins();
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + m.left() +
                         m.right() + 2 * box->fontMetrics().averageCharWidth());
}

// Wrapping lets a long caption break at the page's width instead of widening the page.
QLabel* WrappedLabel(QWidget* parent, const char* name, const QString& caption = QString()) {
    auto* label = Control<QLabel>(parent, name, caption);
    label->setWordWrap(true);
    return label;
}

}  // namespace

frmOptions::frmOptions() {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral(" veloMiner KoHaul Options"));

    // The pages are built first and then handed to the tab widget, which takes ownership of each
    // page it adds.
    tsOptions = Control<QTabWidget>(this, "tsOptions");
    // Every tab shows its whole caption: the window grows rather than hide tabs behind arrows.
    tsOptions->tabBar()->setUsesScrollButtons(false);
    // With no scroll buttons and no eliding, the tab bar needs every caption's full width, and so
    // does the window.
    tsOptions->tabBar()->setElideMode(Qt::ElideNone);
    buildLoggersPage();
    buildEmailPage();
    buildFtpPage();
    buildOptionsPage();
    buildAboutPage();
    // The order of these calls gives the tab order, with veloMiners first. The "&" marks each
    // tab's Alt-key letter.
    tsOptions->addTab(fraVeloMiners, QStringLiteral("&veloMiners"));
    tsOptions->addTab(fraSMTP, QStringLiteral("&Email"));
    tsOptions->addTab(fraFTP, QStringLiteral("&FTP"));
    tsOptions->addTab(fraOptions, QStringLiteral("&Options"));
    tsOptions->addTab(fraAbout, QStringLiteral("&About"));

    // Each button is at least 75 by 22 pixels and grows for a longer caption.
    cmdOk = Control<QPushButton>(this, "cmdOk", QStringLiteral("Ok"));
    cmdCancel = Control<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
    cmdApply = Control<QPushButton>(this, "cmdApply", QStringLiteral("Apply"));
    auto* buttons = new QHBoxLayout;
    // The stretch pushes the three buttons to the right end of the row.
    buttons->addStretch();
    for (QPushButton* b : {cmdOk, cmdCancel, cmdApply})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tsOptions);
    layout->addLayout(buttons);
    // Designed as 5750 by 6820 twips, which is 383 by 454 pixels; FitWindowSize gets that size.
    setWindowSize(kOkTop + kButtonHeight + kBelowOk);
    platform::KeepOnScreen(*this);

    // Connected only after every page and button has been made.
    connectHandlers();
    connectListButtons();
}

frmOptions::~frmOptions() = default;

void frmOptions::buildLoggersPage() {
    fraVeloMiners = Page(this, "fraVeloMiners");

    fraCurrent = Control<QGroupBox>(fraVeloMiners, "fraCurrent", QStringLiteral("Current veloMiners"));
    cbxUnload_VeloMiners = Control<QComboBox>(fraCurrent, "cbxUnload_VeloMiners");
    cmdUnload_View = Control<QPushButton>(fraCurrent, "cmdUnload_View", QStringLiteral("View"));
    cmdUnload_Delete = Control<QPushButton>(fraCurrent, "cmdUnload_Delete", QStringLiteral("Delete"));
    cmdUnload_Unload = Control<QPushButton>(fraCurrent, "cmdUnload_Unload", QStringLiteral("Unload"));
    cmdTerminal = Control<QPushButton>(fraCurrent, "cmdTerminal", QStringLiteral("Terminal"));
    smdShowLog = Control<QPushButton>(fraCurrent, "smdShowLog", QStringLiteral("Log"));
    auto* current = new QGridLayout(fraCurrent);
    // The list spans all three columns. View, Delete and Unload fill the second row, and Terminal
    // and Log sit under the first two of them.
    current->addWidget(cbxUnload_VeloMiners, 0, 0, 1, 3);
    current->addWidget(cmdUnload_View, 1, 0);
    current->addWidget(cmdUnload_Delete, 1, 1);
    current->addWidget(cmdUnload_Unload, 1, 2);
    current->addWidget(cmdTerminal, 2, 0);
    current->addWidget(smdShowLog, 2, 1);

    fraAdd = Control<QGroupBox>(fraVeloMiners, "fraAdd", QStringLiteral("Add a veloMiner"));
    cmdUnload_Add = Control<QPushButton>(fraAdd, "cmdUnload_Add", QStringLiteral("Add"));
    lblAdd =
        WrappedLabel(fraAdd, "lblAdd",
                     QStringLiteral("Click the Add button to manually add veloMiners connected to local com "
                                    "ports, via a modem, or via Ethernet."));
    auto* add = new QHBoxLayout(fraAdd);
    // The button stays at the top while the wrapped text beside it runs over several lines; the
    // text takes all the leftover width.
    add->addWidget(cmdUnload_Add, 0, Qt::AlignTop);
    add->addWidget(lblAdd, 1);

    fraSearch =
        Control<QGroupBox>(fraVeloMiners, "fraSearch", QStringLiteral("Search for veloMiners on Com Ports"));
    // The layout starts with the box ticked; the opening sets it from the option.
    chkUnload_FindPorts = Control<QCheckBox>(fraSearch, "chkUnload_FindPorts", QStringLiteral("Find Ports"));
    chkUnload_FindPorts->setChecked(true);
    cmdUnload_FindVelominers =
        Control<QPushButton>(fraSearch, "cmdUnload_FindVelominers", QStringLiteral("Find"));
    cbxUnload_Ports = Control<QComboBox>(fraSearch, "cbxUnload_Ports");
    auto* search = new QHBoxLayout(fraSearch);
    search->addWidget(chkUnload_FindPorts);
    search->addWidget(cmdUnload_FindVelominers);
    // The port list takes whatever width the check box and Find leave.
    search->addWidget(cbxUnload_Ports, 1);

    auto* page = new QVBoxLayout(fraVeloMiners);
    page->addWidget(fraCurrent);
    page->addWidget(fraAdd);
    page->addWidget(fraSearch);
    // The stretch keeps the three groups at the page's top.
    page->addStretch();
}

namespace {

// A row of a form: the label and its box, each with its name.
QLineEdit* FormRow(QFormLayout* form, QLabel*& label, const char* labelName, const char* caption,
                   const char* boxName) {
    // Controls belong to the form's own page, so one helper serves every page. The label is passed
    // by reference so the member pointer is set.
    QWidget* page = form->parentWidget();
    label = Control<QLabel>(page, labelName, QLatin1String(caption));
    auto* box = Control<QLineEdit>(page, boxName);
    // The label is tied to its box for keyboard focus.
    label->setBuddy(box);
    form->addRow(label, box);
    return box;
}

// A button at the right end of its own row.
void ButtonRow(QFormLayout* form, QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    // A row given only a layout spans both columns of the form.
    form->addRow(row);
}

}  // namespace

void frmOptions::buildEmailPage() {
    fraSMTP = Page(this, "fraSMTP");
    auto* form = new QFormLayout(fraSMTP);
    // Boxes fill the field column, apart from those whose width is capped, such as the port and
    // time-out boxes.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    txtSMTPServerName =
        FormRow(form, lblSMTPServerName, "lblSMTPServerName", "Server Name", "txtSMTPServerName");
    txtSMTPPort = FormRow(form, lblSMTPPort, "lblSMTPPort", "TCP Port", "txtSMTPPort");
    // Five digits is room for the largest TCP port, 65535.
    WidthForDigits(txtSMTPPort, 5);
    txtSMTPSender = FormRow(form, lblSMTPSender, "lblSMTPSender", "Sender", "txtSMTPSender");

    chkSMTPServerRequiresAuthentication = Control<QCheckBox>(
        fraSMTP, "chkSMTPServerRequiresAuthentication", QStringLiteral("Server Requires Authentication"));
    // The check box and the group below it each span the whole row.
    form->addRow(chkSMTPServerRequiresAuthentication);
    fraAuthenticationType =
        Control<QGroupBox>(fraSMTP, "fraAuthenticationType", QStringLiteral("Authentication Type"));
    optSMTPPLAIN = Control<QRadioButton>(fraAuthenticationType, "optSMTPPLAIN", QStringLiteral("PLAIN"));
    optSMTPLOGIN = Control<QRadioButton>(fraAuthenticationType, "optSMTPLOGIN", QStringLiteral("LOGIN"));
    // The three radio buttons share one parent, so Qt lets only one of them be checked at a time.
    optSMTPCRMMD5 = Control<QRadioButton>(fraAuthenticationType, "optSMTPCRMMD5", QStringLiteral("CRAM-MD5"));
    auto* types = new QHBoxLayout(fraAuthenticationType);
    for (QRadioButton* o : {optSMTPPLAIN, optSMTPLOGIN, optSMTPCRMMD5})
        types->addWidget(o);
    form->addRow(fraAuthenticationType);

    txtSMTPUserName =
        FormRow(form, lblSMTPAccountName, "lblSMTPAccountName", "Account Name", "txtSMTPUserName");
    txtSMTPPassword = FormRow(form, lblPassword, "lblPassword", "Password", "txtSMTPPassword");
    // The password shows only '*' for each character typed.
    platform::SetPasswordChar(*txtSMTPPassword, QLatin1Char('*'));
    txtSMTPSiteID = FormRow(form, lblSMTPSiteID, "lblSMTPSiteID", "Site ID", "txtSMTPSiteID");
    txtSMTPTimeout = FormRow(form, lblSMTPTimeout, "lblSMTPTimeout", "Timeout (secs)", "txtSMTPTimeout");
    WidthForDigits(txtSMTPTimeout, 5);
    cmdSMTPTestLogin = Control<QPushButton>(fraSMTP, "cmdSMTPTestLogin", QStringLiteral("Test Login"));
    ButtonRow(form, cmdSMTPTestLogin);

    // Sender and account name take the same characters as the server name, and both are limited to
    // the address length.
    AcceptOnly(txtSMTPServerName, optionswindow::kServerCharset, "E-mail server name", kHostNameLength);
    AcceptOnly(txtSMTPPort, optionswindow::kPortCharset, "E-mail TCP port", kPortLength);
    AcceptOnly(txtSMTPSender, optionswindow::kServerCharset, "Sender", kAddressLength);
    AcceptOnly(txtSMTPUserName, optionswindow::kServerCharset, "Account name", kAddressLength);
    // Boxes with no character set are passed to TypingGuard::OneLine with only the name its
    // messages use.
    loggerwindow::TypingGuard::OneLine(txtSMTPPassword, QStringLiteral("e-mail password"));
    loggerwindow::TypingGuard::OneLine(txtSMTPSiteID, QStringLiteral("Site ID"));
    loggerwindow::TypingGuard::OneLine(txtSMTPTimeout, QStringLiteral("e-mail time-out"));
}

void frmOptions::buildFtpPage() {
    fraFTP = Page(this, "fraFTP");
    auto* form = new QFormLayout(fraFTP);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    txtFTPServername = FormRow(form, lblFTPServerName, "lblFTPServerName", "Server Name", "txtFTPServername");
    txtFTPUserName = FormRow(form, lblFTPUserName, "lblFTPUserName", "User Name", "txtFTPUserName");
    txtFTPPassword = FormRow(form, lblFTPPassword, "lblFTPPassword", "Password", "txtFTPPassword");
    platform::SetPasswordChar(*txtFTPPassword, QLatin1Char('*'));
    txtFTPSiteID = FormRow(form, lblFTPSiteID, "lblFTPSiteID", "Site ID", "txtFTPSiteID");
    lblSiteID =
        WrappedLabel(fraFTP, "lblSiteID",
                     QStringLiteral("The Site ID is used as the name of a directory which will be created "
                                    "on the FTP server where data will be sent to."));
    // The explanation takes a row of its own right under the Site ID box.
    form->addRow(lblSiteID);
    txtFTPTimeout = FormRow(form, lblFTPTimeout, "lblFTPTimeout", "Timeout (secs)", "txtFTPTimeout");
    WidthForDigits(txtFTPTimeout, 5);
    cmdFTPTestLogin = Control<QPushButton>(fraFTP, "cmdFTPTestLogin", QStringLiteral("Test Login"));
    ButtonRow(form, cmdFTPTestLogin);

    AcceptOnly(txtFTPServername, optionswindow::kFtpServerCharset, "FTP server name", kFtpServerNameLength);
    loggerwindow::TypingGuard::OneLine(txtFTPUserName, QStringLiteral("FTP user name"));
    loggerwindow::TypingGuard::OneLine(txtFTPPassword, QStringLiteral("FTP password"));
    loggerwindow::TypingGuard::OneLine(txtFTPSiteID, QStringLiteral("Site ID"));
    loggerwindow::TypingGuard::OneLine(txtFTPTimeout, QStringLiteral("FTP time-out"));
}

void frmOptions::buildOptionsPage() {
    fraOptions = Page(this, "fraOptions");
    auto* page = new QVBoxLayout(fraOptions);
    // Each box is added to the page as it is made, so the order of these calls is the order on the
    // page.
    auto box = [&](const char* name, const char* caption) {
        auto* b = Control<QCheckBox>(fraOptions, name, QLatin1String(caption));
        page->addWidget(b);
        return b;
    };
    chkShowKoHaulOnStartup = box("chkShowKoHaulOnStartup", "Show KoHaul form");
    chkRunKoHaulOnStartup = box("chkRunKoHaulOnStartup", "Unload data when KoHaul starts");
    chkExitAfterUnload = box("chkExitAfterUnload", "Exit after unload");
    chkShowMessages = box("chkShowMessages", "Show messages during unload");
    chkShowDir = box("chkShowDir", "Show unload directory");
    chkSaveToDesktop = box("chkSaveToDesktop", "Copy to desktop, in this directory ...");
    txtDesktopDir = Control<QLineEdit>(fraOptions, "txtDesktopDir");
    AcceptOnly(txtDesktopDir, optionswindow::kFolderCharset, "desktop folder", kFolderNameLength);
    auto* folder = new QHBoxLayout;
    // Indented by two indicator widths, so the folder box sits under the desktop box's caption
    // rather than under its tick.
    folder->addSpacing(chkSaveToDesktop->style()->pixelMetric(QStyle::PM_IndicatorWidth) * 2);
    folder->addWidget(txtDesktopDir);
    page->addLayout(folder);
    // Added after the folder row, so it follows the box that row belongs to.
    chkSaveToOneFile = box("chkSaveToOneFile", "Append unloaded data to last saved file");
    chkUnloadAll = box("chkUnloadAll", "Unload everything from all veloMiners");
    chkLockControls = box("chkLockControls", "Lock Find, Add and Delete buttons");

    chkSaveLogFile = Control<QCheckBox>(fraOptions, "chkSaveLogFile", QStringLiteral("Save a log file"));
    txtSize = Control<QLineEdit>(fraOptions, "txtSize");
    AcceptOnly(txtSize, optionswindow::kSizeCharset, "log size", kLogSizeLength);
    // Seven digits of kilobytes.
    WidthForDigits(txtSize, 7);
    lblkB = Control<QLabel>(fraOptions, "lblkB", QStringLiteral("kB"));
    // Tied to the size box for keyboard focus.
    lblkB->setBuddy(txtSize);
    auto* log = new QHBoxLayout;
    log->addWidget(chkSaveLogFile);
    log->addWidget(txtSize);
    log->addWidget(lblkB);
    // The stretch keeps the log row at the left.
    log->addStretch();
    page->addLayout(log);
    page->addStretch();
}

void frmOptions::buildAboutPage() {
    fraAbout = Page(this, "fraAbout");
    // The texts scroll where the page is too short for them.
    auto* scroller = new QScrollArea(fraAbout);
    // The inner widget follows the scroller's width and the horizontal bar is off, so long texts
    // wrap and scroll only up and down.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page holds no control to type in: the tab key passes it by, as the design has it.
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* texts = new QWidget;
    lblAbout_Version =
        WrappedLabel(texts, "lblAbout_Version",
                     QStringLiteral("veloMiner KoHaul Version ") + optionswindow::kVersion +
                         QStringLiteral(" (released ") + optionswindow::kReleased + QLatin1Char(')'));
    lblAbout_Description = WrappedLabel(texts, "lblAbout_Description");
    lblAbout_Credits = WrappedLabel(texts, "lblAbout_Credits");
    auto* column = new QVBoxLayout(texts);
    // No margins inside the scroller: the page's own margins already frame the texts.
    column->setContentsMargins(0, 0, 0, 0);
    for (QLabel* l : {lblAbout_Version, lblAbout_Description, lblAbout_Credits}) {
        // The texts can be selected with the mouse for copying, but they cannot be typed in.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(l);
    }
    column->addStretch();
    scroller->setWidget(texts);
    auto* page = new QVBoxLayout(fraAbout);
    page->addWidget(scroller);
    // The texts are there from the start, for the window's size; the tab sets them again.
    setAboutTexts();
}

void frmOptions::setWindowSize(int heightTwips) {
    // DesignedSize turns the twips into pixels: 5750 wide is 383.
    platform::FitWindowSize(*this, panel::DesignedSize(kWindowWidth, heightTwips));
}

void frmOptions::setWindowHeightForSystem(const QString& systemVersion) {
    // A version text holding "XP" in any case gets the taller space below Ok: 6030 + 340 + 620 =
    // 6990 twips, which is 466 pixels instead of 454.
    const bool xp = systemVersion.contains(QStringLiteral("XP"), Qt::CaseInsensitive);
    setWindowSize(kOkTop + kButtonHeight + (xp ? kBelowOkXP : kBelowOk));
}

frmOptions& frmOptions::Load() {
    frmOptions& window = instance();
    // loadRan_ lets the first call run the opening; later calls return the same window without
    // running it again.
    if (!window.loadRan_) window.Form_Load();
    return window;
}

void frmOptions::setVeloMinerListIndex(int index) {
    // Calling the handler directly makes it run even when the index was already current.
    cbxUnload_VeloMiners->setCurrentIndex(index);
    cbxUnload_VeloMiners_Click();
}

void frmOptions::cbxUnload_VeloMiners_Click() {
    // Focus moves to View only while the window is shown and no search runs.
    if (isVisible() && !modPanelState::SearchRunning) cmdUnload_View->setFocus();
}

void frmOptions::cbxUnload_Ports_Click() {
    // A port chosen while a search runs does not turn Apply on.
    if (!modPanelState::SearchRunning) enableApply();
}
