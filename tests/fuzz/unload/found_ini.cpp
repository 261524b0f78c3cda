// found.ini as the unload utility reads it for a run without a command line: the first
// byte chooses the file. Either loggers the control panel could have stored, written as it
// writes found.ini: each logger then fills the slot of its place in the file, and every
// table holds its record's field. Or any bytes: the k-th settings line fills slot k with
// its own record (joined with the lines after it, and refused, when a field holds a line
// break), never more than 50, and the parse of every slot holds.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "platform/TextFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
using fuzzsupport::Check;

constexpr int kFields = 93;

// A field of free text as a record holds it: no "," and no line end.
QString FreeText(FuzzedDataProvider& in, size_t longest) {
    QString text = fuzzinput::Latin1(in.ConsumeRandomLengthString(longest));
    text.remove(QLatin1Char(','));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Only the characters given, from the input.
QString FromSet(FuzzedDataProvider& in, const char* set, size_t longest) {
    const std::string raw = in.ConsumeRandomLengthString(longest);
    const std::string chars(set);
    QString text;
    for (const char c : raw)
        text += QLatin1Char(chars[static_cast<unsigned char>(c) % chars.size()]);
    return text;
}

// The fields of a logger the control panel stores: field 0 a COM port or host and port,
// field 1 a model name, fields 3 and 4 with their "," stored as "|", the time-out a
// whole number; every other field free text.
QStringList LoggerFields(FuzzedDataProvider& in) {
    QStringList fields;
    for (int n = 0; n < kFields; ++n)
        fields << FreeText(in, 12);
    fields[0] = in.ConsumeBool()
                    ? QString::number(in.ConsumeIntegralInRange(1, 16))
                    : FromSet(in, "abcdefghijklmnopqrstuvwxyz0123456789.-", 16) + QLatin1Char(':') +
                          QString::number(in.ConsumeIntegralInRange(1, 65535));
    fields[1] = FromSet(in, "VX0123456789 Seris", 16);
    for (const int n : {3, 4})
        fields[n] = fuzzinput::Latin1(in.ConsumeRandomLengthString(12))
                        .remove(QLatin1Char('\r'))
                        .remove(QLatin1Char('\n'));
    fields[92] = QString::number(in.ConsumeIntegralInRange(0, 32767));
    return fields;
}

QString RecordOf(QStringList fields) {
    for (const int n : {3, 4})
        fields[n].replace(QLatin1Char(','), QLatin1Char('|'));
    return fields.join(QLatin1Char(',')) + QLatin1Char(',');
}

// The field as the slot's table holds it after the parse.
void CheckSlot(int slot, const QStringList& f) {
    Check(vms::PortOrAddress[slot] == f[0], "field 0 is the port or address");
    const qsizetype colon = f[0].indexOf(QLatin1Char(':'));
    Check(vms::IpAddress[slot] == (colon < 0 ? QString() : f[0].left(colon)) &&
              vms::IpPort[slot] == (colon < 0 ? QString() : f[0].mid(colon + 1)),
          "the address and port are field 0's");
    const QString model = f[1].size() == 13 ? f[1].left(4) : f[1].size() == 14 ? f[1].left(5) : f[1];
    Check(vms::Model[slot] == model, "the model is field 1 without its series");
    Check(vms::BaudOrPhone[slot] == QString(f[3]).replace(QLatin1Char('|'), QLatin1Char(',')) &&
              vms::ParityOrModemInit[slot] == QString(f[4]).replace(QLatin1Char('|'), QLatin1Char(',')),
          "fields 3 and 4 with their commas back");
    Check(vms::StopBits[slot] == f[6] && vms::FlowControl[slot] == f[7], "the line fields");
    // "0" after the unload means none, as the control panel shows it.
    const auto afterUnload = [](const QString& field) {
        return field == QLatin1String("0") ? QString() : field;
    };
    Check(vms::OutputDir[slot] == f[71] && vms::Description[slot] == f[74] && vms::LoggerKey[slot] == f[76] &&
              vms::RunAfterUnload[slot] == afterUnload(f[77]) &&
              vms::CommandAfterUnload[slot] == afterUnload(f[78]) && vms::MdbOutput[slot] == f[79],
          "the text fields");
    for (int i = 0; i < vms::kRow; ++i)
        Check(vms::MdbTableNames[slot][i] == f[80 + i], "the table names");
    Check(vms::ConnectionTimeout[slot] == f[92].toInt(), "the time-out");
    Check(vms::RecordDamage[slot].isEmpty() && vms::LineDamage[slot].isEmpty(),
          "a sound record is no damage");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    modFoundIni::SetProgramArguments(QStringList());
    FuzzedDataProvider in(data, size);
    const QString path = modAppPath::AppPath + QStringLiteral("found.ini");

    if (in.ConsumeBool()) {
        std::vector<QStringList> loggers(in.ConsumeIntegralInRange(1, 6));
        QByteArray file;
        int number = 0;
        for (QStringList& fields : loggers) {
            fields = LoggerFields(in);
            file += (QString::number(++number) + QStringLiteral("veloMinerSettings=") + RecordOf(fields))
                        .toUtf8() +
                    "\r\n";
        }
        Check(fuzzsupport::WriteBytes(path, file), "found.ini is written");
        Check(modFoundIni::LoadLoggerList(), "found.ini is read");
        for (int slot = 1; slot <= vms::kSlots; ++slot) {
            if (slot > static_cast<int>(loggers.size())) {
                Check(vms::SettingsRecords[slot].isEmpty(), "no slot beyond the loggers is filled");
                continue;
            }
            const QStringList& fields = loggers[static_cast<size_t>(slot - 1)];
            Check(vms::SettingsRecords[slot] == RecordOf(fields), "a logger fills the slot of its line");
            CheckSlot(slot, fields);
        }
        return 0;
    }

    const QByteArray file = fuzzinput::Bytes(in.ConsumeRemainingBytesAsString());
    Check(fuzzsupport::WriteBytes(path, file), "found.ini is written");
    Check(modFoundIni::LoadLoggerList(), "found.ini is read");
    QStringList settingsLines;
    for (const QString& line : platform::DecodeLines(file))
        if (line.contains(QStringLiteral("veloMinerSettings="), Qt::CaseInsensitive)) settingsLines << line;
    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        const QString& record = vms::SettingsRecords[slot];
        if (slot > settingsLines.size()) {
            Check(record.isEmpty(), "a slot without a settings line stays free");
            continue;
        }
        // A record broken by a line break typed into a field is joined with the lines after
        // it, and refused: the slot is still the line's own.
        const qsizetype lineBreak = record.indexOf(QLatin1Char('\n'));
        Check(settingsLines[slot - 1].endsWith(lineBreak < 0 ? record : record.left(lineBreak)),
              "a slot holds the record of its own line");
        Check(lineBreak < 0 || !vms::LineDamage[slot].isEmpty(), "a record joined across lines is refused");
        Check(vms::ConnectionTimeout[slot] >= 0, "a time-out is never below zero");
    }
    return 0;
}
