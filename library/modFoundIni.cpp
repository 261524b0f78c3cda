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
#include "library/modRecordFields.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

namespace modFoundIni {

bool VeloMinerConfigured = false;
bool DeletingVeloMiner = false;
bool AddingVeloMiner = false;
bool FoundIniUnreadable = false;

namespace {
// The settings lines past the 50th, as the file holds them: kept, unseen, at every write.
QStringList KeptLines;
// The user has been told that only 50 loggers are shown.
bool ToldOnlyFifty = false;
}  // namespace

void Reset() {
    VeloMinerConfigured = false;
    DeletingVeloMiner = false;
    AddingVeloMiner = false;
    FoundIniUnreadable = false;
    KeptLines.clear();
    ToldOnlyFifty = false;
}

using namespace modVeloMinerSettings;

namespace {

const QString kSettingsTag = QStringLiteral("veloMinerSettings=");
namespace dlg = platform::Dialogs;
const QString kTitle = QStringLiteral(" veloMiner KoHaul");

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
    const QString path = FoundIniPath();
    // A file that could not be read is never replaced by the copy that lacks its loggers.
    if (FoundIniUnreadable && !platform::NothingAt(path)) {
        dlg::MsgBox(QStringLiteral("The veloMiner list ") + path +
                        QStringLiteral(" could not be read when KoHaul Options started, so it was not "
                                       "written: the veloMiners it holds would have been lost. Make it "
                                       "readable, then start KoHaul Options again.     "),
                    dlg::vbOKOnly | dlg::vbExclamation, kTitle);
        return false;
    }
    QStringList lines;
    for (int slot = 1; slot <= kSlots; ++slot)
        if (!SettingsRecords[slot].isEmpty())
            lines += QString::number(lines.size() + 1) + kSettingsTag + SettingsRecords[slot];
    lines += KeptLines;
    return modOptions::WriteSettingsFile(path, lines);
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
    const QString path = FoundIniPath();
    QString error;
    const auto lines = platform::ReadTextLines(path, &error);
    if (!lines && !platform::NothingAt(path)) {
        // The loggers stay as they are in memory; the file is not offered for replacing.
        if (!FoundIniUnreadable)
            dlg::MsgBox(QStringLiteral("The veloMiner list ") + path +
                            QStringLiteral(" could not be read (") + error +
                            QStringLiteral("). The veloMiners it holds are not shown, and it is left as it "
                                           "is: KoHaul Options will not write it. Make it readable, then "
                                           "start KoHaul Options again.     "),
                        dlg::vbOKOnly | dlg::vbCritical, kTitle);
        FoundIniUnreadable = true;
        return;
    }

    const PerSlot<QString> before = SettingsRecords;
    PerSlot<std::optional<HeldEdits>> held;
    for (int slot = 1; slot <= kSlots; ++slot)
        if (VeloMinerForms[slot]) held[slot] = TakeHeldEdits(slot);
    for (QString& record : SettingsRecords)
        record.clear();
    KeptLines.clear();

    if (lines) {
        int slot = 1;
        for (const QString& line : *lines) {
            const auto record = modRecordFields::SettingsRecordOfLine(line);
            if (!record) continue;
            VeloMinerConfigured = true;
            if (slot > kSlots)
                KeptLines += line;
            else
                SettingsRecords[slot++] = *record;
        }
    }
    if (!KeptLines.isEmpty() && !ToldOnlyFifty) {
        ToldOnlyFifty = true;
        // kohaul reads the first 50 as well: the others are kept, and that is all.
        const qsizetype others = KeptLines.size();
        const QString kept =
            others == 1 ? QStringLiteral(
                              "The other veloMiner is kept in the file as it is, but it is neither "
                              "shown here nor unloaded by KoHaul.     ")
                        : QStringLiteral(
                              "The other %1 veloMiners are kept in the file as they are, but they are "
                              "neither shown here nor unloaded by KoHaul.     ")
                              .arg(others);
        dlg::MsgBox(QStringLiteral("The veloMiner list ") + path +
                        QStringLiteral(" holds %1 veloMiners; only the first %2 can be shown here. ")
                            .arg(kSlots + others)
                            .arg(kSlots) +
                        kept,
                    dlg::vbOKOnly | dlg::vbInformation, kTitle);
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

namespace {

void InsertListEntry(int slot, int position) {
    QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
    const bool noneSelected = list->currentIndex() < 0;
    list->insertItem(position, VeloMinerListText(slot));
    // Adding an entry selects nothing: the combo box would select the first entry put into
    // an empty list, and a Delete would then act on a logger nobody chose.
    if (noneSelected) list->setCurrentIndex(-1);
}

// The e-mail list of a logger that goes, removed in the install folder as opened (a link at
// its name goes, never what it leads to); one that stays is said, since a logger given the
// key later would take it up.
void RemoveEmailList(const QString& loggerKey) {
    const QString path = EmailListPath(loggerKey);
    if (path.isEmpty()) return;
    // Reached a folder at a time; a link at the name goes, never the file it leads to.
    const QString reason = platform::RemoveName(path, false);
    if (reason.isEmpty()) return;
    modMessages::ClearTopmost();
    dlg::MsgBox(QStringLiteral("The e-mail list ") + path +
                    QStringLiteral(" of the deleted veloMiner could not be "
                                   "deleted: ") +
                    reason + QStringLiteral(".     "),
                dlg::vbExclamation, kTitle);
    modMessages::SetTopmost();
}

}  // namespace

void AddVeloMinerListEntry(int slot) {
    if (!IsSlot(slot)) return;
    InsertListEntry(slot, AddingVeloMiner ? slot - 1 : 0);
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
    // The box must not be hidden behind the always-on-top manual set-up window.
    modMessages::ClearTopmost();
    const int answer = dlg::MsgBox(question, dlg::vbYesNo | dlg::vbExclamation, kTitle);
    modMessages::SetTopmost();
    if (answer != dlg::vbYes) return;

    // found.ini is written first: a deletion that cannot be saved (a full disk) changes
    // nothing, and the user has been told so by the writer. The slot, its list entry and its
    // e-mail list stay as they were.
    DeletingVeloMiner = true;
    const QString kept = SettingsRecords[slot];
    SettingsRecords[slot].clear();
    if (!WriteFoundIni()) {
        SettingsRecords[slot] = kept;
        DeletingVeloMiner = false;
        return;
    }

    frmOptions& options = frmOptions::instance();
    QComboBox* list = options.cbxUnload_VeloMiners;
    if (list->count() >= 1) {
        if (list->currentIndex() >= 0) list->removeItem(list->currentIndex());
        // The first remaining entry is selected; an emptied list stays without one.
        if (list->count() >= 1) options.setVeloMinerListIndex(0);
    }

    RemoveEmailList(LoggerKey[slot]);

    ClearVeloMinerSlot(slot);
    UnloadVeloMinerForm(slot);
    LastTab[slot] = 1;

    ReadFoundIni();
    // A logger kept past the 50th moved up into the last slot: it is listed now.
    if (!SettingsRecords[kSlots].isEmpty() && list->count() < kSlots) InsertListEntry(kSlots, list->count());
    DeletingVeloMiner = false;
}

}  // namespace modFoundIni
