// The Find button: the search of the COM ports for loggers, and the records and settings
// windows of the loggers it finds. found.ini keeps the loggers it held until the search has
// their successors: a search stopped half-way loses nothing, and loggers added by hand stay.
#include <QComboBox>
#include <algorithm>

#include "library/Series.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modIdentify.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"

namespace vms = modVeloMinerSettings;
namespace ps = modComPortSearch;
namespace dlg = platform::Dialogs;

namespace {

const QString kTitle = QStringLiteral(" veloMiner KoHaul");
const QString kProbeCode = QStringLiteral("127");  // DEL

// The language table's entry followed by the suffix, or the English text.
QString Text(int entry, const QString& suffix, const QString& english) {
    return modLanguage::LanguageInUse ? modLanguage::GetLangText(entry) + suffix : english;
}

QString BoxTitle() {
    return modLanguage::LanguageInUse ? QLatin1Char(' ') + modLanguage::GetLangText(503) : kTitle;
}

// A serial number that tells one logger from another: older models have none.
bool Identifies(const QString& serial) {
    return !serial.isEmpty() && serial != QLatin1String("none");
}

// The model and serial number the k-th logger found is stored with: a known model by its
// key (an older one with its series, a job-based one with its serial number), one not
// identified as "Unknown", any other as identified. An older model tells no serial number.
struct FoundIdentity {
    QString model, serial;
};

FoundIdentity IdentityOf(int k) {
    using modIdentify::FoundModel;
    const QString found = FoundModel[k].isEmpty() ? QStringLiteral("Unknown") : FoundModel[k];
    const QString key = ModelKey(found);
    if (key == QLatin1String("Unkno")) return {QStringLiteral("Unknown"), QString()};
    const std::optional<bool> jobSeries = ModelKeyIsJobSeries(key);
    if (!jobSeries) return {found, QString()};
    if (*jobSeries) return {key, modIdentify::FoundSerial[k]};
    return {key + QStringLiteral(" Series ") + modIdentify::SeriesText[k], QString()};
}

// The message for the loggers found on the ports that the list has no place for (its other
// places hold loggers added by hand, which a search keeps); placed: the found ones it took.
QString NoRoomText(const QStringList& ports, int placed) {
    QStringList named;
    for (const QString& port : ports)
        named << QStringLiteral("Com ") + port;
    const QString last = named.takeLast();
    const QString where =
        named.isEmpty() ? last : named.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    const bool one = ports.size() == 1;
    const QString kept = QStringLiteral(
        " hold veloMiners added by hand, which a search keeps. Delete those you no longer need, then search "
        "again.     ");
    if (placed == 0)
        return QStringLiteral(
                   "%1 found connected to this Computer on %2, but the veloMiner list has no room for "
                   "%3: its places")
                   .arg(one ? QStringLiteral("A veloMiner was") : QStringLiteral("veloMiners were"), where,
                        one ? QStringLiteral("it") : QStringLiteral("them")) +
               kept;
    return QStringLiteral(
               "%1 veloMiners were found connected to this Computer, but the veloMiner list had room "
               "for only %2 of them: the %3 on %4 %5 not added, as its other places")
               .arg(QString::number(placed + ports.size()), QString::number(placed),
                    one ? QStringLiteral("veloMiner") : QStringLiteral("veloMiners"), where,
                    one ? QStringLiteral("was") : QStringLiteral("were")) +
           kept;
}

}  // namespace

void frmOptions::cmdUnload_FindVelominers_Click() {
    modMessages::DisableOptionsControls();
    modMaintenanceState::LinkType = links::LinkType::RS232;
    modMaintenanceState::CancelRequested = false;

    // The one port choice of the whole search, as the user made it before anything else
    // moves the list: " All Ports" or the entry of one port. A list with no entry chosen
    // shows " All Ports", and means it.
    const QString choice =
        cbxUnload_Ports->currentIndex() < 0 ? QStringLiteral(" All Ports") : cbxUnload_Ports->currentText();
    const QString portText = choice.right(2).trimmed();
    const int chosenPort = portText.toInt();

    if (!cbxUnload_VeloMiners->currentText().isEmpty()) {
        const QString warning =
            Text(551, QStringLiteral(".     "),
                 QStringLiteral("This will remove all previously found veloMiners and replace "
                                "them with those currently connected to this computer.     "));
        if (dlg::MsgBox(warning, dlg::vbOKCancel | dlg::vbExclamation, kTitle) != dlg::vbOK) {
            modMessages::EnableOptionsControls();
            setEnabled(true);
            return;
        }
    }

    // The loggers the list holds now: a logger found again takes its own place, and no
    // other gets the key of one of them.
    modAddVeloMiner::CountKeysInUse();
    storedLoggers_.clear();
    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        if (vms::SettingsRecords[slot].isEmpty()) continue;
        const bool serialLink = links::DeriveLinkType(vms::PortOrAddress[slot], vms::BaudOrPhone[slot],
                                                      vms::StopBits[slot]) == links::LinkType::RS232;
        storedLoggers_.push_back(
            {vms::SettingsRecords[slot], vms::Model[slot], vms::SerialNumber[slot], vms::LoggerKey[slot],
             serialLink ? vms::PortOrAddress[slot].trimmed() : QString(), vms::AddedByHand[slot] == 1});
    }

    modPanelState::SearchRunning = true;
    modPanelState::NewVeloMiner = true;
    modMessages::ShowMessagesWindow();
    cbxUnload_VeloMiners->clear();

    if (modOptions::AvailablePorts == QLatin1String("0") || modOptions::FindPorts) {
        ps::FindAvailableComPorts();
        ps::ReportAvailableComPorts();
        activateWindow();
    }
    // The list is refilled with the ports found now; it keeps the user's entry where it
    // still has it.
    ps::FillComPortList(false);

    modMessages::ShowStatus(
        Text(300, QStringLiteral(" ..."), QStringLiteral("Searching for veloMiners ...")));
    modMessages::ResetProgress(11);
    modOptions::LastUveloMiner = 0;

    // The windows close unsaved; the records stay as they are until the search has found
    // what replaces them, so found.ini written meanwhile still holds every logger.
    for (int slot = 1; slot <= vms::kSlots; ++slot)
        UnloadVeloMinerForm(slot);

    ps::FoundPortCount = 0;
    ps::FoundPorts.fill(0);
    vms::CurrentVeloMiner = 0;
    // Ports that could be opened and probed: a search that probed none knows nothing of
    // the loggers, and replaces none of them.
    int probed = 0;
    const auto probe = [&](int port) {
        ps::ScanComPortBaudRates(port, kProbeCode);
        if (modRS232::BusyPorts.isEmpty()) ++probed;
    };
    if (choice.contains(QLatin1String("All Ports"))) {
        for (int port = 1; port <= ps::kPorts; ++port) {
            if (!ps::PortAvailable[port]) continue;
            probe(port);
            if (ps::ProbeFound) ps::FoundPorts[++ps::FoundPortCount] = port;
        }
    } else if (chosenPort >= 1 && chosenPort <= ps::kPorts) {
        probe(chosenPort);
        if (ps::ProbeFound) {
            ps::FoundPortCount = 1;
            ps::FoundPorts[1] = chosenPort;
        }
    }

    // Stopped (the options window is closing): every logger stays as it was stored; the
    // identification may have touched the tables of the slots it counted through.
    if (modPanelState::CommsAbort) {
        for (int slot = 1; slot <= vms::kSlots; ++slot)
            if (!vms::SettingsRecords[slot].isEmpty()) vms::ParseVeloMinerSettings(slot);
        modPanelState::SearchRunning = false;
        modPanelState::NewVeloMiner = false;
        modRS232::CloseComPort();
        return;
    }

    // A password typed for a locked logger lies in the slot of its number.
    typedPasswords_.clear();
    for (int k = 1; k <= ps::FoundPortCount; ++k)
        typedPasswords_ << vms::LoggerPassword[k];
    matchFoundLoggers();
    // The ports of the loggers found that the list has no place for.
    QStringList noRoom;
    if (probed > 0) {
        const int found = ps::FoundPortCount;
        makeRoomForFoundLoggers();
        for (int k = ps::FoundPortCount + 1; k <= found; ++k)
            noRoom << QString::number(ps::FoundPorts[k]);
    }

    if (ps::FoundPortCount > 0) {
        if (!noRoom.isEmpty())
            dlg::MsgBox(NoRoomText(noRoom, ps::FoundPortCount), dlg::vbOKOnly | dlg::vbExclamation,
                        BoxTitle());
        PopulateVelominersFormsWithFoundVeloMiners();
    } else {
        // Nothing found, or no place for what was: the list keeps the loggers added by hand,
        // and all of them when no port could be probed.
        if (probed > 0) modFoundIni::WriteFoundIni();
        const bool allPorts = choice.contains(QLatin1String("All Ports"));
        modMessages::ShowStatus(noRoom.isEmpty() ? Text(301, QString(), QStringLiteral("No veloMiners Found"))
                                                 : QStringLiteral("No Room for the veloMiners Found"));
        if (!noRoom.isEmpty()) {
            if (!allPorts) modMessages::HideMessagesWindow();
            dlg::MsgBox(NoRoomText(noRoom, 0), dlg::vbOKOnly | dlg::vbExclamation, BoxTitle());
        } else if (allPorts) {
            dlg::MsgBox(Text(552, QStringLiteral(".     "),
                             QStringLiteral("No veloMiners were found connected to this Computer.     ")),
                        dlg::vbOKOnly | dlg::vbCritical, BoxTitle());
        } else {
            modMessages::HideMessagesWindow();
            dlg::MsgBox(Text(553, QLatin1Char(' ') + portText + QStringLiteral(".     "),
                             QStringLiteral("No veloMiners were found connected to Com ") + portText +
                                 QStringLiteral(".     ")),
                        dlg::vbOKOnly | dlg::vbCritical, BoxTitle());
        }
        setEnabled(true);
        modMessages::EnableOptionsControls();
        // The logger a command line names is none of those the search could find.
        if (!modPanelState::CommandLine.isEmpty()) {
            modRS232::CloseComPort();
            platform::EndProgram(modPanelState::kExitNoSuchLogger);
            return;
        }
    }

    modMessages::HideMessagesWindow();
    modReply::Delay(50);
    setWindowTitle(QStringLiteral(" veloMiner KoHaul Options"));
    for (int k = 1; k <= ps::FoundPortCount; ++k)
        if (frmVeloMiners* window = VeloMinerForms[k]) window->cmdOk_Click();

    cbxUnload_VeloMiners->clear();
    modFoundIni::RebuildVeloMinerList();
    if (cbxUnload_VeloMiners->count() > 0) setVeloMinerListIndex(0);
    modPanelState::SearchRunning = false;
    modPanelState::NewVeloMiner = false;
    modRS232::CloseComPort();

    ShowingFoundVeloMiners = true;
    for (int k = 1; k <= ps::FoundPortCount; ++k) {
        modReply::Delay(20);
        setVeloMinerListIndex(k - 1);
        cmdUnload_View_Click();
        modReply::Delay(20);
    }
    ShowingFoundVeloMiners = false;
}

void frmOptions::matchFoundLoggers() {
    takenPlaces_.assign(static_cast<std::size_t>(std::max(ps::FoundPortCount, 0)), -1);
    std::vector<bool> taken(storedLoggers_.size(), false);
    // The same logger by its model and serial number: one found earlier, or one added by hand
    // on a serial link (one reached by modem or TCP/IP keeps that link).
    const auto sameLogger = [](const StoredLogger& s, const FoundIdentity& found) {
        return Identifies(found.serial) && (!s.byHand || !s.port.isEmpty()) && s.model == found.model &&
               s.serial == found.serial;
    };
    // One port holds one logger: a stored one of the model found there may be it, unless
    // its serial number tells it from the one found.
    const auto mayBe = [](const StoredLogger& s, const FoundIdentity& found) {
        return ModelKey(s.model) == ModelKey(found.model) &&
               !(Identifies(s.serial) && Identifies(found.serial) && s.serial != found.serial);
    };
    // The same logger at its own port first, then the same logger moved from another port,
    // then a stored one at its port that may be it.
    enum class Pass { SameLoggerSamePort, SameLogger, SamePort };
    for (const Pass pass : {Pass::SameLoggerSamePort, Pass::SameLogger, Pass::SamePort}) {
        for (int k = 1; k <= ps::FoundPortCount; ++k) {
            int& place = takenPlaces_[static_cast<std::size_t>(k - 1)];
            if (place >= 0) continue;
            const FoundIdentity found = IdentityOf(k);
            const QString port = QString::number(ps::FoundPorts[k]);
            for (std::size_t i = 0; i < storedLoggers_.size() && place < 0; ++i) {
                const StoredLogger& s = storedLoggers_[i];
                if (taken[i]) continue;
                const bool atPort = s.port == port;
                const bool match = pass == Pass::SamePort
                                       ? atPort && mayBe(s, found)
                                       : sameLogger(s, found) && (pass == Pass::SameLogger || atPort);
                if (!match) continue;
                place = static_cast<int>(i);
                taken[i] = true;
            }
        }
    }
}

void frmOptions::makeRoomForFoundLoggers() {
    // Every logger added by hand is kept: in the slot of the logger found that takes its
    // place, or after the found ones. The found ones take the slots left, but the one a Test
    // still running holds.
    const auto takesHandAdded = [&](int k) {
        const int i = takenPlaces_[static_cast<std::size_t>(k - 1)];
        return i >= 0 && storedLoggers_[static_cast<std::size_t>(i)].byHand;
    };
    const int room = vms::kSlots - (modAddVeloMiner::TestSlot != 0 ? 1 : 0);
    int handAdded = 0;
    for (const StoredLogger& s : storedLoggers_)
        if (s.byHand) ++handAdded;
    int kept = 0;
    int taking = 0;
    while (kept < ps::FoundPortCount) {
        const int takes = taking + (takesHandAdded(kept + 1) ? 1 : 0);
        if (kept + 1 + handAdded - takes > room) break;
        ++kept;
        taking = takes;
    }
    ps::FoundPortCount = kept;
    takenPlaces_.resize(static_cast<std::size_t>(kept));

    handRecords_.clear();
    for (std::size_t i = 0; i < storedLoggers_.size(); ++i)
        if (storedLoggers_[i].byHand &&
            std::find(takenPlaces_.begin(), takenPlaces_.end(), static_cast<int>(i)) == takenPlaces_.end())
            handRecords_ << storedLoggers_[i].record;

    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        if (slot == modAddVeloMiner::TestSlot) continue;
        vms::SettingsRecords[slot].clear();
        vms::ClearVeloMinerSlot(slot);
        vms::LastTab[slot] = 1;
    }
    int slot = ps::FoundPortCount;
    for (const QString& record : handRecords_) {
        vms::SettingsRecords[++slot] = record;
        vms::ParseVeloMinerSettings(slot);
    }
}

void frmOptions::PopulateVelominersFormsWithFoundVeloMiners() {
    using modIdentify::FoundModel;
    for (int k = 1; k <= ps::FoundPortCount; ++k) {
        const int place = static_cast<std::size_t>(k - 1) < takenPlaces_.size()
                              ? takenPlaces_[static_cast<std::size_t>(k - 1)]
                              : -1;
        const StoredLogger* stored = place >= 0 ? &storedLoggers_[static_cast<std::size_t>(place)] : nullptr;
        // A logger added by hand keeps its settings, as the search keeps every logger added by
        // hand: its record is this logger's, with the link and identification found.
        const bool keepsSettings = stored && stored->byHand;
        vms::CurrentVeloMiner = k;
        if (keepsSettings) {
            vms::SettingsRecords[k] = stored->record;
            vms::ParseVeloMinerSettings(k);
        }
        vms::Model[k] = FoundModel[k];
        vms::FirmwareVersion[k] = modIdentify::FoundVersion[k];

        auto* window = new frmVeloMiners(k);
        // Its window shows the schedules and outputs it keeps, as a configured logger's
        // window does, not the cleared ones of a new logger.
        const bool newLogger = modPanelState::NewVeloMiner;
        const bool configured = modFoundIni::VeloMinerConfigured;
        if (keepsSettings) {
            modPanelState::NewVeloMiner = false;
            modFoundIni::VeloMinerConfigured = true;
        }
        window->Form_Load();
        modPanelState::NewVeloMiner = newLogger;
        modFoundIni::VeloMinerConfigured = configured;
        // The password typed at the probe; a logger added by hand keeps its own without one.
        const QString typed = k <= typedPasswords_.size() ? typedPasswords_[k - 1] : QString();
        if (!keepsSettings || !typed.isEmpty()) vms::LoggerPassword[k] = typed;
        // Its save folder as stored, none included: its data stays where it went.
        if (keepsSettings) window->txtSaveFolder->setText(vms::OutputDir[k]);

        const int port = ps::FoundPorts[k];
        vms::PortOrAddress[k] = QString::number(port);
        vms::BaudOrPhone[k] = ps::PortBaud[port];
        vms::ParityOrModemInit[k] = ps::PortParity[port];
        vms::DataBitsOrModemBaud[k] = ps::PortDataBits[port];
        vms::StopBits[k] = ps::PortStopBits[port];
        vms::FlowControl[k] = ps::PortFlowControl[port];
        if (!keepsSettings || vms::ConnectionTimeout[k].isEmpty())
            vms::ConnectionTimeout[k] = QStringLiteral("10");

        if (FoundModel[k].isEmpty()) FoundModel[k] = QStringLiteral("Unknown");
        const FoundIdentity identity = IdentityOf(k);
        vms::Model[k] = identity.model;
        const QString key = ModelKey(FoundModel[k]);
        if (key == QLatin1String("Unkno")) {
            window->ShowModelPicture(vms::Model[k]);
            window->lblModel->hide();
            window->lblSerialNumber->hide();
        } else if (const std::optional<bool> jobSeries = ModelKeyIsJobSeries(key)) {
            if (*jobSeries) vms::SerialNumber[k] = identity.serial;
            window->SetUpForKnownModel(*jobSeries);
        }

        // The same logger found again keeps its key, and with it its e-mail list and icons.
        vms::LoggerKey[k] = stored ? stored->key : QString();
        // A new key is made as Add makes one.
        if (vms::LoggerKey[k].isEmpty()) modAddVeloMiner::MakeLoggerKey(k);
        // A file that cannot be written has been named to the user.
        (void)modOptions::WriteOptions();
        vms::SaveVeloMinerSettings(k);
    }
    modFoundIni::ReadFoundIni();
}
