// The control panel's command line and the logger it names, with a found.ini of a few
// loggers (keys that may repeat or contain each other, line numbers that may disagree with
// the lines' places) and other lines. The command line is told apart into its form and
// parts, which give it back; the logger found is the first one whose key field is exactly
// "::" and the ID, and only where its line's number is the slot that holds its record;
// with the numbers as the control panel writes them, a logger with the key is found.
#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "library/CommandLine.h"
#include "library/modFoundIni.h"
#include "library/modRecordFields.h"
#include "library/modVeloMinerSettings.h"
#include "options/panel/modStartUp.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;
namespace vms = modVeloMinerSettings;
using modStartUp::CommandForm;

namespace {

QString RecordWithKey(const QString& key) {
    QStringList fields;
    for (int n = 0; n < modRecordFields::kFields; ++n)
        fields << QString::number(n);
    fields[modRecordFields::kKeyField] = key;
    fields[74] = QStringLiteral("Site") + key.mid(2);  // a description may hold the key's digits
    return fields.join(QLatin1Char(',')) + QLatin1Char(',');
}

// The command line given back from its parts.
void CheckParts(const QString& line, const modStartUp::CommandLineJob& job) {
    const qsizetype percent = line.indexOf(QLatin1Char('%'));
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString token = blank < 0 ? line : line.left(blank);
    switch (job.form) {
        case CommandForm::None:
            Require(!line.contains(QStringLiteral("::")), "only a line without \"::\" is no command line",
                    line);
            return;
        case CommandForm::SettingsWindow:
            Require(percent < 0 && !commandline::HoldsPath(line) && job.id == line.mid(2),
                    "the settings form is the ID alone", line);
            return;
        case CommandForm::Program:
            Require(percent < 0 && commandline::HoldsPath(line) && job.id == token.mid(2) &&
                        job.programPath == (blank < 0 ? QString() : line.mid(blank + 1)),
                    "the program form is the ID and the program's path", line);
            return;
        case CommandForm::Command:
        case CommandForm::CommandWithTerminal: {
            // The text after the first "%", without a last "%" that keeps the terminal open.
            const bool terminal = job.form == CommandForm::CommandWithTerminal;
            QString text = line.mid(percent + 1);
            if (terminal && text.endsWith(QLatin1Char('%'))) text.chop(1);
            Require(percent >= 0 && terminal == line.endsWith(QLatin1Char('%')) && job.id == token.mid(2) &&
                        job.commandText == text,
                    "the command form is the ID and the text after the first %", line);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    panelfuzz::ResetProgram();

    // found.ini: loggers with keys "::1" to "::60", other lines, numbers in place or not.
    QStringList lines;
    QStringList keys;  // the key of each settings line, in file order
    bool numbersInPlace = true;
    for (int n = in.ConsumeIntegralInRange(1, 8); n > 0; --n) {
        if (in.ConsumeIntegralInRange(0, 4) == 0) {
            // No "=": such a line is never a logger's.
            lines << fuzzinput::Latin1(in.ConsumeRandomLengthString(12))
                         .remove(QLatin1Char('\r'))
                         .remove(QLatin1Char('\n'))
                         .remove(QLatin1Char('='));
            continue;
        }
        keys << QStringLiteral("::") + QString::number(in.ConsumeIntegralInRange(1, 60));
        int number = static_cast<int>(keys.size());
        if (in.ConsumeIntegralInRange(0, 5) == 0) {
            number = in.ConsumeIntegralInRange(0, 99);
            numbersInPlace = numbersInPlace && number == keys.size();
        }
        lines << QString::number(number) + QStringLiteral("veloMinerSettings=") +
                     RecordWithKey(keys.constLast());
    }
    panelfuzz::WriteFile(QStringLiteral("found.ini"),
                         (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    modFoundIni::ReadFoundIni();

    // The command line, double quotes already taken out.
    QString line;
    if (in.ConsumeBool()) line = QStringLiteral("::") + QString::number(in.ConsumeIntegralInRange(0, 61));
    line += fuzzinput::Latin1(in.ConsumeRemainingBytesAsString()).remove(QLatin1Char('"'));

    const modStartUp::CommandLineJob job = modStartUp::ReadCommandLine(line);
    CheckParts(line, job);
    if (job.form == CommandForm::None) return 0;

    const int slot = modStartUp::FindLoggerSlot(job.id);
    const QString key = QStringLiteral("::") + job.id;
    const qsizetype first = keys.indexOf(key);
    if (slot != 0) {
        Require(first >= 0, "a logger is found only by its own key", line);
        const auto fields = modRecordFields::CutFields(vms::SettingsRecords[slot]);
        Require(fields[modRecordFields::kKeyField] == key, "the slot found holds the logger with the key",
                line);
        Require(vms::SettingsRecords[slot] == RecordWithKey(keys[first]),
                "the first logger with the key is found", line);
    } else if (numbersInPlace && first >= 0) {
        Require(first >= vms::kSlots, "a logger with the key is found", line);
    }
    return 0;
}
