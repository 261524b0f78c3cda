#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "library/Links.h"
#include "library/SlotTable.h"

// The unload utility's per-logger tables: 50 slots (1-based; element 0 unused), filled
// from each selected logger's settings record (93 fields, each followed by ",") by its
// own parse. Rows hold one value per schedule index 0 to 11 (A to K and X; the older
// series uses 0 to 4 for A to D and X).
namespace modVeloMinerSettings {

constexpr int kSlots = tables::kSlots;
constexpr int kRow = tables::kScheduleRow;

using tables::IsSlot;
// A schedule index: 0 to 11.
constexpr bool IsSchedule(int index) {
    return index >= 0 && index < kRow;
}
using tables::PerSlot;
using NumberRow = tables::PerSchedule<int>;
using TextRow = tables::PerSchedule<QString>;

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
extern PerSlot<QString> RunAfterUnload;       // 77: empty for none (a stored "0" too)
extern PerSlot<QString> CommandAfterUnload;   // 78: empty for none (a stored "0" too)
extern PerSlot<QString> MdbOutput;            // 79: "1" = database output
extern PerSlot<TextRow> MdbTableNames;        // 80-91
extern PerSlot<qint16> ConnectionTimeout;     // 92: whole seconds

// Derived by the parse.
extern PerSlot<QString> IpAddress;      // field 0 before its first ":"
extern PerSlot<QString> IpPort;         // field 0 after its first ":"
extern PerSlot<bool> IsNetworkAddress;  // field 0 once held ":" (never cleared)
extern PerSlot<links::LinkType> VeloMinerLinkType;

// Why the slot's logger cannot be unloaded as found.ini holds it; "" when it can. The
// parse sets RecordDamage from the record; the reading of found.ini sets LineDamage from
// the line the record stood on.
extern PerSlot<QString> RecordDamage;
extern PerSlot<QString> LineDamage;

// The record of every logger line of found.ini at its last reading, in file order (also
// those a command line did not select): the loggers whose output folders a logger's must
// not meet.
extern QStringList FoundRecords;

// What a logger's output folder is made of.
struct LoggerPlace {
    QString outputDir;                                 // 71
    QString description;                               // 74
    links::LinkType linkType = links::LinkType::None;  // derived
    QString port;                                      // 0: the COM port
    QString ipAddress;                                 // 0: before its first ":"
    QString ipPort;                                    // 0: after its first ":"
    QString model;                                     // 1: the older series without its " Series n"
    QString key;                                       // 76
};
// From the slot's tables, or from a record alone.
LoggerPlace PlaceOfSlot(int slot);
LoggerPlace PlaceOfRecord(const QString& record);

// The field number of the logger key and of the description in a record.
constexpr int kKeyField = 76;
constexpr int kDescriptionField = 74;

// Field n (0 to 92) of a record: the text before the first "," for 0, else the text
// between the n-th and the (n+1)-th ","; nullopt when its closing "," is missing. A record
// with more "," than fields is read from the front (surplus fields at its end passed over)
// when its time-out (92) stands in place there and either its key (76) does too or no
// time-out is found from the back; otherwise it has a stray "," in free text and is cut
// as the control panel cuts it (modRecordFields).
std::optional<QString> RecordField(const QString& record, int n);

// The connection time-out of the current logger (0 when no valid slot is current).
qint16 CurrentConnectionTimeout();

// Fills the slot's tables from SettingsRecords(slot). A field that cannot be cut out or
// converted (a time-out below 0 included) leaves its table entry as it was; the link type
// is always derived. A record whose time-out field cannot be found gets its RecordDamage.
void ParseVeloMinerSettings(int slot);

// Puts every table of every slot back as the program starts with them.
void ResetAllSlots();
// The module as the program starts: ResetAllSlots.
void Reset();

}  // namespace modVeloMinerSettings
