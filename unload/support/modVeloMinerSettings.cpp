/*
 * Keeps the unload utility's per-slot logger tables and fills them from each slot's
 * comma-separated settings record. Read cuts a record into fields, takes the front part of a
 * record with surplus commas when its time-out and key fit there, and names the damage otherwise.
 * ParseVeloMinerSettings copies those fields into one slot's tables and derives the link type
 * last. PlaceOfSlot reads the parsed tables back, while PlaceOfRecord and RecordField work from a
 * record alone and touch no table.
 */
#include "unload/support/modVeloMinerSettings.h"

#include <vector>

#include "library/modRecordFields.h"
#include "platform/PasswordProtection.h"
#include "platform/VbConvert.h"

namespace modVeloMinerSettings {

// Starts at 0, which is no valid slot because slots are 1-based; ResetAllSlots puts it back to 0.
int CurrentVeloMiner = 0;

PerSlot<QString> SettingsRecords;
PerSlot<QString> PortOrAddress;
PerSlot<QString> Model;
PerSlot<QString> BaudOrPhone;
PerSlot<QString> ParityOrModemInit;
PerSlot<QString> DataBitsOrModemBaud;
PerSlot<QString> StopBits;
PerSlot<QString> FlowControl;
PerSlot<NumberRow> ScheduleSelected;
PerSlot<NumberRow> UlastMode;
PerSlot<NumberRow> CsvOutput;
PerSlot<NumberRow> HtmlOutput;
PerSlot<NumberRow> HtmlRows;
PerSlot<int> EmailAfterUnload;
PerSlot<int> FtpAfterUnload;
PerSlot<QString> OutputDir;
PerSlot<QString> LoggerPassword;
PerSlot<QString> Description;
PerSlot<QString> LoggerKey;
PerSlot<QString> RunAfterUnload;
PerSlot<QString> CommandAfterUnload;
PerSlot<QString> MdbOutput;
PerSlot<TextRow> MdbTableNames;
PerSlot<qint16> ConnectionTimeout;
PerSlot<QString> IpAddress;
PerSlot<QString> IpPort;
PerSlot<bool> IsNetworkAddress;
PerSlot<links::LinkType> VeloMinerLinkType;
PerSlot<QString> RecordDamage;
PerSlot<QString> LineDamage;
QStringList FoundRecords;

void ResetAllSlots() {
    CurrentVeloMiner = 0;
    // Covers every QString table, the two damage tables included, so a new QString table must be
    // added here or it keeps its text across resets.
    for (auto* table :
         {&SettingsRecords, &PortOrAddress, &Model, &BaudOrPhone, &ParityOrModemInit, &DataBitsOrModemBaud,
          &StopBits, &FlowControl, &OutputDir, &LoggerPassword, &Description, &LoggerKey, &RunAfterUnload,
          &CommandAfterUnload, &MdbOutput, &IpAddress, &IpPort, &RecordDamage, &LineDamage})
        table->fill(QString());
    for (auto* rows : {&ScheduleSelected, &UlastMode, &CsvOutput, &HtmlOutput, &HtmlRows})
        rows->fill(NumberRow{});
    MdbTableNames.fill(TextRow{});
    EmailAfterUnload.fill(0);
    FtpAfterUnload.fill(0);
    ConnectionTimeout.fill(0);
    IsNetworkAddress.fill(false);
    VeloMinerLinkType.fill(links::LinkType::None);
    FoundRecords.clear();
}

void Reset() {
    ResetAllSlots();
}

namespace {

// Each row takes kRow consecutive fields, so each start is the one before plus 12: 8 + 12 = 20, 20
// + 12 = 32, and so on, with HtmlRows ending at field 67 and the table names taking 80 to 91.
constexpr int kFirstSelected = 8;
constexpr int kFirstUlast = 20;
constexpr int kFirstCsv = 32;
constexpr int kFirstHtml = 44;
constexpr int kFirstHtmlRows = 56;
constexpr int kFirstTableName = 80;

// The older series' model texts as the control panel stores them end in " Series " and
// the series digit; the base model is what comes before.
QString BaseModel(const QString& model) {
    // " Series " and its digit are 9 characters, so a 13-character text keeps its first 4 and a
    // 14-character text its first 5; any other length comes back unchanged.
    if (model.size() == 13) return model.left(4);
    if (model.size() == 14) return model.left(5);
    return model;
}

using Fields = std::vector<std::optional<QString>>;

// A missing field or text that ToInt16 cannot convert leaves the target as it was.
void StoreNumber(int& target, const std::optional<QString>& field) {
    if (!field) return;
    if (const auto number = platform::ToInt16(*field)) target = *number;
}

// For example firstField 20 fills row[0] to row[11] from fields 20 to 31.
void StoreNumberRow(NumberRow& row, const Fields& fields, int firstField) {
    for (int i = 0; i < kRow; ++i)
        StoreNumber(row[i], fields[static_cast<size_t>(firstField + i)]);
}

void StoreText(QString& target, const std::optional<QString>& field) {
    if (field) target = *field;
}

// The program or command after the unload: a stored "0" is none, as the control panel has it.
void StoreAfterUnload(QString& target, const std::optional<QString>& field) {
    // Only the exact text "0" becomes empty; any other text, an empty one included, is stored as
    // it stands.
    if (field) target = *field == QLatin1String("0") ? QString() : *field;
}

bool IsWholeNumber(const std::optional<QString>& field) {
    return field && platform::ToInt16(*field).has_value();
}

bool IsKey(const std::optional<QString>& field) {
    // Needs "::" followed by at least one character, and every character after it must be a digit:
    // "::" alone and "::12a" are both rejected.
    if (!field || !field->startsWith(QLatin1String("::")) || field->size() < 3) return false;
    for (qsizetype i = 2; i < field->size(); ++i)
        if (!field->at(i).isDigit()) return false;
    return true;
}

struct ReadRecord {
    Fields fields;
    QString damage;  // "" when the record could be read
};

ReadRecord Read(const QString& record) {
    const auto commas = record.count(QLatin1Char(','));
    Fields fields = modRecordFields::CutFields(record);
    if (commas > modRecordFields::kFields) {
        // Surplus fields at the end: the record stands in place up to its last field. It
        // is taken so when its key and time-out stand in place, or when the time-out is
        // not found behind a stray "," of free text either.
        qsizetype end = -1;
        // Starting from -1, each pass finds the next ",", so after kFields passes end is the
        // position of the comma that closes the last field.
        for (int k = 0; k < modRecordFields::kFields; ++k)
            end = record.indexOf(QLatin1Char(','), end + 1);
        // With 95 commas, for example, this part holds only the first 93 fields and drops the last
        // two.
        Fields front = modRecordFields::CutFields(record.left(end + 1));
        const bool inPlace = IsWholeNumber(front[92]);
        // The front reading wins only when its time-out is a number and either its key has the
        // "::" form or the full cut has no numeric time-out.
        if (inPlace && (IsKey(front[kKeyField]) || !IsWholeNumber(fields[92]))) return {front, QString()};
    }
    // Otherwise the full cut stands, with no damage, if the record is empty, its time-out is a
    // number or its comma count is exact.
    if (record.isEmpty() || IsWholeNumber(fields[92]) || commas == modRecordFields::kFields)
        return {fields, QString()};
    return {fields, commas < modRecordFields::kFields
                        ? QStringLiteral("its record ends before its last field")
                        : QStringLiteral("its fields cannot be told apart")};
}

}  // namespace

std::optional<QString> RecordField(const QString& record, int n) {
    // An out-of-range n returns nullopt before the fields are indexed.
    if (n < 0 || n >= modRecordFields::kFields) return std::nullopt;
    return Read(record).fields[static_cast<size_t>(n)];
}

qint16 CurrentConnectionTimeout() {
    // Reads whichever slot CurrentVeloMiner names; after ResetAllSlots that is element 0, which
    // holds 0.
    return ConnectionTimeout[CurrentVeloMiner];
}

void ParseVeloMinerSettings(int slot) {
    if (!IsSlot(slot)) return;
    // The control panel's cut: a stray "," in free text shifts no field into another table.
    const ReadRecord read = Read(SettingsRecords[slot]);
    const Fields& f = read.fields;
    RecordDamage[slot] = read.damage;
    // The address parts are cleared first, so a field 0 without ":" leaves them empty instead of
    // keeping an earlier parse's values.
    IpAddress[slot].clear();
    IpPort[slot].clear();

    if (const auto& field0 = f[0]) {
        PortOrAddress[slot] = *field0;
        // Splits at the first ":" only: "host:80:1" gives the address "host" and the port "80:1".
        const qsizetype colon = field0->indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            IsNetworkAddress[slot] = true;
            IpAddress[slot] = field0->left(colon);
            IpPort[slot] = field0->mid(colon + 1);
        }
    }
    if (const auto& model = f[1]) Model[slot] = BaseModel(*model);
    if (const auto& phone = f[3])
        BaudOrPhone[slot] = QString(*phone).replace(QLatin1Char('|'), QLatin1Char(','));
    if (const auto& init = f[4])
        ParityOrModemInit[slot] = QString(*init).replace(QLatin1Char('|'), QLatin1Char(','));
    StoreText(DataBitsOrModemBaud[slot], f[5]);
    StoreText(StopBits[slot], f[6]);
    StoreText(FlowControl[slot], f[7]);
    StoreNumberRow(ScheduleSelected[slot], f, kFirstSelected);
    StoreNumberRow(UlastMode[slot], f, kFirstUlast);
    StoreNumberRow(CsvOutput[slot], f, kFirstCsv);
    StoreNumberRow(HtmlOutput[slot], f, kFirstHtml);
    StoreNumberRow(HtmlRows[slot], f, kFirstHtmlRows);
    StoreNumber(EmailAfterUnload[slot], f[69]);
    StoreNumber(FtpAfterUnload[slot], f[70]);
    StoreText(OutputDir[slot], f[71]);
    // The stored text goes through UnprotectPassword, so the table holds the password itself.
    if (const auto& password = f[73]) LoggerPassword[slot] = platform::UnprotectPassword(*password);
    StoreText(Description[slot], f[kDescriptionField]);
    StoreText(LoggerKey[slot], f[kKeyField]);
    StoreAfterUnload(RunAfterUnload[slot], f[77]);
    StoreAfterUnload(CommandAfterUnload[slot], f[78]);
    StoreText(MdbOutput[slot], f[79]);
    for (int i = 0; i < kRow; ++i)
        StoreText(MdbTableNames[slot][i], f[static_cast<size_t>(kFirstTableName + i)]);
    // A time-out below zero is no time-out, as one that is not a number.
    if (const auto& timeout = f[92]) {
        const auto seconds = platform::ToInt16(*timeout);
        // A time-out of 0 is stored; -5 or text that is not a number keeps the earlier value.
        if (seconds && *seconds >= 0) ConnectionTimeout[slot] = *seconds;
    }

    // Derived from the tables, so entries whose fields were missing feed in the values they
    // already held.
    VeloMinerLinkType[slot] = links::DeriveLinkType(PortOrAddress[slot], BaudOrPhone[slot], StopBits[slot]);
}

LoggerPlace PlaceOfSlot(int slot) {
    // An invalid slot gives a default place: empty texts and LinkType None.
    if (!IsSlot(slot)) return {};
    return {OutputDir[slot], Description[slot], VeloMinerLinkType[slot], PortOrAddress[slot], IpAddress[slot],
            IpPort[slot],    Model[slot],       LoggerKey[slot]};
}

LoggerPlace PlaceOfRecord(const QString& record) {
    const Fields f = Read(record).fields;
    // A field that cannot be cut out becomes an empty text here instead of leaving anything
    // unchanged.
    auto field = [&f](int n) { return f[static_cast<size_t>(n)].value_or(QString()); };
    const QString address = field(0);
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    return {field(71),
            field(kDescriptionField),
            links::DeriveLinkType(address, field(3), field(6)),
            address,
            colon >= 0 ? address.left(colon) : QString(),
            colon >= 0 ? address.mid(colon + 1) : QString(),
            BaseModel(field(1)),
            field(kKeyField)};
}

}  // namespace modVeloMinerSettings
