// The buttons of the logger list: View opens the selected logger's settings window, Add
// the manual logger window, Delete removes the selected logger, Unload starts kohaul over
// every logger, Terminal the terminal.
#include <QPointer>
#include <algorithm>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/modConnect.h"
#include "options/panel/StartKohaul.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;
using modLanguage::GetLangText;

namespace {

const QString kFiveBlanks = QStringLiteral("     ");

// The title of the boxes about the logger list.
QString ListBoxTitle() {
    return modLanguage::LanguageInUse ? QLatin1Char(' ') + GetLangText(503)
                                      : QStringLiteral(" veloMiner KoHaul");
}

// The text of a box: the language entry followed by five blanks, or the English text.
QString ListBoxText(int entry, const QString& english) {
    return modLanguage::LanguageInUse ? GetLangText(entry) + kFiveBlanks : english;
}

bool AnyLoggerConfigured() {
    return std::any_of(vms::SettingsRecords.begin() + 1, vms::SettingsRecords.end(),
                       [](const QString& record) { return !record.isEmpty(); });
}

}  // namespace

void frmOptions::connectListButtons() {
    const std::pair<QPushButton*, void (frmOptions::*)()> buttons[] = {
        {cmdUnload_View, &frmOptions::cmdUnload_View_Click},
        {cmdUnload_Add, &frmOptions::cmdUnload_Add_Click},
        {cmdUnload_Delete, &frmOptions::cmdUnload_Delete_Click},
        {cmdUnload_Unload, &frmOptions::cmdUnload_Unload_Click},
        {cmdTerminal, &frmOptions::cmdTerminal_Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

// Pressed by the user, by the start-up for the logger of its command line, by the search
// once per logger found, and by the manual logger window's OK after an add.
void frmOptions::cmdUnload_View_Click() {
    namespace fi = modFoundIni;
    if (cbxUnload_VeloMiners->currentText().isEmpty() && !fi::AddingVeloMiner) return;

    const bool adding = fi::AddingVeloMiner;
    int slot = 0;
    if (adding) {
        // The slot the manual logger window has just filled.
        slot = modEmailList::ListOwner;
        if (vms::IsSlot(slot)) fi::AddVeloMinerListEntry(slot);
        setVeloMinerListIndex(0);
    } else if (!modPanelState::VeloMinerFromCommandLine) {
        slot = cbxUnload_VeloMiners->currentIndex() + 1;
    } else {
        // The command line chose the logger, once.
        slot = vms::CurrentVeloMiner;
        modPanelState::VeloMinerFromCommandLine = false;
    }
    if (!vms::IsSlot(slot)) return;

    // A new window each time; it is captioned, set up for its model, placed and shown, and
    // the options window is given back when it has already been closed again.
    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(slot, ShowingFoundVeloMiners);
    // Marked after the window's opening, which reads the slot's record anew.
    if (adding) vms::AddedByHand[slot] = 1;
    UnloadAddVeloMinerWindow();
    // The new logger's window was shown while the manual logger window held the program, and
    // the window manager gives the focus back to that window's owner as it closes: the window
    // the user's OK opened comes to the front, with the focus.
    if (adding && window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

void frmOptions::cmdUnload_Add_Click() {
    if (cbxUnload_VeloMiners->count() >= vms::kSlots) {
        modMessages::ClearTopmost();
        dlg::MsgBox(
            ListBoxText(554, QStringLiteral("You can only have 50 veloMiners in the list at once.     ")),
            dlg::vbOKOnly | dlg::vbExclamation, ListBoxTitle());
        modMessages::SetTopmost();
        modMessages::EnableOptionsControls();
        return;
    }
    ShowAddVeloMinerWindow();
}

void frmOptions::cmdUnload_Delete_Click() {
    if (cbxUnload_VeloMiners->currentText().isEmpty()) return;
    modFoundIni::DeleteVeloMiner(cbxUnload_VeloMiners->currentIndex() + 1);
}

// kohaul without arguments works through every logger of found.ini, so both settings
// files are written first.
void frmOptions::cmdUnload_Unload_Click() {
    // The list as it stands decides: after every logger was deleted there is nothing to unload.
    if (!AnyLoggerConfigured()) {
        dlg::MsgBox(
            ListBoxText(555, QStringLiteral("There are no veloMiners configured for KoHaul. Click Find to "
                                            "automatically search for veloMiners connected this computer, "
                                            "or click Add to manually add a veloMiner.     ")),
            dlg::vbOKOnly | dlg::vbInformation, ListBoxTitle());
        return;
    }
    // A file that cannot be written has been named to the user; kohaul then reads the
    // files as they were last written.
    (void)modOptions::WriteOptions();

    panel::StartKohaul({});
}

// The terminal opens first, then the selected logger is connected for it. The button stays
// disabled until the terminal closes, unless the terminal was closed before the connection
// failed.
void frmOptions::cmdTerminal_Click() {
    frmTerminal::Open();
    modPanelState::TerminalConnecting = true;
    int slot = cbxUnload_VeloMiners->currentIndex() + 1;
    vms::CurrentVeloMiner = slot;
    modConnect::ConnectToSelectedLogger(slot);
    modPanelState::TerminalConnecting = false;
    if (!modConnect::VeloMinerConnected && !modMaintenanceState::TerminalOpen) cmdTerminal->setEnabled(true);
}

// The manual logger window in add mode; it sets the flags of an add itself.
void frmOptions::ShowAddVeloMinerWindow() {
    ShowAddVeloMiner(false);
}

void frmOptions::UnloadAddVeloMinerWindow() {
    UnloadAddVeloMiner();
}
