#pragma once

#include <QString>

// found.ini, the list of configured loggers: line n is n, "veloMinerSettings=" and the
// record of the n-th filled slot. Also the options window's logger list and the
// deletion of a logger.
namespace modFoundIni {

extern bool VeloMinerConfigured;  // a reading met a settings line; never cleared
extern bool DeletingVeloMiner;    // DeleteVeloMiner runs: a save does not write found.ini
extern bool AddingVeloMiner;      // a logger was just added: its list entry goes to its own place
// found.ini exists but could not be read: the loggers it holds are unknown, so it is never
// written (nor a search offered that would replace it).
extern bool FoundIniUnreadable;

// Rewrites found.ini from the filled slots, numbering the lines 1, 2, 3 ..., followed by
// the settings lines past the 50th as they were read. False when it could not be written
// (or the file could not be read): the file stays as it was and the user is told, naming it.
bool WriteFoundIni();
// Reads found.ini into slots 1, 2, 3 ... in file order (at most 50) and parses them; the
// lines past the 50th are kept for the next write (the user is told once). A slot whose
// record changes starts from cleared tables. A file that cannot be read is told and
// leaves the slots as they were.
void ReadFoundIni();

// Adds a list entry for every filled slot, slot 1 at the top; while the options window
// is up, found.ini is first written and read back.
void RebuildVeloMinerList();
// Inserts the slot's entry into the logger list: at the top, or at its own place while
// an Add completes. The entry is the description, else the model, the serial number
// (job-based series; "none" is stored when there is none) and the link; sets LinkType.
void AddVeloMinerListEntry(int slot);

// Asks, then removes the slot's logger, its list entry and its e-mail list; the loggers
// after it move down one slot. A deletion found.ini cannot be written with changes nothing.
void DeleteVeloMiner(int slot);

// The e-mail list file of a logger key: "emaillist", the key's digits as they stand and
// ".ini" in the install folder. Only a key of "::" and digits names a file; any other
// gives the empty text. The list's reader and writer and a deletion all name it so.
QString EmailListPath(const QString& loggerKey);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modFoundIni
