#include "library/modMessages.h"

#include <QApplication>
#include <QWidget>

#include "library/Series.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmTerminal.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"

namespace modMessages {

namespace {

// The manual set-up window, when it exists: known by its name only, so that this
// library does not depend on the window's own module.
QWidget* ManualSetupWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmAddVeloMiner")) return w;
    return nullptr;
}

void SetManualSetupOnTop(bool on) {
    if (!modMaintenanceState::AddFormOpen) return;
    QWidget* window = ManualSetupWindow();
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Changing the flags of a shown window hides it; it is shown again at once.
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) window->show();
}

void SetOptionsControlsEnabled(bool on) {
    modPanelState::OptionsControlsHeld = !on;
    if (!frmOptions::isLoaded()) return;
    frmOptions& f = frmOptions::instance();
    const bool unlocked = on && !modOptions::LockControls;
    f.cmdUnload_FindVelominers->setEnabled(unlocked);
    f.cmdUnload_Add->setEnabled(unlocked);
    f.cmdUnload_View->setEnabled(on);
    f.cmdUnload_Delete->setEnabled(unlocked);
    f.cmdUnload_Unload->setEnabled(on);
    // One terminal at a time: its closing gives the button back.
    f.cmdTerminal->setEnabled(on && !modPanelState::TerminalConnecting && !modMaintenanceState::TerminalOpen);
    f.chkUnload_FindPorts->setEnabled(on);
    f.cbxUnload_Ports->setEnabled(on);
    f.cbxUnload_VeloMiners->setEnabled(on);
    f.cmdSMTPTestLogin->setEnabled(on);
    f.cmdFTPTestLogin->setEnabled(on);
    // Apply is lit by a change, never by the end of an operation.
    f.cmdApply->setEnabled(on && f.ApplyPending());
    f.cmdCancel->setEnabled(on);
    f.cmdOk->setEnabled(on);
}

frmVeloMiners* CurrentVeloMinerForm() {
    const int slot = modVeloMinerSettings::CurrentVeloMiner;
    if (!modVeloMinerSettings::IsSlot(slot)) return nullptr;
    return VeloMinerForms[slot];
}

// The window's Apply button is not an operation and keeps its state; the flash buttons
// of a logger without flash stay greyed.
void SetVeloMinerFormButtons(frmVeloMiners& f, bool on, bool card) {
    f.cmdCancel->setEnabled(on);
    f.cmdCard->setEnabled(card);
    f.cmdCardClear->setEnabled(card);
    f.cmdFlash->setEnabled(on && f.FlashOffered());
    f.cmdFlashClear->setEnabled(on && f.FlashOffered());
    f.cmdOk->setEnabled(on);
    f.cmdProgram->setEnabled(on);
    f.cmdProgramClear->setEnabled(on);
}

}  // namespace

void ShowStatus(const QString& text) {
    if (modPanelState::AbortRequested) return;
    if (!modPanelState::TerminalConnecting) {
        if (frmMessages::isLoaded()) frmMessages::instance().setWindowTitle(QStringLiteral("<- ") + text);
        return;
    }
    // A connection for the terminal: the status goes to the terminal's caption.
    if (modMaintenanceState::TerminalOpen)
        frmTerminal::instance().setWindowTitle(QLatin1Char(' ') + text);
    else
        frmTerminal::unloadInstance();
}

void ShowLinkClosed() {
    if (!modMaintenanceState::TerminalOpen || modPanelState::TerminalConnecting || !frmTerminal::isLoaded())
        return;
    frmTerminal::instance().setWindowTitle(QLatin1Char(' ') + (modLanguage::LanguageInUse
                                                                   ? modLanguage::GetLangText(394)
                                                                   : QStringLiteral("Not Connected")));
}

void ShowMessagesWindow() {
    if (modPanelState::TerminalConnecting) return;
    frmMessages::instance().show();
}

void HideMessagesWindow() {
    if (modPanelState::TerminalConnecting) return;
    if (frmMessages::isLoaded()) frmMessages::instance().hide();
}

void ResetProgress(int maximum) {
    if (!modPanelState::MessagesWindowLoaded || !frmMessages::isLoaded()) return;
    frmMessages& f = frmMessages::instance();
    f.setProgressValue(0);
    f.setProgressMaximum(maximum);
}

void StepProgress(int n) {
    if (!modPanelState::MessagesWindowLoaded || !frmMessages::isLoaded()) return;
    frmMessages& f = frmMessages::instance();
    const int value = f.progressValue();
    if (f.progressMaximum() > value + n) f.setProgressValue(value + n);
}

void AnimateProgress() {
    ResetProgress(10);
    for (int i = 0; i < 10; ++i) {
        StepProgress(1);
        modReply::Delay(100);
    }
    FillProgress();
    modReply::Delay(500);
}

void FillProgress() {
    frmMessages& f = frmMessages::instance();
    f.setProgressValue(f.progressMaximum());
}

void DisableOptionsControls() {
    // The options window is loaded when it is not, so that it opens locked.
    frmOptions::instance();
    SetOptionsControlsEnabled(false);
}

void EnableOptionsControls() {
    SetOptionsControlsEnabled(true);
}

void DisableVeloMinerFormButtons() {
    if (frmVeloMiners* f = CurrentVeloMinerForm()) SetVeloMinerFormButtons(*f, false, false);
}

void EnableVeloMinerFormButtons() {
    if (frmVeloMiners* f = CurrentVeloMinerForm()) {
        const int slot = modVeloMinerSettings::CurrentVeloMiner;
        // Only the older series takes programs from a memory card.
        const bool card = !series::IsJobSeries(modVeloMinerSettings::Model[slot]);
        SetVeloMinerFormButtons(*f, true, card);
    }
    HideMessagesWindow();
}

void HoldLoadButtons(bool held) {
    for (int slot = 1; slot <= modVeloMinerSettings::kSlots; ++slot)
        if (frmVeloMiners* f = VeloMinerForms[slot]) f->HoldLoadFrames(held);
}

int CountVisibleVeloMinerForms() {
    int count = 0;
    for (int slot = 1; slot <= modVeloMinerSettings::kSlots; ++slot) {
        const frmVeloMiners* f = VeloMinerForms[slot];
        if (f && f->isVisible()) ++count;
    }
    return count;
}

void ClearTopmost() {
    SetManualSetupOnTop(false);
}

void SetTopmost() {
    SetManualSetupOnTop(true);
}

}  // namespace modMessages
