#pragma once

#include <QString>
#include <array>
#include <optional>

// The unload utility's per-logger tables: 50 slots (1-based; element 0 unused), filled
// from each selected logger's settings record (93 fields, each followed by ",") by its
// own parse. Rows hold one value per schedule index 0 to 11 (A to K and X; the older
// series uses 0 to 4 for A to D and X).
namespace modVeloMinerSettings {

constexpr int kSlots = 50;
constexpr int kRow = 12;

template <class T>
using PerSlot = std::array<T, kSlots + 1>;
using NumberRow = std::array<int, kRow>;
using TextRow = std::array<QString, kRow>;

extern int CurrentVeloMiner;  // the slot being handled

extern PerSlot<QString> SettingsRecords;  // the record of each selected logger; "" = free

extern PerSlot<QString> PortOrAddress;        // 0: COM port number, or host ":" port
extern PerSlot<QString> Model;                // 1: the older series without its " Series n"
extern PerSlot<QString> BaudOrPhone;          // 3: baud rate or telephone number
extern PerSlot<QString> ParityOrModemInit;    // 4: parity word or modem init string
extern PerSlot<QString> DataBitsOrModemBaud;  // 5
extern PerSlot<QString> StopBits;             // 6
extern PerSlot<QString> FlowControl;          // 7: "NOFC", "SWFC" or "HWFC"
extern PerSlot<NumberRow> ScheduleSelected;   // 8-19: 1 = unloaded
extern PerSlot<NumberRow> UlastMode;          // 20-31: 1 = only what is new
extern PerSlot<NumberRow> CsvOutput;          // 32-43: 1 = CSV, 0 = replay file
extern PerSlot<NumberRow> HtmlOutput;         // 44-55
extern PerSlot<NumberRow> HtmlRows;           // 56-67
extern PerSlot<int> EmailAfterUnload;         // 69
extern PerSlot<int> FtpAfterUnload;           // 70
extern PerSlot<QString> OutputDir;            // 71: save folder, ending in "/"
extern PerSlot<QString> LoggerPassword;       // 73: the password itself
extern PerSlot<QString> Description;          // 74
extern PerSlot<QString> LoggerKey;            // 76: "::" and a number
extern PerSlot<QString> RunAfterUnload;       // 77
extern PerSlot<QString> CommandAfterUnload;   // 78
extern PerSlot<QString> MdbOutput;            // 79: "1" = database output
extern PerSlot<TextRow> MdbTableNames;        // 80-91
extern PerSlot<qint16> ConnectionTimeout;     // 92: whole seconds

// Derived by the parse.
extern PerSlot<QString> IpAddress;          // field 0 before its first ":"
extern PerSlot<QString> IpPort;             // field 0 after its first ":"
extern PerSlot<bool> IsNetworkAddress;      // field 0 once held ":" (never cleared)
extern PerSlot<QString> VeloMinerLinkType;  // "RS232", "Dialup" or "Ethernet"

// The field number of the logger key and of the description in a record.
constexpr int kKeyField = 76;
constexpr int kDescriptionField = 74;

// Field n (0 to 92) of a record: the text before the first "," for 0, else the text
// between the n-th and the (n+1)-th ","; nullopt when its closing "," is missing. A record
// with a stray "," in free text is cut as the control panel cuts it (modRecordFields).
std::optional<QString> RecordField(const QString& record, int n);

// The connection time-out of the current logger (0 when no valid slot is current).
qint16 CurrentConnectionTimeout();

// Fills the slot's tables from SettingsRecords(slot). A field that cannot be cut out or
// converted leaves its table entry as it was; the link type is always derived.
void ParseVeloMinerSettings(int slot);

// Puts every table of every slot back as the program starts with them.
void ResetAllSlots();

}  // namespace modVeloMinerSettings
