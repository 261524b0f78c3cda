#include "options/maintenance/frmTerminal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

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
#include "options/maintenance/modConnect.h"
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

// A stored size in twips, as pixels. One the screen cannot show (not a number, less than a
// pixel, or more than the screen's free area) takes the size of a new options.ini: a hand-edited
// or older file may hold any of these.
int StoredSize(float twips, int screenPixels, int defaultTwips) {
    if (!(twips >= kTwipsPerPixel) || twips > static_cast<float>(screenPixels) * kTwipsPerPixel)
        return Pixels(defaultTwips);
    return Pixels(static_cast<int>(twips));
}

// A stored place in twips, as pixels; a place off the screen is moved onto it when the window
// is shown.
int StoredPlace(float twips) {
    if (!std::isfinite(twips)) return 0;
    return Pixels(static_cast<int>(std::clamp(twips, -1e9f, 1e9f)));
}

// The height of a pane that shows one whole line of its box: title bar and frame, the box's
// frame and margins, and the line.
int OneLineHeight(QMdiSubWindow* pane, const QPlainTextEdit* box) {
    pane->ensurePolished();
    const QMargins decoration = pane->contentsMargins();
    const int margin = static_cast<int>(std::ceil(box->document()->documentMargin()));
    return decoration.top() + decoration.bottom() + 2 * box->frameWidth() + 2 * margin +
           box->fontMetrics().lineSpacing();
}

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
    const QSize loaded = terminal.size();
    terminal.show();
    modPanelState::TerminalOpening = false;
    // Made smaller to fit the screen as it was shown: the panes fill what is left.
    if (terminal.size() != loaded && terminal.transmitWindow_)
        terminal.placePanes(terminal.transmitWindow_->height());
    return terminal;
}

// The receive pane on top, the send pane below it, sendHeight high where the window leaves
// each of them room for a line, so that there is always room to type.
void frmTerminal::placePanes(int sendHeight) {
    const int sendLine = OneLineHeight(transmitWindow_, frmTransmit::instance().txtTransmit);
    const int receiveLine = OneLineHeight(receiveWindow_, frmReceive::instance().txtReceive);
    sendHeight = std::max(sendLine, std::min(sendHeight, clientHeight() - receiveLine));
    SetGeometry(receiveWindow_, 0, clientWidth(), clientHeight() - sendHeight);
    SetGeometry(transmitWindow_, receiveWindow_->height(), clientWidth(), sendHeight);
}

void frmTerminal::Form_Load() {
    frmTaskbar::instance().txtTerminal.clear();
    move(StoredPlace(modOptions::TerminalLeft), StoredPlace(modOptions::TerminalTop));
    const QSize screenSize = screen()->availableGeometry().size();
    resize(StoredSize(modOptions::TerminalWidth, screenSize.width(), modOptions::kDefaultTerminalWidth),
           StoredSize(modOptions::TerminalHeight, screenSize.height(), modOptions::kDefaultTerminalHeight));

    receiveWindow_ = AddPane(*this, &frmReceive::instance());
    transmitWindow_ = AddPane(*this, &frmTransmit::instance());
    // The window holds a line of each pane at least.
    const int lines = OneLineHeight(receiveWindow_, frmReceive::instance().txtReceive) +
                      OneLineHeight(transmitWindow_, frmTransmit::instance().txtTransmit);
    if (clientHeight() < lines) resize(width(), lines);
    placePanes(
        StoredSize(modOptions::TransmitHeight1, screenSize.height(), modOptions::kDefaultTransmitHeight));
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

void frmTerminal::keyPressEvent(QKeyEvent* event) {
    // Connected as the caption says: a socket left open to a device that is not the logger
    // is no connection either.
    const bool connected = modConnect::TerminalLinkUp() && !modPanelState::TerminalConnecting;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !connected) {
        close();
        return;
    }
    QMdiArea::keyPressEvent(event);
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
