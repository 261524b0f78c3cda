#include "unload/engine/frmSmart.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <algorithm>

#include "library/modCommand.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/OutputFolder.h"
#include "platform/ProgramLauncher.h"
#include "platform/VbConvert.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"

namespace {

using engine::kTwipsPerPixel;
using engine::Pixels;

constexpr int kDefaultPlaceTwips = 1000;
constexpr double kButtonPoints = 12;

QString UnloadCaption() {
    return modLanguage::LanguageInUse ? modLanguage::GetLangText(901) : QStringLiteral("Unload");
}

QString StopCaption() {
    return modLanguage::LanguageInUse ? modLanguage::GetLangText(900) : QStringLiteral("Stop");
}

}  // namespace

frmSmart::frmSmart() : pbStatus(this), cmdUnload(this) {
    setObjectName(QStringLiteral("frmSmart"));
    pbStatus.setObjectName(QStringLiteral("pbStatus"));
    cmdUnload.setObjectName(QStringLiteral("cmdUnload"));
    cmdUnload.setText(QStringLiteral("Unload"));
    setWindowTitle(QStringLiteral(" veloMiner KoHaul"));

    // A strip 6630 by 390 twips: the bar on the left, the button on the right. The strip
    // is as large as its two controls, which grow with the button's caption and the font.
    pbStatus.setFloor(QSize(Pixels(5460), Pixels(375)));
    pbStatus.setTextVisible(false);
    pbStatus.setValue(0);
    cmdUnload.setFloor(QSize(Pixels(1095), Pixels(340)));
    SetButtonFont();
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(0, 0, Pixels(6630 - 5500 - 1095), Pixels(390 - 375));
    strip->setSpacing(Pixels(5500 - 5460));
    strip->addWidget(&pbStatus);
    strip->addWidget(&cmdUnload);
    strip->setSizeConstraint(QLayout::SetFixedSize);
    platform::KeepOnScreen(*this);

    connect(&cmdUnload, &QPushButton::clicked, this, [this] { cmdUnload_Click(); });
    pbStatus.installEventFilter(this);
}

frmSmart::~frmSmart() {
    pbStatus.removeEventFilter(this);
}

frmSmart& frmSmart::Load() {
    frmSmart& window = instance();
    if (!window.loadRan_) window.Form_Load();
    return window;
}

void frmSmart::ShowStatusText(const QString& text) {
    setWindowTitle(text);
}

void frmSmart::SetTopmost(bool on) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Changing the flags of a shown window hides it; it is shown again at once.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
}

void frmSmart::Form_Load() {
    loadRan_ = true;
    SetTopmost(true);
    placedTopTwips_ = static_cast<int>(platform::ToDouble(modOptions::SmartTop).value_or(0));
    placedLeftTwips_ = static_cast<int>(platform::ToDouble(modOptions::SmartLeft).value_or(0));
    if (placedTopTwips_ == 0 && placedLeftTwips_ == 0)
        placedTopTwips_ = placedLeftTwips_ = kDefaultPlaceTwips;
    move(Pixels(placedLeftTwips_), Pixels(placedTopTwips_));
    placedAt_ = pos();
    modRunState::CurrentSchedule = 1;
    modUnloadState::StopRequested = false;
    modMessages::SmartVisible = true;
    cmdUnload.setText(UnloadCaption());
    ButtonState = QStringLiteral("Unload");
}

void frmSmart::cmdUnload_Click() {
    // A click while a stopped run is still unwinding would start a second run on the
    // same engine state inside the first: it waits until the first has returned.
    if (ButtonState == QLatin1String("Unload") && runActive_) return;
    if (ButtonState == QLatin1String("Unload")) {
        // From the press on the run is under way: an end now cuts it short.
        runActive_ = true;
        run::RunPending = false;
        run::RunStopped = false;
        // One unload at a time in an install folder: a second would fetch every record
        // again into the same files and databases. This one then changes nothing, and ends
        // as a run ends.
        if (const auto holder = run::LockUnload(modAppPath::AppPath)) {
            RefuseRun(*holder);
            FinishRun();
            if (modFoundIni::CommandLineRun) platform::EndProgram(modRunState::ExitCode());
            return;
        }
        // A read-only install folder: the lock of each logger's folder keeps two runs apart.
        if (!run::HoldsUnloadLock()) {
            const QString text = QStringLiteral("The Lock File ") + modAppPath::AppPath +
                                 QStringLiteral(
                                     "kohaul.lock cannot be Made : each veloMiner's Folder is "
                                     "Locked while it is Unloaded");
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        }
    }
    DeleteWorkFiles();
    if (ButtonState == QLatin1String("Stop")) {
        cmdUnload.setEnabled(false);
        StopUnload();
        modMessages::ShowStatus(QStringLiteral("veloMiner KoHaul"));
    } else if (ButtonState == QLatin1String("Unload")) {
        modUnloadState::CommsAbort = false;
        modMessages::LogFailureReported = false;
        // The run uses options.ini and found.ini as they are now: a logger deleted or moved
        // to another line since the last run leaves nothing of itself in its old slot.
        vms::ResetAllSlots();
        if (!modOptions::ReadAllOptions()) {
            runActive_ = false;
            run::UnlockUnload();
            return;
        }
        modUnloadState::StopRequested = false;
        cmdUnload.setText(StopCaption());
        ButtonState = QStringLiteral("Stop");
        if (modOptions::UnloadAll)
            UnloadAllOnComPorts();
        else
            UnloadConfiguredLoggers();
        runActive_ = false;
        modLoggerDir::LetFolderGo();
        run::UnlockUnload();
    }
    cmdUnload.setEnabled(!runActive_);
    cmdUnload.setText(UnloadCaption());
    ButtonState = QStringLiteral("Unload");
    pbStatus.setValue(0);
    modRS232::CloseComPort();
    if (modFoundIni::CommandLineRun) platform::EndProgram(modRunState::ExitCode());
}

void frmSmart::StopUnload() {
    modMessages::ShowMessage(QStringLiteral("Stopping KoHaul ..."),
                             modLanguage::GetLangText(978) + QStringLiteral(" ..."), QString(), QString(),
                             modMessages::kStatusOnly);
    modUnloadState::StopRequested = true;
    modUnloadState::CommsAbort = true;
    // A stopped run is not complete, wherever it was stopped: the exit code says so.
    run::RunStopped = true;
    auto& comm = frmTaskbar::instance().MSComm1;
    const bool serial = modCommand::ConnectionType == links::Connection::ComPort;
    if (serial) {
        comm.setRThreshold(0);
        comm.setInBufferCount(0);
    }
    modReply::Delay(500);
    // The line primitive adds its own line end: the logger gets the quit line and two.
    modCommand::SendCommand(QStringLiteral("Q /H/r\r\n"));
    modReply::Delay(500);
    if (serial) {
        comm.setRThreshold(1);
        comm.setInBufferCount(0);
    }
    if (modCommand::ConnectionType == links::Connection::Ethernet) modEthernet::CloseEthernet();
    CloseLoggerLink();
    modMessages::ShowMessage(QStringLiteral("Unload Stopped"), modLanguage::GetLangText(979), QString(),
                             QString(), modMessages::kStatusOnly);
    pbStatus.setValue(0);
    modMessages::ShowStatus(QStringLiteral("veloMiner KoHaul"));
    comm.setRThreshold(modRS232::RThresholdValue);
}

void frmSmart::pbStatus_Click() {
    ++ClickCount;
    if (ClickCount == 2) {
        ClickCount = 0;
        OpenOutputFolder();
    }
    modReply::Delay(500);
    ClickCount = 0;
}

void frmSmart::OpenOutputFolder() {
    // Before any logger was handled there is no save folder to show.
    const int slot = vms::CurrentVeloMiner;
    if (!vms::IsSlot(slot)) return;
    QString folder = vms::OutputDir[slot];
    // A logger without a save folder writes below the default output base.
    if (folder.isEmpty()) folder = modAppPath::AppPath + QStringLiteral("UnloadAll/");
    if (QString why; !platform::OpenWithDesktop(folder, &why))
        platform::Dialogs::MsgBox(
            QStringLiteral("The folder ") + folder +
                QStringLiteral(" could not be shown: the desktop has no program to open it") +
                (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                QStringLiteral(".     "),
            platform::Dialogs::vbOKOnly | platform::Dialogs::vbExclamation,
            QLatin1Char(' ') + modMessages::AppTitle);
}

void frmSmart::Form_Unload() {
    // Closed in the middle of a run, or before the start-up's press (the close box, the
    // end of the session): the run is cut short, and the exit code says so.
    if (runActive_ || run::RunPending) run::AnyLoggerIncomplete = true;
    modUnloadState::StopRequested = true;
    modUnloadState::CommsAbort = true;
    if (modUnloadState::LinkOpen) CloseLoggerLink();
    SavePosition();
    hide();
    platform::EndProgram(modRunState::ExitCode());
}

void frmSmart::SessionEnded() {
    const bool cutShort = run::RunPending || (isLoaded() && instance().runActive_);
    // The program is ending: a log that cannot be written is not reported in a box that
    // would hold the end.
    modMessages::LogFailureReported = true;
    if (cutShort)
        modMessages::AppendToLogFile(modMessages::LogTimeText() +
                                     QStringLiteral(": Unload cut short by the end of the session (SIGTERM "
                                                    "or SIGHUP)"));
    if (isLoaded()) {
        instance().Form_Unload();
        return;
    }
    if (cutShort) run::AnyLoggerIncomplete = true;
    platform::EndProgram(run::ExitCode());
}

void frmSmart::SavePosition() {
    const bool moved = !loadRan_ || pos() != placedAt_;
    modOptions::SmartTop = QString::number(moved ? y() * kTwipsPerPixel : placedTopTwips_);
    modOptions::SmartLeft = QString::number(moved ? x() * kTwipsPerPixel : placedLeftTwips_);
    modOptions::WriteSmartIni();
}

void frmSmart::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

// The button's caption is larger than the window's text: Arial 12 pt, or the sans-serif
// the system puts in its place, and never smaller than the window's own font.
void frmSmart::SetButtonFont() {
    QFont caption(QStringLiteral("Arial"));
    caption.setStyleHint(QFont::SansSerif);
    caption.setPointSizeF(std::max(kButtonPoints, font().pointSizeF()));
    cmdUnload.setFont(caption);
}

void frmSmart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) SetButtonFont();
    QWidget::changeEvent(event);
}

bool frmSmart::eventFilter(QObject* watched, QEvent* event) {
    // The second click of a double click arrives as a double-click event.
    if (watched == &pbStatus &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        pbStatus_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmSmart::DeleteWorkFiles() {
    const QString& base = sf::OutputBaseDir;
    if (base.isEmpty()) return;
    // The database work files that earlier versions kept in the folder every logger shares:
    // only the user's own plain files, looked at and deleted in the folder as it is opened
    // now. Another user's file there (a shared save folder) is theirs, and a link is left.
    const platform::OutputFolder folder = platform::OutputFolder::Open(base);
    for (const QString& suffix : sf::TempSuffix) {
        const QString name = QStringLiteral("temp") + suffix;
        if (folder.entry(name).ownFile()) (void)folder.remove(name);
    }
    // A logger's own work files whose lines can never be stored go as the run lets its
    // folder go (modLoggerDir::LetFolderGo), never once another run may hold it.
}

QString frmSmart::SafeDescription(const QString& description) {
    QString safe;
    for (const QChar c : description) {
        const bool asciiLetterOrDigit =
            c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'));
        if (asciiLetterOrDigit || c == QLatin1Char(' ')) safe += c;
    }
    return safe;
}
