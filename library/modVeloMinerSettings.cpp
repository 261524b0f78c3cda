/*
 * Keeps each logger slot's settings in per-slot tables and converts them to and from the slot's
 * comma-separated record in found.ini. ParseVeloMinerSettings spreads a record's fields into the
 * tables, and BuildVeloMinerRecord joins the tables back into a record. Both go through FieldOf,
 * the one map from a field number to its table, as do the clearing and snapshot helpers. A save
 * first refuses user text that holds a separator, then takes the window's values, rebuilds the
 * record and writes found.ini, putting everything back if the write fails. Further checks build
 * user messages for descriptions and output choices.
 */
#include "library/modVeloMinerSettings.h"

#include <QApplication>
#include <QSet>
#include <QStringList>
#include <algorithm>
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

// The slot being worked on; TakeCurrentVeloMiner changes it only while HeldVeloMiner is 0.
int CurrentVeloMiner = 0;
int HeldVeloMiner = 0;

// Each slot's record as read from or written to found.ini: kFields fields, each followed by ",".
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
// Check box values, stored as numbers in fields 68, 69, 70 and 72; all other fields are text.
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
// Cut from a "host:port" port field when a record is parsed; neither is a record field of its own.
PerSlot<QString> IpAddress;
PerSlot<QString> IpPort;
// Derived from the port, baud or phone, and stop bits each time a record is parsed; not a record
// field.
PerSlot<links::LinkType> VeloMinerLinkType;
// The slot's last window tab; set to 1 when the slot is cleared.
PerSlot<int> LastTab;

namespace {
// The records whose repair was told: each is told once.
QSet<QString> RepairsTold;
}  // namespace

void Reset() {
    // Clears every slot from 0 to kSlots and forgets which repairs were told, so a damaged record
    // is reported again after a reset.
    CurrentVeloMiner = 0;
    HeldVeloMiner = 0;
    SettingsRecords.fill(QString());
    for (int slot = 0; slot <= kSlots; ++slot)
        ClearVeloMinerSlot(slot);
    RepairsTold.clear();
}

bool TakeCurrentVeloMiner(int slot) {
    // Refused with a beep while a logger is held, so the current slot cannot change under it.
    if (HeldVeloMiner != 0) {
        QApplication::beep();
        return false;
    }
    CurrentVeloMiner = slot;
    return true;
}

namespace {

constexpr int kPasswordField = 73;
constexpr int kKeyField = 76;

// The schedule rows start as "0" in every element, the table names empty.
bool StartValuesSet = [] {
    // Runs as this file's statics are set up; the tables above are defined earlier in the same
    // file and so are constructed first.
    for (int slot = 0; slot <= kSlots; ++slot)
        ClearVeloMinerSlot(slot);
    return true;
}();

// The table behind one record field: a text, or a 16-bit number from a check box.
struct FieldRef {
    QString* text = nullptr;
    qint16* number = nullptr;
};

// Every field from 0 to 92 maps to one table, so callers dereference the text pointer of any field
// that has no number; the empty ref is only for other numbers. Each 12-field block is a schedule
// row: field 23 is UlastMode[slot][23 - 20], the fourth schedule.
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

// Fields 3 and 4 may hold a phone number or modem string, whose commas are stored as "|".
bool IsLinkTextField(int field) {
    return field == 3 || field == 4;
}

using modRecordFields::CutFields;
static_assert(modRecordFields::kFields == kFields);

// Text from the logger (model, serial number, firmware) loses the record's separator and
// line breaks; a save refuses a user's text that holds them before it gets here.
QString RecordText(const QString& text, int field) {
    // A phone "9,,123" in field 3 is stored as "9||123"; in any other field the commas are
    // dropped.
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
    // The record's present field 73, or empty when the record has no such field.
    const auto old = CutFields(SettingsRecords[slot])[kPasswordField];
    return platform::ProtectPasswordReplacing(LoggerPassword[slot], old.value_or(QString()), saved);
}

// Once per record text: found.ini is read again after every change, and the record keeps
// its stray "," until the logger's settings are saved.
void TellRecordRepaired(int slot, const std::optional<QString>& key) {
    // Keyed by the record's text, not by the slot: a slot whose record changes is told again, and
    // Reset forgets every entry.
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

// The fields a user's text fills: the link settings typed in the manual setup, the Records boxes,
// the save folder, the description, the program and command after the unload, the table
// names and the connection time-out.
bool IsUserTextField(int field) {
    // UnstorableFields checks only the fields listed here for separators.
    return field == 0 || (field >= 3 && field <= 7) || (field >= 56 && field <= 67) || field == 71 ||
           field == 74 || field == 77 || field == 78 || (field >= 80 && field <= 91) || field == 92;
}

// A "," of the phone number or modem string is kept as "|"; a line break fits no field.
bool HoldsSeparator(int field, const QString& text) {
    // A comma in field 3 or 4 passes, as RecordText keeps it as "|"; a CR or LF fails in every
    // field.
    return (!IsLinkTextField(field) && text.contains(QLatin1Char(','))) || text.contains(QLatin1Char('\r')) ||
           text.contains(QLatin1Char('\n'));
}

// The field's name in a message; a schedule's field by the schedule's letter.
QString FieldName(int slot, int field) {
    // Field 59 is schedule index 3: the model's fourth schedule letter, or "D" from the fallback
    // row when the model has fewer letters; indices 0 to 11 all fit the 12 fallback letters.
    auto schedule = [&](int first) {
        const QString letters = series::ScheduleLetters(Model[slot]);
        const int i = field - first;
        return QString(i < letters.size() ? letters.at(i) : QStringLiteral("ABCDEFGHIJKX").at(i));
    };
    if (field >= 56 && field <= 67) return QStringLiteral("Records of schedule ") + schedule(56);
    if (field >= 80 && field <= 91) return QStringLiteral("database table name of schedule ") + schedule(80);
    switch (field) {
        case 0:
            return QStringLiteral("port or address");
        case 3:
            return QStringLiteral("baud rate or phone number");
        case 4:
            return QStringLiteral("parity or modem string");
        case 5:
            return QStringLiteral("data bits or modem speed");
        case 6:
            return QStringLiteral("stop bits");
        case 7:
            return QStringLiteral("flow control");
        case 71:
            return QStringLiteral("save folder");
        case 74:
            return QStringLiteral("description");
        case 77:
            return QStringLiteral("program run after the unload");
        case 78:
            return QStringLiteral("command sent after the unload");
        default:
            // Reached only for field 92, the one user-text field without a case above.
            return QStringLiteral("connection time-out");
    }
}

// The text a field would take from the window's values, else from the slot's tables.
QString StoredText(int slot, int field, const VeloMinerFormValues* values) {
    // With a window, its description and Records texts are what would be saved, so those are
    // checked instead of the tables.
    if (values && field == 74) return values->description;
    if (values && field >= 56 && field <= 67) {
        const auto i = static_cast<std::size_t>(field - 56);
        // Job-series models take the vx422 texts; other models take the vx722 texts while the
        // index lies inside them, and otherwise the tables.
        if (series::IsJobSeries(Model[slot])) return values->vx422Records[i];
        if (i < values->vx722Records.size()) return values->vx722Records[i];
    }
    const FieldRef ref = FieldOf(slot, field);
    return ref.text ? *ref.text : QString();
}

template <std::size_t N>
void TakeRow(Row& row, const std::array<int, N>& values) {
    // Fills the row from its start; entries past N keep their values.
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
    // The model's series chooses which of the window's two sets of schedule values is taken.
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

// What a save takes from the window into the slot's tables, and the record it builds: put
// back as they were when found.ini could not be written.
struct SavedState {
    // Holds exactly the members that TakeWindowValues and the record build change, so putBack
    // undoes a whole failed save.
    QString record;
    Row selected, ulast, csv, html, rows;
    QString description;
    qint16 saveToDisk = 0, email = 0, ftp = 0;

    explicit SavedState(int slot)
        : record(SettingsRecords[slot]),
          selected(ScheduleSelected[slot]),
          ulast(UlastMode[slot]),
          csv(CsvOutput[slot]),
          html(HtmlOutput[slot]),
          rows(HtmlRows[slot]),
          description(Description[slot]),
          saveToDisk(SaveToDisk[slot]),
          email(EmailAfterUnload[slot]),
          ftp(FtpAfterUnload[slot]) {}

    void putBack(int slot) const {
        SettingsRecords[slot] = record;
        ScheduleSelected[slot] = selected;
        UlastMode[slot] = ulast;
        CsvOutput[slot] = csv;
        HtmlOutput[slot] = html;
        HtmlRows[slot] = rows;
        Description[slot] = description;
        SaveToDisk[slot] = saveToDisk;
        EmailAfterUnload[slot] = email;
        FtpAfterUnload[slot] = ftp;
    }
};

// Returns empty on success. After a refusal it returns the message it showed; after a failed
// write, a short note.
QString Save(int slot, const VeloMinerFormValues* values) {
    if (!IsSlot(slot)) return QString();
    // Checked before anything changes, so a refused save leaves the tables and the record
    // untouched.
    if (const QString fields = UnstorableFields(slot, values); !fields.isEmpty()) {
        const QString text = QStringLiteral("The settings of the veloMiner ") + Model[slot] +
                             QStringLiteral(" were not saved: a \",\" or a line break cannot be stored in ") +
                             fields + QStringLiteral(". Please change it and save again.     ");
        namespace dlg = platform::Dialogs;
        dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
        return text;
    }
    // The snapshot is taken before the window's values go into the tables.
    const SavedState before(slot);
    if (values) TakeWindowValues(slot, *values);
    bool passwordSaved = true;
    SettingsRecords[slot] = BuildVeloMinerRecord(slot, &passwordSaved);
    // While a logger is being deleted, the write is skipped and the save counts as written.
    const bool written = modFoundIni::DeletingVeloMiner || modFoundIni::WriteFoundIni();
    // What could not be stored is kept for no later write of any logger to take: the slot's
    // record and the tables the window filled stay as they were; the window keeps the change.
    if (!written) before.putBack(slot);
    // Told whether or not found.ini was written.
    if (!passwordSaved) modOptions::ReportPasswordNotSaved();
    // A newly added logger is selected as the last list entry and the adding flag is cleared, even
    // after a failed write.
    if (modFoundIni::AddingVeloMiner) {
        frmOptions& options = frmOptions::instance();
        options.setVeloMinerListIndex(options.cbxUnload_VeloMiners->count() - 1);
        modFoundIni::AddingVeloMiner = false;
    }
    // The box that names the file has been shown.
    return written ? QString() : QStringLiteral("found.ini could not be written");
}

}  // namespace

void ParseVeloMinerSettings(int slot) {
    if (!IsSlot(slot)) return;
    // An entry is empty when the record has no such field; such fields keep the table's current
    // value rather than being cleared.
    const auto fields = CutFields(SettingsRecords[slot]);

    // "host:2101" gives address "host" and port "2101", split at the first colon; without a colon
    // both keep their values.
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
            // A number field that does not convert keeps its old value.
            if (const auto number = platform::ToInt16(*field)) *ref.number = *number;
        } else if (IsLinkTextField(k)) {
            *ref.text = QString(*field).replace(QLatin1Char('|'), QLatin1Char(','));
        } else if (k == kPasswordField) {
            *ref.text = platform::UnprotectPassword(*field);
        } else {
            *ref.text = *field;
        }
    }
    // Derived after every field is in place, from the port, baud or phone, and stop bits just
    // read.
    VeloMinerLinkType[slot] = DeriveLinkType(PortOrAddress[slot], BaudOrPhone[slot], StopBits[slot]);
    // A record with a stray comma is told about once per record text; its fields were taken as
    // cut.
    if (modRecordFields::HasStrayComma(SettingsRecords[slot])) TellRecordRepaired(slot, fields[kKeyField]);
}

QString BuildVeloMinerRecord(int slot, bool* passwordSaved) {
    // Set true first, so it is true even for a slot that is not valid.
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
        // Every field, the last one included, is followed by ",": 93 fields give 93 commas, and
        // splitting gives 94 parts with an empty last one.
        record += QLatin1Char(',');
    }
    return record;
}

bool StoreRecordPassword(int slot) {
    // With no record yet there is nothing to protect, and this counts as saved.
    if (!IsSlot(slot) || SettingsRecords[slot].isEmpty()) return true;
    bool saved = true;
    QStringList fields = SettingsRecords[slot].split(QLatin1Char(','));
    // 93 fields each followed by ",": the text after the last one is empty.
    if (fields.size() != kFields + 1 || !fields.last().isEmpty()) {
        // A record of any other shape is rebuilt whole from the tables.
        SettingsRecords[slot] = BuildVeloMinerRecord(slot, &saved);
        return saved;
    }
    // Only field 73 changes; every other field's text stays exactly as it is in the record.
    fields[kPasswordField] = StoredPassword(slot, &saved);
    SettingsRecords[slot] = fields.join(QLatin1Char(','));
    return saved;
}

QString SaveVeloMinerSettings(int slot) {
    if (!IsSlot(slot)) return QString();
    // An open window's values are what gets saved; without a window, the tables as they stand.
    if (frmVeloMiners* form = VeloMinerForms[slot]) {
        const VeloMinerFormValues values = form->formValues();
        return Save(slot, &values);
    }
    return Save(slot, nullptr);
}

QString SaveVeloMinerSettings(int slot, const VeloMinerFormValues& values) {
    return Save(slot, &values);
}

bool FitsField(int field, const QString& text) {
    return !HoldsSeparator(field, text);
}

QString UnstorableFields(int slot, const VeloMinerFormValues* values) {
    if (!IsSlot(slot)) return QString();
    QStringList named;
    // Each offending field is named with its text, such as: the stop bits "1,5". The names are
    // joined with ", ", and an empty result means every field fits.
    for (int field = 0; field < kFields; ++field) {
        if (!IsUserTextField(field)) continue;
        const QString text = StoredText(slot, field, values);
        if (HoldsSeparator(field, text))
            named << QStringLiteral("the ") + FieldName(slot, field) + QStringLiteral(" \"") + text +
                         QLatin1Char('"');
    }
    return named.join(QStringLiteral(", "));
}

QString DescriptionRefusal(const QString& description) {
    // Each character outside the set is listed once, in the order it first appears.
    QString others;
    for (const QChar c : description)
        if (!kDescriptionCharset.contains(c) && !others.contains(c)) others += c;
    const QString head = QStringLiteral("The description \"") + description + QStringLiteral("\" ");
    const QString tail = QStringLiteral(" Please change it; nothing was saved.     ");
    // Characters outside the set are reported before length, so a description that fails both gets
    // only the first message; an empty return means it is accepted.
    if (!others.isEmpty())
        return head + QStringLiteral("holds characters a description cannot hold: \"") + others +
               QStringLiteral("\". A description holds only ") + kDescriptionCharsetWords +
               QStringLiteral(".") + tail;
    if (description.size() > kDescriptionLength)
        return head + QStringLiteral("is longer than a description can be: it holds at most ") +
               QString::number(kDescriptionLength) + QStringLiteral(" characters.") + tail;
    return QString();
}

namespace {

// "schedule B" or "schedules B, C and X".
QString ScheduleNames(const QString& letters) {
    // Needs at least one letter, and every caller passes a non-empty text: "BCX" gives "schedules
    // B, C and X".
    QStringList names;
    for (const QChar letter : letters)
        names << QString(letter);
    const QString last = names.takeLast();
    if (names.isEmpty()) return QStringLiteral("schedule ") + last;
    return QStringLiteral("schedules ") + names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

QString OutputChoicesRefusal(int slot) {
    if (!IsSlot(slot)) return QString();
    // Only as many schedules as the model has letters are checked.
    const QString letters = series::ScheduleLetters(Model[slot]);
    const bool jobSeries = series::IsJobSeries(Model[slot]);
    // A box's stored value: 0 clear, 1 ticked, 2 greyed (which counts as set).
    const auto set = [](const QString& value) {
        return value == QLatin1String("1") || value == QLatin1String("2");
    };
    const auto digitsOnly = [](const QString& text) {
        return std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    QString htmlWithoutCsv;
    QString htmlWithoutUlast;
    QString withoutCsv;
    QStringList records;  // each text a Records box cannot hold, with its schedules' letters
    QStringList recordLetters;
    for (int i = 0; i < letters.size(); ++i) {
        const QChar letter = letters.at(i);
        const bool csv = set(CsvOutput[slot][i]);
        if (set(HtmlOutput[slot][i]) && !csv) htmlWithoutCsv += letter;
        if (set(HtmlOutput[slot][i]) && !set(UlastMode[slot][i])) htmlWithoutUlast += letter;
        if (!csv) withoutCsv += letter;
        const QString& rows = HtmlRows[slot][i];
        // An empty Records text counts as digits only and passes; job-series models also limit the
        // length to kJobRecordsLength.
        if (digitsOnly(rows) && !(jobSeries && rows.size() > kJobRecordsLength)) continue;
        // Schedules with the same refused text share one sentence: "1a" in A and C gives "The
        // Records of schedules A and C".
        const qsizetype known = records.indexOf(rows);
        if (known < 0) {
            records << rows;
            recordLetters << QString(letter);
        } else {
            recordLetters[known] += letter;
        }
    }
    QStringList refused;
    if (!htmlWithoutCsv.isEmpty())
        refused << QStringLiteral("The logger window ticks CSV with HTML: ") + ScheduleNames(htmlWithoutCsv) +
                       QStringLiteral(" would have HTML without CSV.");
    if (!htmlWithoutUlast.isEmpty())
        refused << QStringLiteral("The logger window ticks ULAST with HTML: ") +
                       ScheduleNames(htmlWithoutUlast) + QStringLiteral(" would have HTML without ULAST.");
    // The database checks apply only when its choice is stored as "1" or "2".
    if (set(MdbOutput[slot])) {
        if (!withoutCsv.isEmpty())
            refused << QStringLiteral(
                           "The database is filled from CSV files, and the logger window ticks CSV "
                           "on every schedule with it: ") +
                           ScheduleNames(withoutCsv) + QStringLiteral(" would have no CSV.");
        if (Description[slot].isEmpty())
            refused << QStringLiteral(
                "The database is named after the description: the logger window offers "
                "it only with a description.");
    }
    for (qsizetype k = 0; k < records.size(); ++k)
        refused << QStringLiteral("The Records of ") + ScheduleNames(recordLetters[k]) +
                       QStringLiteral(", \"") + records[k] +
                       QStringLiteral("\", cannot be typed into a Records box: it holds only digits") +
                       (jobSeries ? QStringLiteral(", at most %1 of them.").arg(kJobRecordsLength)
                                  : QStringLiteral("."));
    // The sentences are joined by a space; an empty result means nothing was refused.
    return refused.join(QLatin1Char(' '));
}

void RestoreHeldFields(int slot) {
    // Puts back the save folder, the program and command after the unload, and the database choice
    // from the stored record, for each of them the record holds; all four are text fields.
    if (!IsSlot(slot) || SettingsRecords[slot].isEmpty()) return;
    const auto fields = CutFields(SettingsRecords[slot]);
    for (const int field : {71, 77, 78, 79})
        if (const auto& text = fields[static_cast<std::size_t>(field)]) *FieldOf(slot, field).text = *text;
}

void ClearVeloMinerSlot(int slot) {
    // Bounded by 0 to kSlots itself rather than by IsSlot.
    if (slot < 0 || slot > kSlots) return;
    // Every field is emptied or zeroed through FieldOf, then the five schedule rows are set to
    // "0"; the table names stay empty.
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

SlotTables TakeSlotTables(int slot) {
    SlotTables tables;
    if (!IsSlot(slot)) return tables;
    tables.record = SettingsRecords[slot];
    // A whole copy of the slot, password text included, for PutBackSlotTables to restore; each
    // field lands at its own index in numbers or texts.
    for (int k = 0; k < kFields; ++k) {
        const FieldRef ref = FieldOf(slot, k);
        const auto i = static_cast<std::size_t>(k);
        if (ref.number) tables.numbers[i] = *ref.number;
        if (ref.text) tables.texts[i] = *ref.text;
    }
    tables.ipAddress = IpAddress[slot];
    tables.ipPort = IpPort[slot];
    tables.linkType = VeloMinerLinkType[slot];
    tables.lastTab = LastTab[slot];
    return tables;
}

void PutBackSlotTables(int slot, const SlotTables& tables) {
    if (!IsSlot(slot)) return;
    // The mirror of TakeSlotTables: every field, the record and the derived link values come back
    // together.
    SettingsRecords[slot] = tables.record;
    for (int k = 0; k < kFields; ++k) {
        const FieldRef ref = FieldOf(slot, k);
        const auto i = static_cast<std::size_t>(k);
        if (ref.number) *ref.number = tables.numbers[i];
        if (ref.text) *ref.text = tables.texts[i];
    }
    IpAddress[slot] = tables.ipAddress;
    IpPort[slot] = tables.ipPort;
    VeloMinerLinkType[slot] = tables.linkType;
    LastTab[slot] = tables.lastTab;
}

}  // namespace modVeloMinerSettings
