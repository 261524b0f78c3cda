#pragma once

#include <QChar>
#include <QString>
#include <array>

#include "library/modVeloMinerSettings.h"

// The e-mail list of a logger: per schedule (and "0" for all schedules) a description
// and recipient addresses, kept in emaillist<n>.ini of the install folder, n being the
// digits of the logger's key as they stand. Lines are a schedule character, ";" and a
// description, or a schedule character, ":" and an address. This is the control panel's
// side: the tables the list editor works on, their reader and their writer.
namespace modEmailList {

constexpr int kScheduleRows = 14;  // schedule indexes 0 to 12 are used
constexpr int kAddressSlots = 21;  // address slots 1 to 20 are used
using ScheduleAddresses = std::array<QString, kAddressSlots>;
using LoggerAddresses = std::array<ScheduleAddresses, kScheduleRows>;

// Addresses by logger slot (1 to 50), schedule index and address slot (1 to 19).
extern modVeloMinerSettings::PerSlot<LoggerAddresses> EmailAddr;
// The descriptions of the list read last, by schedule index 0 to 12.
extern tables::Table<QString, 13> ScheduleDescriptions;
// The addresses of the list read last past the slots the editor shows, by schedule index,
// in file order: they are written back as they are, after the shown ones.
extern tables::Table<QStringList, 13> KeptAddresses;
// The editor shows and the writer takes slots 1 to MaxEmails - 1; reading puts the
// addresses past them into KeptAddresses.
extern int MaxEmails;
// The schedule characters by index, as the last write used them.
extern QString EmailScheduleLetters;
// The logger whose list is being edited, and the kind of list ("Email").
extern int ListOwner;
extern QString ListType;

// The characters an address may hold: letters, digits, ".", "@", "_", "-" and "+".
inline const QString kAddressChars =
    QStringLiteral("-+.@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
// The list editor takes at most this many characters of a schedule's address box.
constexpr int kMaxListText = 5000;

// The schedule index of a line's schedule character ("0", "A" to "K", "X"; upper case
// only), or -1. "X" is 12 for the job-based series and 5 for the older one.
int EmailScheduleIndex(QChar character, bool jobSeries);

// Empties the tables of every logger and reads the list file of the logger key
// (modFoundIni::EmailListPath, the same name the writer and a deletion use) into the row
// of CurrentVeloMiner, KeptAddresses and ScheduleDescriptions. A missing file (or a FIFO
// or device in its place) is created empty; a key that names no file leaves the list empty.
void LoadEmailList(const QString& loggerKey);

// Empties every address and description of ListOwner's list in the tables, the kept
// addresses included; the file is not touched.
void ClearList();

// Why the text is not an address the list can hold (a character outside kAddressChars,
// or not exactly one "@"); empty when it is one.
QString AddressFault(const QString& address);

// Stores what the list editor shows for schedule index `index` of ListOwner: the address
// box's text (lines separated by CR LF) into address slots 1 to MaxEmails - 1, one line per
// slot in order (an empty line takes a slot of its own and holds empty text), and the
// description. Only the first 19 lines and 5000 characters (CR LF counted) can be taken.
// A text that would lose a line past them, a line that is no address, or a description of
// more than one line is refused: nothing is stored, and the result says why, naming the
// line and `shown` (the schedule as the editor names it). Empty when stored.
[[nodiscard]] QString StoreSchedule(int index, const QString& addresses, const QString& description,
                                    const QString& shown);

// Writes the list of ListOwner from its row, KeptAddresses and ScheduleDescriptions, whole
// and at once. The schedules of the other series that an older logger's list may hold (F
// to K), which its editor does not show, are written back too.
// False when nothing could be written (a key that names no file, a file that cannot be
// written): the file stays as it was, the tables keep their content, and a box names the
// file (or the key) at every failure, as the user has just asked for the write.
[[nodiscard]] bool SaveEmailList();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modEmailList
