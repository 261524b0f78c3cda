#include "unload/support/modFoundIni.h"

#include <QCoreApplication>

#include "library/CommandLine.h"
#include "library/modRecordFields.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modFoundIni {

QString CommandLine;
bool CommandLineRun = false;

namespace {
// The arguments given in place of the process's own; nullopt: the process's.
std::optional<QStringList> gArguments;
// The box of a command line that named no logger, once shown.
QString gNotFoundSaid;
}  // namespace

void Reset() {
    CommandLine.clear();
    CommandLineRun = false;
    gArguments.reset();
    gNotFoundSaid.clear();
}

namespace {

namespace vms = modVeloMinerSettings;

QString ArgumentText() {
    if (gArguments) return gArguments->join(QLatin1Char(' '));
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

using commandline::HoldsPath;

const QString kSettingsKey = QStringLiteral("veloMinerSettings=");
using modRecordFields::SettingsRecordOfLine;

// A settings line whose "=" stands beyond the first 22 characters (a line number of more
// digits than a line can have) still fills its slot, so that the run reports the logger
// in place of passing it over. `broken` says why a record joined from several lines
// cannot be used (JoinBrokenRecords).
void Fill(int slot, const QString& line, const QString& broken = QString()) {
    const auto record = SettingsRecordOfLine(line);
    if (!record) return;
    vms::SettingsRecords[slot] = *record;
    vms::LineDamage[slot] = broken;
    if (!broken.isEmpty() || modRecordFields::RecordAfterLineNumber(line)) return;
    const qsizetype key = line.indexOf(kSettingsKey, 0, Qt::CaseInsensitive);
    vms::LineDamage[slot] =
        QStringLiteral("the text \"") + line.left(key).left(22) +
        QStringLiteral("\" before veloMinerSettings= is longer than a line number can be");
}

// A field's name, as the record's link has it.
QString FieldName(int field, links::LinkType link) {
    const bool modem = link == links::LinkType::Dialup;
    switch (field) {
        case 3:
            return modem ? QStringLiteral("telephone number") : QStringLiteral("baud rate");
        case 4:
            return modem ? QStringLiteral("modem initialisation string") : QStringLiteral("parity");
        case 74:
            return QStringLiteral("description");
        default:
            return QStringLiteral("field ") + QString::number(field);
    }
}

// A line break typed into a field of a record (found.ini changed by hand) ends its line
// there, and the rest of the record follows on lines of no setting. Such a record is joined
// again, so that the logger keeps its slot and is named, and refused, never used: what the
// break holds would reach the logger or its modem as a line of its own. The lines as
// settings lines, each with why its record cannot be used ("" for the others).
QList<std::pair<QString, QString>> JoinBrokenRecords(const QStringList& lines) {
    constexpr int kMostBreaks = 4;
    QList<std::pair<QString, QString>> joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        joined.append({line, QString()});
        const auto record = SettingsRecordOfLine(line);
        if (!record || record->count(QLatin1Char(',')) >= modRecordFields::kFields) continue;
        QString whole = line;
        for (qsizetype j = i + 1; j < lines.size() && j <= i + kMostBreaks; ++j) {
            if (lines[j].contains(kSettingsKey, Qt::CaseInsensitive)) break;
            whole += QLatin1Char('\n') + lines[j];
            const auto all = SettingsRecordOfLine(whole);
            if (!all || all->count(QLatin1Char(',')) < modRecordFields::kFields) continue;
            if (all->count(QLatin1Char(',')) > modRecordFields::kFields || !all->endsWith(QLatin1Char(',')))
                break;
            const int field = static_cast<int>(record->count(QLatin1Char(',')));
            joined.last() = {whole, QStringLiteral("its ") +
                                        FieldName(field, vms::PlaceOfRecord(*all).linkType) +
                                        QStringLiteral(" holds a line break")};
            i = j;
            break;
        }
    }
    return joined;
}

bool SlotFilled(int slot) {
    return vms::IsSlot(slot) && !vms::SettingsRecords[slot].isEmpty();
}

// Said once for the program's arguments: the list is read again when the run begins, and
// the command line that named no logger is the same then.
void ReportNotFound(const QString& english, const QString& language) {
    if (!modOptions::ShowMessages || gNotFoundSaid == english) return;
    gNotFoundSaid = english;
    platform::Dialogs::MsgBox(modLanguage::LanguageInUse ? language : english, platform::Dialogs::vbCritical,
                              QStringLiteral(" veloMiner KoHaul"));
}

// The first of the first 50 lines whose record has the field n matching; its position
// in the file is the slot it fills (0 when none matched).
int SelectByField(const QList<std::pair<QString, QString>>& lines, int n, const QString& wanted,
                  Qt::CaseSensitivity cs) {
    for (int position = 1; position <= vms::kSlots && position <= lines.size(); ++position) {
        platform::PumpEvents(0);
        const auto& [line, broken] = lines[position - 1];
        const QString record = modRecordFields::RecordAfterLineNumber(line).value_or(line);
        const auto field = vms::RecordField(record, n);
        if (field && field->compare(wanted, cs) == 0) {
            Fill(position, line, broken);
            return position;
        }
    }
    return 0;
}

}  // namespace

void SetProgramArguments(const std::optional<QStringList>& arguments) {
    gNotFoundSaid.clear();
    gArguments = arguments;
}

bool LoadLoggerList() {
    CommandLine = ArgumentText();
    CommandLine.remove(QLatin1Char('"'));
    CommandLineRun = !CommandLine.isEmpty();
    if (!CommandLine.contains(QStringLiteral("::")) && HoldsPath(CommandLine, 0)) CommandLine.clear();

    const QString path = modAppPath::AppPath + QStringLiteral("found.ini");
    QString error;
    const auto lines = platform::ReadTextLines(path, &error);
    if (!lines) {
        // A file that stands there and cannot be read (another user's link, one far too
        // large) is said, as options.ini is; a missing one is a folder not set up yet.
        const bool missing = platform::NothingAt(path);
        if (!missing)
            modMessages::LogBeforeOptions(
                QStringLiteral("The logger list ") + path + QStringLiteral(" could not be read (") + error +
                QStringLiteral(") : KoHaul Options is started to set the loggers up"));
        modAppPath::HandOverToOptionsProgram(modAppPath::NothingSetUpText(
            QStringLiteral("the logger list ") + path +
            (missing ? QStringLiteral(" is missing")
                     : QStringLiteral(" could not be read (") + error + QLatin1Char(')'))));
        return false;
    }

    const auto joined = JoinBrokenRecords(*lines);
    vms::FoundRecords.clear();
    for (const auto& [line, broken] : joined) {
        if (vms::FoundRecords.size() >= vms::kSlots) break;
        if (!line.contains(kSettingsKey, Qt::CaseInsensitive)) continue;
        if (const auto record = SettingsRecordOfLine(line)) vms::FoundRecords << *record;
    }

    if (CommandLine.isEmpty()) {
        int slot = 0;
        for (const auto& [line, broken] : joined) {
            if (slot >= vms::kSlots) break;
            platform::PumpEvents(0);
            if (line.contains(kSettingsKey, Qt::CaseInsensitive)) Fill(++slot, line, broken);
        }
    } else if (!CommandLine.startsWith(QStringLiteral("::"))) {
        // A description names the whole description field of one record, in any case.
        modOptions::UnloadAll = false;
        const int slot = SelectByField(joined, vms::kDescriptionField, CommandLine, Qt::CaseInsensitive);
        if (!SlotFilled(slot)) {
            ReportNotFound(QStringLiteral("No veloMiners with [") + CommandLine +
                               QStringLiteral("] as the Description were found.     "),
                           modLanguage::GetLangText(923) + QStringLiteral(" [") + CommandLine +
                               QStringLiteral("] ") + modLanguage::GetLangText(924) +
                               QStringLiteral(".     "));
        }
    } else if (HoldsPath(CommandLine, 2) || CommandLine.contains(QLatin1Char('%'))) {
        // Sending a program or logger commands is the control panel's work: the command
        // line goes on to it as one argument, never through a shell.
        modAppPath::HandOverCommandLine(CommandLine);
        return false;
    } else {
        // A key selects the record whose key field is exactly that key, so "::1" never
        // takes the logger "::12".
        modOptions::UnloadAll = false;
        const int slot = SelectByField(joined, vms::kKeyField, CommandLine, Qt::CaseSensitive);
        if (!SlotFilled(slot)) {
            const QString id = CommandLine.mid(2, 3);
            ReportNotFound(
                QStringLiteral("Could not find veloMiner ID [") + id + QStringLiteral("].     "),
                modLanguage::GetLangText(925) + QStringLiteral(" [") + id + QStringLiteral("].     "));
        }
    }
    for (int slot = 1; slot <= vms::kSlots; ++slot)
        vms::ParseVeloMinerSettings(slot);
    return true;
}

bool ReportIfDamaged(int slot) {
    if (!vms::IsSlot(slot)) return false;
    const QString& why = vms::LineDamage[slot].isEmpty() ? vms::RecordDamage[slot] : vms::LineDamage[slot];
    if (why.isEmpty()) return false;
    // Named as far as its record tells.
    const QString& name = vms::Description[slot].isEmpty() ? vms::Model[slot] : vms::Description[slot];
    const QString text = QStringLiteral("The settings of veloMiner ") + QString::number(slot) +
                         (name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')')) +
                         QStringLiteral(" in found.ini are damaged (") + why +
                         QStringLiteral(") : it is not unloaded");
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
    return true;
}

}  // namespace modFoundIni
