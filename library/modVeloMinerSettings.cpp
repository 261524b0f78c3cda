#include "library/modVeloMinerSettings.h"

#include <QSet>
#include <optional>
#include <vector>

#include "library/Series.h"
#include "library/modFoundIni.h"
#include "library/modOptions.h"
#include "library/modRecordFields.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/PasswordProtection.h"
#include "platform/VbConvert.h"

namespace modVeloMinerSettings {

int CurrentVeloMiner = 0;

PerSlot<QString> SettingsRecords;
PerSlot<QString> PortOrAddress;
PerSlot<QString> Model;
PerSlot<QString> SerialNumber;
PerSlot<QString> BaudOrPhone;
PerSlot<QString> ParityOrModemInit;
PerSlot<QString> DataBitsOrModemBaud;
PerSlot<QString> StopBits;
PerSlot<QString> FlowControl;
PerSlot<Row> ScheduleSelected;
PerSlot<Row> UlastMode;
PerSlot<Row> CsvOutput;
PerSlot<Row> HtmlOutput;
PerSlot<Row> HtmlRows;
PerSlot<qint16> SaveToDisk{};
PerSlot<qint16> EmailAfterUnload{};
PerSlot<qint16> FtpAfterUnload{};
PerSlot<QString> OutputDir;
PerSlot<qint16> AddedByHand{};
PerSlot<QString> LoggerPassword;
PerSlot<QString> Description;
PerSlot<QString> FirmwareVersion;
PerSlot<QString> LoggerKey;
PerSlot<QString> RunAfterUnload;
PerSlot<QString> CommandAfterUnload;
PerSlot<QString> MdbOutput;
PerSlot<Row> MdbTableNames;
PerSlot<QString> ConnectionTimeout;
PerSlot<QString> IpAddress;
PerSlot<QString> IpPort;
PerSlot<links::LinkType> VeloMinerLinkType;
PerSlot<int> LastTab;

namespace {
// The records whose repair was told: each is told once.
QSet<QString> RepairsTold;
}  // namespace

void Reset() {
    CurrentVeloMiner = 0;
    SettingsRecords.fill(QString());
    for (int slot = 0; slot <= kSlots; ++slot)
        ClearVeloMinerSlot(slot);
    RepairsTold.clear();
}

namespace {

constexpr int kPasswordField = 73;
constexpr int kKeyField = 76;

// The schedule rows start as "0" in every element, the table names empty.
bool StartValuesSet = [] {
    for (int slot = 0; slot <= kSlots; ++slot)
        ClearVeloMinerSlot(slot);
    return true;
}();

// The table behind one record field: a text, or a 16-bit number from a check box.
struct FieldRef {
    QString* text = nullptr;
    qint16* number = nullptr;
};

FieldRef FieldOf(int slot, int field) {
    auto row = [&](PerSlot<Row>& table, int first) { return FieldRef{&table[slot][field - first], nullptr}; };
    if (field >= 8 && field <= 19) return row(ScheduleSelected, 8);
    if (field >= 20 && field <= 31) return row(UlastMode, 20);
    if (field >= 32 && field <= 43) return row(CsvOutput, 32);
    if (field >= 44 && field <= 55) return row(HtmlOutput, 44);
    if (field >= 56 && field <= 67) return row(HtmlRows, 56);
    if (field >= 80 && field <= 91) return row(MdbTableNames, 80);
    switch (field) {
        case 0:
            return {&PortOrAddress[slot]};
        case 1:
            return {&Model[slot]};
        case 2:
            return {&SerialNumber[slot]};
        case 3:
            return {&BaudOrPhone[slot]};
        case 4:
            return {&ParityOrModemInit[slot]};
        case 5:
            return {&DataBitsOrModemBaud[slot]};
        case 6:
            return {&StopBits[slot]};
        case 7:
            return {&FlowControl[slot]};
        case 68:
            return {nullptr, &SaveToDisk[slot]};
        case 69:
            return {nullptr, &EmailAfterUnload[slot]};
        case 70:
            return {nullptr, &FtpAfterUnload[slot]};
        case 71:
            return {&OutputDir[slot]};
        case 72:
            return {nullptr, &AddedByHand[slot]};
        case 73:
            return {&LoggerPassword[slot]};
        case 74:
            return {&Description[slot]};
        case 75:
            return {&FirmwareVersion[slot]};
        case 76:
            return {&LoggerKey[slot]};
        case 77:
            return {&RunAfterUnload[slot]};
        case 78:
            return {&CommandAfterUnload[slot]};
        case 79:
            return {&MdbOutput[slot]};
        case 92:
            return {&ConnectionTimeout[slot]};
        default:
            return {};
    }
}

bool IsLinkTextField(int field) {
    return field == 3 || field == 4;
}

using modRecordFields::CutFields;
static_assert(modRecordFields::kFields == kFields);

// Text from a user or a logger cannot carry the record's separator or a line break.
QString RecordText(const QString& text, int field) {
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    if (IsLinkTextField(field))
        out.replace(QLatin1Char(','), QLatin1Char('|'));
    else
        out.remove(QLatin1Char(','));
    return out;
}

// The stored form of the slot's password. An unchanged password keeps the form already
// in the record, so saving an unchanged logger leaves found.ini as it was; so does one
// that cannot be protected anew (*saved is then false).
QString StoredPassword(int slot, bool* saved) {
    const auto old = CutFields(SettingsRecords[slot])[kPasswordField];
    return platform::ProtectPasswordReplacing(LoggerPassword[slot], old.value_or(QString()), saved);
}

// Once per record text: found.ini is read again after every change, and the record keeps
// its stray "," until the logger's settings are saved.
void TellRecordRepaired(int slot, const std::optional<QString>& key) {
    if (RepairsTold.contains(SettingsRecords[slot])) return;
    RepairsTold.insert(SettingsRecords[slot]);
    const QString logger = QStringLiteral("The settings of logger ") + QString::number(slot) +
                           (key ? QStringLiteral(" (key ") + *key + QLatin1Char(')') : QString());
    const QString keyText = key ? QStringLiteral("its key was kept, but ")
                                : QStringLiteral(
                                      "its key could not be found (its desktop icons and e-mail "
                                      "list no longer find it), and ");
    namespace dlg = platform::Dialogs;
    dlg::MsgBox(logger +
                    QStringLiteral(" in found.ini held a \",\" too many, left by an older version, and were "
                                   "repaired: ") +
                    keyText +
                    QStringLiteral("its save folder, password, description, program and command after the "
                                   "unload, database choice and table names could not be told apart and are "
                                   "now empty. Please enter them again in its settings window.     "),
                dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

template <std::size_t N>
void TakeRow(Row& row, const std::array<int, N>& values) {
    int i = 0;
    for (int value : values)
        row[i++] = QString::number(value);
}

template <std::size_t N>
void TakeTexts(Row& row, const std::array<QString, N>& texts) {
    int i = 0;
    for (const QString& text : texts)
        row[i++] = text;
}

void TakeWindowValues(int slot, const VeloMinerFormValues& v) {
    if (series::IsJobSeries(Model[slot])) {
        TakeRow(ScheduleSelected[slot], v.vx422Selected);
        TakeRow(UlastMode[slot], v.vx422Ulast);
        TakeRow(CsvOutput[slot], v.vx422Csv);
        TakeRow(HtmlOutput[slot], v.vx422Html);
        TakeTexts(HtmlRows[slot], v.vx422Records);
    } else {
        TakeRow(ScheduleSelected[slot], v.vx722Selected);
        TakeRow(UlastMode[slot], v.vx722Ulast);
        TakeRow(CsvOutput[slot], v.vx722Csv);
        TakeRow(HtmlOutput[slot], v.vx722Html);
        TakeTexts(HtmlRows[slot], v.vx722Records);
    }
    Description[slot] = v.description;
    SaveToDisk[slot] = static_cast<qint16>(v.saveToDisk);
    EmailAfterUnload[slot] = static_cast<qint16>(v.sendViaEmail);
    FtpAfterUnload[slot] = static_cast<qint16>(v.sendViaFtp);
}

void Save(int slot, const VeloMinerFormValues* values) {
    if (!IsSlot(slot)) return;
    if (values) TakeWindowValues(slot, *values);
    bool passwordSaved = true;
    SettingsRecords[slot] = BuildVeloMinerRecord(slot, &passwordSaved);
    if (!modFoundIni::DeletingVeloMiner) modFoundIni::WriteFoundIni();
    if (!passwordSaved) modOptions::ReportPasswordNotSaved();
    if (modFoundIni::AddingVeloMiner) {
        frmOptions& options = frmOptions::instance();
        options.setVeloMinerListIndex(options.cbxUnload_VeloMiners->count() - 1);
        modFoundIni::AddingVeloMiner = false;
    }
}

}  // namespace

void ParseVeloMinerSettings(int slot) {
    if (!IsSlot(slot)) return;
    const auto fields = CutFields(SettingsRecords[slot]);

    if (const auto& port = fields[0]; port && port->contains(QLatin1Char(':'))) {
        const qsizetype colon = port->indexOf(QLatin1Char(':'));
        IpAddress[slot] = port->left(colon);
        IpPort[slot] = port->mid(colon + 1);
    }
    for (int k = 0; k < kFields; ++k) {
        const auto& field = fields[static_cast<std::size_t>(k)];
        if (!field) continue;
        const FieldRef ref = FieldOf(slot, k);
        if (ref.number) {
            if (const auto number = platform::ToInt16(*field)) *ref.number = *number;
        } else if (IsLinkTextField(k)) {
            *ref.text = QString(*field).replace(QLatin1Char('|'), QLatin1Char(','));
        } else if (k == kPasswordField) {
            *ref.text = platform::UnprotectPassword(*field);
        } else {
            *ref.text = *field;
        }
    }
    VeloMinerLinkType[slot] = DeriveLinkType(PortOrAddress[slot], BaudOrPhone[slot], StopBits[slot]);
    if (modRecordFields::HasStrayComma(SettingsRecords[slot])) TellRecordRepaired(slot, fields[kKeyField]);
}

QString BuildVeloMinerRecord(int slot, bool* passwordSaved) {
    if (passwordSaved) *passwordSaved = true;
    if (!IsSlot(slot)) return QString();
    QString record;
    for (int k = 0; k < kFields; ++k) {
        const FieldRef ref = FieldOf(slot, k);
        if (k == kPasswordField)
            record += StoredPassword(slot, passwordSaved);
        else if (ref.number)
            record += QString::number(*ref.number);
        else
            record += RecordText(*ref.text, k);
        record += QLatin1Char(',');
    }
    return record;
}

void SaveVeloMinerSettings(int slot) {
    if (!IsSlot(slot)) return;
    if (frmVeloMiners* form = VeloMinerForms[slot]) {
        const VeloMinerFormValues values = form->formValues();
        Save(slot, &values);
    } else {
        Save(slot, nullptr);
    }
}

void SaveVeloMinerSettings(int slot, const VeloMinerFormValues& values) {
    Save(slot, &values);
}

void ClearVeloMinerSlot(int slot) {
    if (slot < 0 || slot > kSlots) return;
    for (int k = 0; k < kFields; ++k) {
        const FieldRef ref = FieldOf(slot, k);
        if (ref.number) *ref.number = 0;
        if (ref.text) ref.text->clear();
    }
    for (PerSlot<Row>* table : {&ScheduleSelected, &UlastMode, &CsvOutput, &HtmlOutput, &HtmlRows})
        (*table)[slot].fill(QStringLiteral("0"));
    IpAddress[slot].clear();
    IpPort[slot].clear();
    VeloMinerLinkType[slot] = links::LinkType::None;
    LastTab[slot] = 1;
}

}  // namespace modVeloMinerSettings
