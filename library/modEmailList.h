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

// Addresses by logger slot (1 to 50), schedule index and address slot (1 to 20).
extern modVeloMinerSettings::PerSlot<LoggerAddresses> EmailAddr;
// The descriptions of the list read last, by schedule index 0 to 12.
extern tables::Table<QString, 13> ScheduleDescriptions;
// Reading keeps up to MaxEmails addresses per schedule; the editor and the writer use
// slots 1 to MaxEmails - 1.
extern int MaxEmails;
// The schedule characters by index, as the last write used them.
extern QString EmailScheduleLetters;
// The logger whose list is being edited.
extern int ListOwner;

// The schedule index of a line's schedule character ("0", "A" to "K", "X"; upper case
// only), or -1. "X" is 12 for the job-based series and 5 for the older one.
int EmailScheduleIndex(QChar character, bool jobSeries);

// Empties the tables of every logger and reads the list file of the logger key
// (modFoundIni::EmailListPath, the same name the writer and a deletion use) into the row
// of CurrentVeloMiner and into ScheduleDescriptions. A missing file is created empty; a
// key that names no file leaves the list empty.
void LoadEmailList(const QString& loggerKey);

// Writes the list of ListOwner from its row and ScheduleDescriptions, whole and at once;
// when the file cannot be written it stays as it was and the user is told.
void SaveEmailList();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modEmailList
