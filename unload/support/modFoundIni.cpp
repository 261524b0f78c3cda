#include "unload/support/modFoundIni.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modOptions.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modFoundIni {

QString CommandLine;
bool CommandLineRun = false;

namespace {

namespace vms = modVeloMinerSettings;

std::optional<QStringList>& ArgumentsOverride() {
    static std::optional<QStringList> arguments;
    return arguments;
}

QString ArgumentText() {
    if (ArgumentsOverride()) return ArgumentsOverride()->join(QLatin1Char(' '));
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

// An absolute path in the command line: at its start, or after a blank.
bool HoldsPath(const QString& text, qsizetype from) {
    if (from == 0 && text.startsWith(QLatin1Char('/'))) return true;
    return text.indexOf(QStringLiteral(" /"), from) >= 0;
}

// The record of a found.ini line: what follows the last "=" among its first 22
// characters; nullopt when there is none.
std::optional<QString> RecordOfLine(const QString& line) {
    const qsizetype eq = line.left(22).lastIndexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    return line.mid(eq + 1);
}

void Fill(int slot, const QString& line) {
    if (const auto record = RecordOfLine(line)) vms::SettingsRecords[static_cast<size_t>(slot)] = *record;
}

bool SlotFilled(int slot) {
    return slot >= 1 && !vms::SettingsRecords[static_cast<size_t>(slot)].isEmpty();
}

void ReportNotFound(const QString& english, const QString& language) {
    if (!modOptions::ShowMessages) return;
    platform::Dialogs::MsgBox(modLanguage::LanguageInUse ? language : english, platform::Dialogs::vbCritical,
                              QStringLiteral(" veloMiner KoHaul"));
}

// The first of the first 50 lines whose record has the field n matching; its position
// in the file is the slot it fills (0 when none matched).
int SelectByField(QTextStream& in, int n, const QString& wanted, Qt::CaseSensitivity cs) {
    for (int position = 1; position <= vms::kSlots && !in.atEnd(); ++position) {
        platform::PumpEvents(0);
        const QString line = in.readLine();
        const QString record = RecordOfLine(line).value_or(line);
        const auto field = vms::RecordField(record, n);
        if (field && field->compare(wanted, cs) == 0) {
            Fill(position, line);
            return position;
        }
    }
    return 0;
}

}  // namespace

void SetProgramArguments(const std::optional<QStringList>& arguments) {
    ArgumentsOverride() = arguments;
}

bool LoadLoggerList() {
    CommandLine = ArgumentText();
    CommandLine.remove(QLatin1Char('"'));
    CommandLineRun = !CommandLine.isEmpty();
    if (!CommandLine.contains(QStringLiteral("::")) && HoldsPath(CommandLine, 0)) CommandLine.clear();

    QFile file(modAppPath::AppPath + QStringLiteral("found.ini"));
    if (!file.open(QIODevice::ReadOnly)) {
        modAppPath::HandOverToOptionsProgram();
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);

    if (CommandLine.isEmpty()) {
        int slot = 0;
        while (!in.atEnd() && slot < vms::kSlots) {
            platform::PumpEvents(0);
            const QString line = in.readLine();
            if (line.contains(QStringLiteral("veloMinerSettings="), Qt::CaseInsensitive)) Fill(++slot, line);
        }
    } else if (!CommandLine.startsWith(QStringLiteral("::"))) {
        // A description names the whole description field of one record, in any case.
        modOptions::UnloadAll = false;
        const int slot = SelectByField(in, vms::kDescriptionField, CommandLine, Qt::CaseInsensitive);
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
        file.close();
        modAppPath::HandOverToOptionsProgram({CommandLine});
        return false;
    } else {
        // A key selects the record whose key field is exactly that key, so "::1" never
        // takes the logger "::12".
        modOptions::UnloadAll = false;
        const int slot = SelectByField(in, vms::kKeyField, CommandLine, Qt::CaseSensitive);
        if (!SlotFilled(slot)) {
            const QString id = CommandLine.mid(2, 3);
            ReportNotFound(
                QStringLiteral("Could not find veloMiner ID [") + id + QStringLiteral("].     "),
                modLanguage::GetLangText(925) + QStringLiteral(" [") + id + QStringLiteral("].     "));
        }
    }
    file.close();
    for (int slot = 1; slot <= vms::kSlots; ++slot)
        vms::ParseVeloMinerSettings(slot);
    return true;
}

}  // namespace modFoundIni
