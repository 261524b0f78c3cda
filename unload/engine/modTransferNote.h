#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The note of a schedule's transfer under way, so that the data files, the rows waiting
// for the database and the last-unload time agree however a run ends. The order of steps:
//
//   1. Begin: before the unload command, the note (LoggerDir & "transfer" & L & ".txt")
//      records the size of every file the transfer appends to (data file, HTML data
//      file, database work file; -1 for one not there yet) and which last-unload file
//      stands, and is synced to the disk.
//   2. The records are written (every file of a chunk or none), then synced (Sync).
//   3. The new last-unload time replaces the old file whole.
//   4. End: the note goes. When the time could not be stored, Restore first takes the
//      transfer's records out of every file again: they are written once or not at all.
//   5. Recover, before a later unload of the schedule: a note left by a run that was
//      killed (or lost its power) between 1 and 4 is found. When the last-unload file is
//      still the one noted, the time never moved past these records, so every file is cut
//      back to its noted size (a file that was not there goes) and the next command asks
//      for them again; when it was replaced, only the note goes.
//
// The database step takes the rows of the work file only after the time has moved: it sets
// the file aside first (no transfer appends to it then), and the file goes only after the
// commit that stores its rows with its receipt (modMDB).
namespace modTransferNote {

// Starts the note of a transfer that appends to these files and may replace that
// last-unload file. Empty when the note is on the disk, else the reason.
QString Begin(const QString& notePath, const QStringList& files, const QString& ulastPath);
// The noted files' contents on the disk: empty when they are, else the reason.
QString Sync();
// Every noted file back to its size before the transfer; a file the transfer made goes.
// Empty when it worked, else the reason.
QString Restore();
// The transfer is over: the note goes.
void End();
// Finds the note a killed run left at the path and undoes its transfer where the time did
// not move (above), cutting only the paths `belongs` accepts as the schedule's own files (a
// note is in a folder others may write to). True when records were taken out of the files again;
// the reason is empty when every file could be cut back.
bool Recover(const QString& notePath, const std::function<bool(const QString&)>& belongs, QString* reason);

// No note under way.
void Reset();

}  // namespace modTransferNote
