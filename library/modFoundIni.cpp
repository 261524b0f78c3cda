#include "library/modFoundIni.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

#include "library/Series.h"
#include "library/modAppPath.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

namespace modFoundIni {

bool VeloMinerConfigured = false;
bool DeletingVeloMiner = false;
bool AddingVeloMiner = false;

void Reset() {
    VeloMinerConfigured = false;
    DeletingVeloMiner = false;
    AddingVeloMiner = false;
}

using namespace modVeloMinerSettings;

namespace {

const QString kSettingsTag = QStringLiteral("veloMinerSettings=");
// The record starts after the last "=" among a line's first characters: past the line
// number and the tag, never inside the record.
constexpr qsizetype kTagSpan = 22;

QString FoundIniPath() {
    return modAppPath::AppPath + QStringLiteral("found.ini");
}

QString VeloMinerListText(int slot) {
    if (!Description[slot].isEmpty()) return Description[slot];
    if (SerialNumber[slot].isEmpty()) SerialNumber[slot] = QStringLiteral("none");

    links::LinkType& linkType = modMaintenanceState::LinkType;
    linkType = DeriveLinkType(PortOrAddress[slot], BaudOrPhone[slot], StopBits[slot]);

    const QString& port = PortOrAddress[slot];
    QString text = Model[slot];
    if (series::IsJobSeries(Model[slot])) text += QStringLiteral(" sn ") + SerialNumber[slot];
    if (linkType == links::LinkType::Dialup)
        text += QStringLiteral(" via Modem on Com ") + port;
    else if (!port.contains(QLatin1Char(':')))
        text += QStringLiteral(" on Com ") + port;
    else
        text += QStringLiteral(" at ") + port;
    return text;
}

}  // namespace

bool WriteFoundIni() {
    QStringList lines;
    for (int slot = 1; slot <= kSlots; ++slot)
        if (!SettingsRecords[slot].isEmpty())
            lines += QString::number(lines.size() + 1) + kSettingsTag + SettingsRecords[slot];
    return modOptions::WriteSettingsFile(FoundIniPath(), lines);
}

namespace {

// What an open settings window holds in its logger's tables alone until its OK or Apply:
// the save folder and the program and command after the unload that its buttons chose,
// and its database switch. Reading found.ini again, for another logger's save, keeps them.
struct HeldEdits {
    QString outputDir, runAfterUnload, commandAfterUnload, mdbOutput;
};

HeldEdits TakeHeldEdits(int slot) {
    return {OutputDir[slot], RunAfterUnload[slot], CommandAfterUnload[slot], MdbOutput[slot]};
}

void PutBackHeldEdits(int slot, const HeldEdits& held) {
    OutputDir[slot] = held.outputDir;
    RunAfterUnload[slot] = held.runAfterUnload;
    CommandAfterUnload[slot] = held.commandAfterUnload;
    MdbOutput[slot] = held.mdbOutput;
}

}  // namespace

void ReadFoundIni() {
    const PerSlot<QString> before = SettingsRecords;
    PerSlot<std::optional<HeldEdits>> held;
    for (int slot = 1; slot <= kSlots; ++slot)
        if (VeloMinerForms[slot]) held[slot] = TakeHeldEdits(slot);
    for (QString& record : SettingsRecords)
        record.clear();

    if (const auto lines = platform::ReadTextLines(FoundIniPath())) {
        int slot = 1;
        for (const QString& line : *lines) {
            if (!line.contains(kSettingsTag, Qt::CaseInsensitive)) continue;
            VeloMinerConfigured = true;
            if (slot > kSlots) break;
            const qsizetype eq = line.left(kTagSpan).lastIndexOf(QLatin1Char('='));
            if (eq >= 0) SettingsRecords[slot] = line.mid(eq + 1);
            ++slot;
        }
    }

    for (int slot = 1; slot <= kSlots; ++slot) {
        // A slot that now holds another logger, or none, must not keep the old one's
        // folder, program or password in fields its new record leaves out, nor its window,
        // whose values a save would take.
        if (SettingsRecords[slot] != before[slot]) {
            ClearVeloMinerSlot(slot);
            UnloadVeloMinerForm(slot);
        }
        if (!SettingsRecords[slot].isEmpty()) ParseVeloMinerSettings(slot);
        if (held[slot] && VeloMinerForms[slot]) PutBackHeldEdits(slot, *held[slot]);
    }
}

void RebuildVeloMinerList() {
    if (modPanelState::OptionsShown) {
        WriteFoundIni();
        ReadFoundIni();
    }
    for (int slot = kSlots; slot >= 1; --slot)
        if (!SettingsRecords[slot].isEmpty()) AddVeloMinerListEntry(slot);
}

void AddVeloMinerListEntry(int slot) {
    if (!IsSlot(slot)) return;
    const int position = AddingVeloMiner ? slot - 1 : 0;
    QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
    const bool noneSelected = list->currentIndex() < 0;
    list->insertItem(position, VeloMinerListText(slot));
    // Adding an entry selects nothing: the combo box would select the first entry put into
    // an empty list, and a Delete would then act on a logger nobody chose.
    if (noneSelected) list->setCurrentIndex(-1);
}

QString EmailListPath(const QString& loggerKey) {
    static const QRegularExpression key(QRegularExpression::anchoredPattern(QStringLiteral("::([0-9]+)")));
    const auto match = key.match(loggerKey);
    if (!match.hasMatch()) return QString();
    return modAppPath::AppPath + QStringLiteral("emaillist") + match.captured(1) + QStringLiteral(".ini");
}

void DeleteVeloMiner(int slot) {
    if (!IsSlot(slot)) return;
    const QString question = modLanguage::LanguageInUse
                                 ? modLanguage::GetLangText(737) + QStringLiteral(" ?     ")
                                 : QStringLiteral("Are you sure you want to delete this veloMiner ?     ");
    namespace dlg = platform::Dialogs;
    // The box must not be hidden behind the always-on-top manual set-up window.
    modMessages::ClearTopmost();
    const int answer =
        dlg::MsgBox(question, dlg::vbYesNo | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
    modMessages::SetTopmost();
    if (answer != dlg::vbYes) return;

    DeletingVeloMiner = true;
    SettingsRecords[slot].clear();

    frmOptions& options = frmOptions::instance();
    QComboBox* list = options.cbxUnload_VeloMiners;
    if (list->count() >= 1) {
        if (list->currentIndex() >= 0) list->removeItem(list->currentIndex());
        // The first remaining entry is selected; an emptied list stays without one.
        if (list->count() >= 1) options.setVeloMinerListIndex(0);
    }

    const QString emailList = EmailListPath(LoggerKey[slot]);
    if (!emailList.isEmpty()) QFile::remove(emailList);

    ClearVeloMinerSlot(slot);
    UnloadVeloMinerForm(slot);
    LastTab[slot] = 1;

    WriteFoundIni();
    ReadFoundIni();
    DeletingVeloMiner = false;
}

}  // namespace modFoundIni
