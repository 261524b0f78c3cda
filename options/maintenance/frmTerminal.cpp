#include "options/maintenance/frmTerminal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QTimer>

#include "library/frmTaskbar.h"
#include "library/modEthernet.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "options/maintenance/frmReceive.h"
#include "options/maintenance/frmTransmit.h"
#include "options/panel/PanelWindows.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modStartUp.h"
#include "platform/EndProgram.h"
#include "platform/WindowFit.h"

namespace {

using panel::kTwipsPerPixel;
using panel::Pixels;

float Twips(int pixels) {
    return static_cast<float>(pixels * kTwipsPerPixel);
}

// A pane: a child window of the terminal with a title bar, no close box of its own.
QMdiSubWindow* AddPane(frmTerminal& terminal, QWidget* pane) {
    QMdiSubWindow* window = terminal.addSubWindow(
        pane, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    window->setWindowTitle(pane->windowTitle());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->installEventFilter(&terminal);
    return window;
}

// Only the terminal's own geometry changes are quiet: a pane that the user resizes runs
// its tiling rule.
class Quiet {
public:
    explicit Quiet(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Quiet() { flag_ = was_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    bool& flag_;
    bool was_;
};
bool gPlacing = false;

void SetGeometry(QMdiSubWindow* pane, int top, int width, int height) {
    if (!pane || width <= 0 || height <= 0) return;
    Quiet quiet(gPlacing);
    pane->setGeometry(0, top, width, height);
}

}  // namespace

frmTerminal::frmTerminal() {
    setObjectName(QStringLiteral("frmTerminal"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    platform::KeepOnScreen(*this);
    Form_Load();
}

frmTerminal::~frmTerminal() {
    Form_Unload();
}

frmTerminal& frmTerminal::Open() {
    modPanelState::TerminalOpening = true;
    frmTerminal& terminal = instance();
    terminal.show();
    modPanelState::TerminalOpening = false;
    return terminal;
}

void frmTerminal::Form_Load() {
    frmTaskbar::instance().txtTerminal.clear();
    move(Pixels(static_cast<int>(modOptions::TerminalLeft)),
         Pixels(static_cast<int>(modOptions::TerminalTop)));
    resize(Pixels(static_cast<int>(modOptions::TerminalWidth)),
           Pixels(static_cast<int>(modOptions::TerminalHeight)));

    receiveWindow_ = AddPane(*this, &frmReceive::instance());
    const int sendHeight = Pixels(static_cast<int>(modOptions::TransmitHeight1));
    SetGeometry(receiveWindow_, 0, clientWidth(), clientHeight() - sendHeight);
    transmitWindow_ = AddPane(*this, &frmTransmit::instance());
    SetGeometry(transmitWindow_, receiveWindow_->height(), clientWidth(), sendHeight);
    TransmitTiling();

    modMaintenanceState::TerminalOpen = true;
    modMessages::HoldLoadButtons(true);
    if (modPanelState::OptionsShown && frmOptions::isLoaded())
        frmOptions::instance().cmdTerminal->setEnabled(false);
    setWindowTitle(modLanguage::LanguageInUse ? modLanguage::GetLangText(235) : QStringLiteral(" Terminal"));
    frmTransmit::instance().txtTransmit->setFocus();
}

void frmTerminal::resizeEvent(QResizeEvent* event) {
    QMdiArea::resizeEvent(event);
    Form_Resize();
}

// The new size follows the state: a window that becomes maximised is arranged at once, and
// again at its new size; a restored one at its new size only.
void frmTerminal::changeEvent(QEvent* event) {
    QMdiArea::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMaximized()) Form_Resize();
}

void frmTerminal::Form_Resize() {
    if (modPanelState::TerminalOpening || unloaded_ || !receiveWindow_ || !transmitWindow_) return;
    // A minimised window has no room: its steps are skipped.
    if (clientHeight() <= 0 || clientWidth() <= 0) return;
    TerminalArranging = true;
    ArrangeReceiveWindow();
    ArrangeTransmitWindow();
    TerminalArranging = false;
    TerminalTilingOff = false;

    const int half = clientHeight() / 2;
    if (isMaximized()) {
        wasMaximised_ = true;
        setPaneHeight(receiveWindow_, half);
        // Whole pixels: the send pane takes the odd one, so the two still fill the window.
        setPaneHeight(transmitWindow_, clientHeight() - half);
    } else if (!isMinimized() && wasMaximised_) {
        wasMaximised_ = false;
        setPaneHeight(receiveWindow_, half);
    }
}

void frmTerminal::ArrangeReceiveWindow() {
    SetGeometry(receiveWindow_, 0, clientWidth(), receiveWindow_->height());
}

void frmTerminal::ArrangeTransmitWindow() {
    const int top = receiveWindow_->height();
    SetGeometry(transmitWindow_, top, clientWidth(), clientHeight() - top);
}

void frmTerminal::setPaneHeight(QMdiSubWindow* pane, int height) {
    SetGeometry(pane, pane->y(), pane->width(), height);
    if (pane == receiveWindow_)
        ReceiveTiling();
    else
        TransmitTiling();
}

// The receive pane moved its lower edge: the send pane follows with the rest of the height.
void frmTerminal::ReceiveTiling() {
    if (!receiveWindow_ || !transmitWindow_) return;
    const QRect receive = receiveWindow_->geometry();
    const QRect send = transmitWindow_->geometry();
    if (receive.y() != 0 || TerminalArranging || TerminalTilingOff) return;
    if (send.y() != receive.height() && send.height() + receive.height() == clientHeight()) return;
    SetGeometry(transmitWindow_, receive.height(), send.width(), clientHeight() - receive.height());
}

// The send pane was resized: its upper edge moves the split; a gap or an overlap below it
// turns tiling off until the window itself is resized.
void frmTerminal::TransmitTiling() {
    if (!receiveWindow_ || !transmitWindow_ || TerminalTilingOff) return;
    const QRect receive = receiveWindow_->geometry();
    const QRect send = transmitWindow_->geometry();
    if (modMaintenanceState::TerminalOpen && send.y() == receive.height() &&
        send.height() + receive.height() != clientHeight()) {
        TerminalTilingOff = true;
        return;
    }
    SetGeometry(receiveWindow_, 0, receive.width(), clientHeight() - send.height());
    SetGeometry(transmitWindow_, receiveWindow_->height(), send.width(), send.height());
}

bool frmTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && !gPlacing && !unloaded_) {
        if (watched == receiveWindow_) ReceiveTiling();
        if (watched == transmitWindow_) TransmitTiling();
    }
    return QMdiArea::eventFilter(watched, event);
}

void frmTerminal::closeEvent(QCloseEvent* event) {
    event->accept();
    // Unloaded from the event loop, never inside its own close event.
    QTimer::singleShot(0, qApp, [] { frmTerminal::unloadInstance(); });
}

void frmTerminal::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    if (transmitWindow_) modOptions::TransmitHeight1 = Twips(transmitWindow_->height());
    modMaintenanceState::TerminalOpen = false;
    hide();
    modReply::Delay(300);
    modOptions::TerminalTop = Twips(y());
    modOptions::TerminalLeft = Twips(x());
    modOptions::TerminalWidth = Twips(width());
    modOptions::TerminalHeight = Twips(height());

    // The link is the terminal's unless a search or a connection test has taken it meanwhile.
    if (!modPanelState::SearchRunning && !modMaintenanceState::AddFormTesting) {
        if (modMaintenanceState::LinkType == links::LinkType::Ethernet)
            modEthernet::CloseEthernet();
        else
            modRS232::CloseComPort();
    }
    modMessages::HoldLoadButtons(false);
    if (!modPanelState::TerminalConnecting && frmOptions::isLoaded())
        frmOptions::instance().cmdTerminal->setEnabled(true);
    if (frmTaskbar::isLoaded()) frmTaskbar::instance().txtTerminal.clear();
    (void)modOptions::WriteOptions();

    if (modPanelState::IconTerminal || modStartUp::ProgramCommandLine().contains(QLatin1Char('&')))
        platform::EndProgram(0);
}
