#include "unload/support/modVeloMinerSettings.h"

#include <vector>

#include "library/modRecordFields.h"
#include "platform/PasswordProtection.h"
#include "platform/VbConvert.h"

namespace modVeloMinerSettings {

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
PerSlot<QString> VeloMinerLinkType;

namespace {

constexpr int kFirstSelected = 8;
constexpr int kFirstUlast = 20;
constexpr int kFirstCsv = 32;
constexpr int kFirstHtml = 44;
constexpr int kFirstHtmlRows = 56;
constexpr int kFirstTableName = 80;

// The older series' model texts as the control panel stores them end in " Series " and
// the series digit; the base model is what comes before.
QString BaseModel(const QString& model) {
    if (model.size() == 13) return model.left(4);
    if (model.size() == 14) return model.left(5);
    return model;
}

using Fields = std::vector<std::optional<QString>>;

void StoreNumber(int& target, const std::optional<QString>& field) {
    if (!field) return;
    if (const auto number = platform::ToInt16(*field)) target = *number;
}

void StoreNumberRow(NumberRow& row, const Fields& fields, int firstField) {
    for (int i = 0; i < kRow; ++i)
        StoreNumber(row[static_cast<size_t>(i)], fields[static_cast<size_t>(firstField + i)]);
}

void StoreText(QString& target, const std::optional<QString>& field) {
    if (field) target = *field;
}

}  // namespace

std::optional<QString> RecordField(const QString& record, int n) {
    if (n < 0 || n >= modRecordFields::kFields) return std::nullopt;
    return modRecordFields::CutFields(record)[static_cast<size_t>(n)];
}

qint16 CurrentConnectionTimeout() {
    const int slot = CurrentVeloMiner;
    return slot >= 0 && slot <= kSlots ? ConnectionTimeout[static_cast<size_t>(slot)] : 0;
}

void ParseVeloMinerSettings(int slot) {
    if (slot < 1 || slot > kSlots) return;
    const auto s = static_cast<size_t>(slot);
    // The control panel's cut: a stray "," in free text shifts no field into another table.
    const Fields f = modRecordFields::CutFields(SettingsRecords[s]);
    IpAddress[s].clear();
    IpPort[s].clear();

    if (const auto& field0 = f[0]) {
        PortOrAddress[s] = *field0;
        const qsizetype colon = field0->indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            IsNetworkAddress[s] = true;
            IpAddress[s] = field0->left(colon);
            IpPort[s] = field0->mid(colon + 1);
        }
    }
    if (const auto& model = f[1]) Model[s] = BaseModel(*model);
    if (const auto& phone = f[3])
        BaudOrPhone[s] = QString(*phone).replace(QLatin1Char('|'), QLatin1Char(','));
    if (const auto& init = f[4])
        ParityOrModemInit[s] = QString(*init).replace(QLatin1Char('|'), QLatin1Char(','));
    StoreText(DataBitsOrModemBaud[s], f[5]);
    StoreText(StopBits[s], f[6]);
    StoreText(FlowControl[s], f[7]);
    StoreNumberRow(ScheduleSelected[s], f, kFirstSelected);
    StoreNumberRow(UlastMode[s], f, kFirstUlast);
    StoreNumberRow(CsvOutput[s], f, kFirstCsv);
    StoreNumberRow(HtmlOutput[s], f, kFirstHtml);
    StoreNumberRow(HtmlRows[s], f, kFirstHtmlRows);
    StoreNumber(EmailAfterUnload[s], f[69]);
    StoreNumber(FtpAfterUnload[s], f[70]);
    StoreText(OutputDir[s], f[71]);
    if (const auto& password = f[73]) LoggerPassword[s] = platform::UnprotectPassword(*password);
    StoreText(Description[s], f[kDescriptionField]);
    StoreText(LoggerKey[s], f[kKeyField]);
    StoreText(RunAfterUnload[s], f[77]);
    StoreText(CommandAfterUnload[s], f[78]);
    StoreText(MdbOutput[s], f[79]);
    for (int i = 0; i < kRow; ++i)
        StoreText(MdbTableNames[s][static_cast<size_t>(i)], f[static_cast<size_t>(kFirstTableName + i)]);
    if (const auto& timeout = f[92]) {
        if (const auto seconds = platform::ToInt16(*timeout)) ConnectionTimeout[s] = *seconds;
    }

    VeloMinerLinkType[s] = QStringLiteral("RS232");
    if (!BaudOrPhone[s].isEmpty() && StopBits[s].isEmpty()) VeloMinerLinkType[s] = QStringLiteral("Dialup");
    if (PortOrAddress[s].contains(QLatin1Char(':'))) VeloMinerLinkType[s] = QStringLiteral("Ethernet");
}

void ResetAllSlots() {
    CurrentVeloMiner = 0;
    for (auto* table :
         {&SettingsRecords, &PortOrAddress, &Model, &BaudOrPhone, &ParityOrModemInit, &DataBitsOrModemBaud,
          &StopBits, &FlowControl, &OutputDir, &LoggerPassword, &Description, &LoggerKey, &RunAfterUnload,
          &CommandAfterUnload, &MdbOutput, &IpAddress, &IpPort, &VeloMinerLinkType})
        table->fill(QString());
    for (auto* rows : {&ScheduleSelected, &UlastMode, &CsvOutput, &HtmlOutput, &HtmlRows})
        rows->fill(NumberRow{});
    MdbTableNames.fill(TextRow{});
    EmailAfterUnload.fill(0);
    FtpAfterUnload.fill(0);
    ConnectionTimeout.fill(0);
    IsNetworkAddress.fill(false);
}

}  // namespace modVeloMinerSettings
