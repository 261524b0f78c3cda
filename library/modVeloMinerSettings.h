#pragma once

#include <QString>
#include <array>

#include "library/Links.h"
#include "library/SlotTable.h"

// The per-logger settings record: one line of 93 fields, each followed by ",", split
// into per-logger tables of 50 slots (1-based; element 0 is unused) and rebuilt from
// them and from the logger's settings window.
namespace modVeloMinerSettings {

constexpr int kSlots = tables::kSlots;
constexpr int kFields = 93;
constexpr int kRow =
    tables::kScheduleRow;  // schedules A to K and X; the older series uses 0 to 4 (A to D, X)

using tables::IsSlot;
using tables::PerSlot;
using Row = tables::PerSchedule<QString>;

extern int CurrentVeloMiner;  // the slot being handled
// The slot a load operation of a logger window works on while it runs; 0 when none runs.
// The operation holds the current logger: its waits let other windows' buttons run.
extern int HeldVeloMiner;
// Makes the slot the current logger for a window's button. While a load operation holds
// the current logger nothing else takes it: the click beeps, false, and nothing changes.
[[nodiscard]] bool TakeCurrentVeloMiner(int slot);

extern PerSlot<QString> SettingsRecords;  // the record of each slot; empty = a free slot

extern PerSlot<QString> PortOrAddress;        // 0: COM port number, or host ":" port
extern PerSlot<QString> Model;                // 1
extern PerSlot<QString> SerialNumber;         // 2
extern PerSlot<QString> BaudOrPhone;          // 3: baud rate or telephone number
extern PerSlot<QString> ParityOrModemInit;    // 4: parity or modem init string
extern PerSlot<QString> DataBitsOrModemBaud;  // 5
extern PerSlot<QString> StopBits;             // 6
extern PerSlot<QString> FlowControl;          // 7: "NOFC", "SWFC" or "HWFC"
extern PerSlot<Row> ScheduleSelected;         // 8-19
extern PerSlot<Row> UlastMode;                // 20-31: only what is new since the last unload
extern PerSlot<Row> CsvOutput;                // 32-43: 1 = CSV, 0 = replay file
extern PerSlot<Row> HtmlOutput;               // 44-55
extern PerSlot<Row> HtmlRows;                 // 56-67
extern PerSlot<qint16> SaveToDisk;            // 68: check box value 0, 1 or 2
extern PerSlot<qint16> EmailAfterUnload;      // 69
extern PerSlot<qint16> FtpAfterUnload;        // 70
extern PerSlot<QString> OutputDir;            // 71: save folder, ending in "/"
extern PerSlot<qint16> AddedByHand;           // 72
extern PerSlot<QString> LoggerPassword;       // 73: the password itself; the record holds it protected
extern PerSlot<QString> Description;          // 74
extern PerSlot<QString> FirmwareVersion;      // 75
extern PerSlot<QString> LoggerKey;            // 76: "::" and a number
extern PerSlot<QString> RunAfterUnload;       // 77
extern PerSlot<QString> CommandAfterUnload;   // 78
extern PerSlot<QString> MdbOutput;            // 79: "1" or "0"
extern PerSlot<Row> MdbTableNames;            // 80-91
extern PerSlot<QString> ConnectionTimeout;    // 92: whole seconds

// Derived by the parse, not stored.
extern PerSlot<QString> IpAddress;  // field 0 before its first ":"
extern PerSlot<QString> IpPort;     // field 0 after its first ":"
extern PerSlot<links::LinkType> VeloMinerLinkType;

extern PerSlot<int> LastTab;  // page the logger's settings window opens on (1 to 3)

// What the save takes from a logger's settings window: the check box values (0 clear,
// 1 checked, 2 greyed) and texts of both series' grids, the description and the three
// delivery boxes. The window fills it; tests fill it directly.
struct VeloMinerFormValues {
    std::array<int, kRow> vx422Selected{};  // chkVX422A .. chkVX422K, chkVX422X
    std::array<int, kRow> vx422Ulast{};
    std::array<int, kRow> vx422Csv{};
    std::array<int, kRow> vx422Html{};
    std::array<QString, kRow> vx422Records;  // txtVX422
    std::array<int, 5> vx722Selected{};      // chkVX722A .. chkVX722D, chkVX722X
    std::array<int, 5> vx722Ulast{};
    std::array<int, 5> vx722Csv{};
    std::array<int, 5> vx722Html{};
    std::array<QString, 5> vx722Records;  // txtVX722
    QString description;
    int saveToDisk = 0;
    int sendViaEmail = 0;
    int sendViaFtp = 0;
};

// The link a record's fields describe.
using links::DeriveLinkType;

// A description names the logger's database and its files: letters, digits and "_", at
// most kDescriptionLength of them (the settings window's description box holds no more).
constexpr int kDescriptionLength = 32;
inline const QString kDescriptionCharset =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
// Those characters in words, for the messages that refuse others: "a letter" alone would
// let the user think an accented one is among them.
inline const QString kDescriptionCharsetWords =
    QStringLiteral("the letters A to Z and a to z (without accents), the digits 0 to 9 and \"_\"");

// Why the description cannot be stored as it stands (pasted text may hold any character;
// typing cannot put one in), as the box that refuses it says; empty when it can.
QString DescriptionRefusal(const QString& description);

// A Records box of the job-based series holds at most this many digits.
constexpr int kJobRecordsLength = 4;

// Why the slot's schedule and output choices are none a user can make in its settings
// window, whose boxes keep them consistent: a schedule with an HTML page writes CSV and
// unloads only what is new (ULAST); the database is filled from CSV files, so with it on
// every schedule writes CSV, and it is named after the description, so it needs one; a
// Records box holds digits only (at most 4 for the job-based series). Empty when they
// are choices the window can make.
QString OutputChoicesRefusal(int slot);

// Fills the slot's tables from its record. A field that cannot be cut out or converted
// leaves its table entry as it was.
void ParseVeloMinerSettings(int slot);

// Takes the slot's settings window into the tables (when the slot has one), rebuilds the
// record, writes found.ini unless a deletion runs, and completes an Add. A text of the
// window or of the tables that the record cannot hold (a "," or a line break in a field a
// user fills) is never shortened: nothing is stored, a box names the field, and the box's
// text is returned. A found.ini that could not be written has been named in a box too, and
// gives a text; the slot's record and the tables taken from the window are then as they were
// before, so that no later write stores what was refused. Empty when the record was stored.
QString SaveVeloMinerSettings(int slot);
// The same with the window's values given.
QString SaveVeloMinerSettings(int slot, const VeloMinerFormValues& values);

// The text can be stored in the record field as it is: no line break, and no "," but in
// the phone number or modem string (fields 3 and 4), which keep theirs as "|".
bool FitsField(int field, const QString& text);

// The fields a user fills that would hold a "," or a line break when the window's values
// (or, without them, the slot's tables) were stored, as the box names them; empty when
// every one can be stored.
QString UnstorableFields(int slot, const VeloMinerFormValues* values = nullptr);

// The record text built from the slot's tables. A password that cannot be stored
// securely keeps the stored form of the slot's current record, or none, and
// *passwordSaved is false.
QString BuildVeloMinerRecord(int slot, bool* passwordSaved = nullptr);

// Puts the slot's password (LoggerPassword) into its record, stored as the record builder
// stores it, and leaves every other field as the record holds it: what a settings window
// holds until its OK or Apply stays out. A record whose fields cannot be told apart is
// built anew from the tables. False when the password could not be stored securely: the
// record keeps the one it had. A slot without a record is left alone.
bool StoreRecordPassword(int slot);

// Puts the fields that a logger's settings window holds in the tables until its OK or
// Apply (the save folder, the program and command after the unload, the database choice)
// back to what the slot's record holds; a slot without a record is left alone.
void RestoreHeldFields(int slot);

// Puts every table of the slot back to its start value (free slot, no inherited settings).
void ClearVeloMinerSlot(int slot);

// Every table of one slot and its record, as they stood: what a store that could not be
// written puts back, so that no later write stores what was refused.
struct SlotTables {
    QString record;
    std::array<QString, kFields> texts;
    std::array<qint16, kFields> numbers{};
    QString ipAddress, ipPort;
    links::LinkType linkType = links::LinkType::None;
    int lastTab = 1;
};
SlotTables TakeSlotTables(int slot);
void PutBackSlotTables(int slot, const SlotTables& tables);

// Every slot free and cleared, no slot being handled.
void Reset();

}  // namespace modVeloMinerSettings
