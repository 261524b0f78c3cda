#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/OutputFolder.h"

// The note of a schedule's transfer under way, so that the data files, the rows waiting
// for the database and the last-unload time agree however a run ends. The order of steps:
//
//   1. Mark: before anything of the transfer, how each file it appends to (data file, HTML
//      data file, database work file) stands: its size (-1: nothing there) and which file it is.
//   2. Begin: before the unload command, the note ("transfer" & L & ".txt" in the logger's
//      folder) records that, the logger and schedule it is for and which last-unload file
//      stands, and is synced to the disk.
//   3. Every append to those files is written into the note before it is made (Appending):
//      the size the file will then have and a check of the bytes the transfer appended. Each
//      time all of the schedule's files hold the same records, the note says which
//      last-unload time covers them (Commit).
//   4. Each file is looked at (CheckFiles): one that is gone, or another file or a link at its
//      name, or that holds less than was appended (a work file, or the note itself: other than
//      written), keeps the time where it was. Else the files are synced (Sync), then the new
//      last-unload time replaces the old file whole.
//   5. End: the note goes. When the time could not be stored, Restore first takes the
//      transfer's records out of every file again: they are written once or not at all.
//   6. Recover, before a later unload of the schedule: a note a killed run left (or one that
//      lost its power) between 2 and 5. When the last-unload file is no longer the one noted,
//      the time moved past the records and only the note goes. Otherwise each file still as
//      the transfer left it is cut back (a file it made goes) and the records come again. A
//      file changed since (a line added, saved again from a spreadsheet) is never cut blindly:
//      what the transfer had added goes into a file beside it ("<name>.kept"), or, where the
//      change reaches into what stood before the transfer, the file is left whole and the
//      last-unload time moves to the records it was last known to hold with the others.
//
// A note lies in a folder others may write to: it is used only when it is a plain file of
// the user's own, for this logger and schedule, whole as written (its first part closed by a
// check of its own, as its progress part is), and it names files only by name in the
// logger's folder; every look, cut, deletion and move goes through the folder the unload
// opened (platform::OutputFolder), never following a link. The run writes its note through
// the descriptor it made it with, and deletes it only while it is that file.
//
// The database step takes the rows of the work file only after the time has moved: it sets
// the file aside first (no transfer appends to it then), and the file goes only after the
// commit that stores its rows with its receipt (modMDB).
namespace modTransferNote {

// The files of one schedule's transfer.
struct Files {
    platform::OutputFolder folder;  // the logger's folder as the unload opened it
    QString dir;                    // its path as the files are opened by (LoggerDir)
    QStringList names;              // in the folder; the HTML data file as "html/" & its name
    platform::OutputFolder html;    // its html folder as the unload opened it, when it has one
    // Those of `names` that are the run's work files, read back later (the raw stream, the
    // HTML data file, the database work file): nothing but the transfer adds to them.
    QStringList work;
};

// Step 1. Empty when every file could be looked at, else the reason.
QString Mark(const Files& files);
// Step 2: the note `noteName` for the logger (its key and model), the schedule's letter, the
// job unloaded (job-based series) and the last-unload file's name. Empty when the note is on
// the disk, else the reason.
QString Begin(const QString& noteName, const QString& logger, const QString& letter, const QString& job,
              const QString& ulastName);
// Step 3, around every append to an open file (any other file is not the note's): before
// it, with the bytes; after it (also after a file was cut back to an earlier size).
void Appending(const QFile& file, QByteArrayView bytes);
void Appended(const QFile& file);
// The files hold exactly the records that the last-unload time `value` covers (empty: the
// schedule's records are not in them yet, as in a raw stream before its conversion).
void Commit(const QString& value, const QList<const QFile*>& files);
// Before step 4: every file the transfer appended to still stands at its name in the folder
// it was opened in as the file written (the same file, never a link or another file put in
// its place) and holds at least the bytes appended (a work file exactly those), and so does
// the note, as long as written. One look at each name, nothing read. Empty when they all do,
// else which file is not so, and how.
QString CheckFiles();
// The transfer deleted the file of that path itself (a work file whose records went
// elsewhere): it is no longer looked at, nor put back.
void Removed(const QString& path);
// Step 4: the files' contents and folders on the disk. Empty when they are, else the reason.
QString Sync();
// Every marked file back to how it stood; a file the transfer made goes, but the one named
// `keepMade`. Another file put at a name the transfer wrote to is never cut blindly: what it
// holds past the file's size before the transfer goes into "<name>.kept" beside it, and
// *said tells the user. Empty when it worked, else the reason.
QString Restore(const QString& keepMade, QStringList* said);
// Step 5.
void End();

// What a note in the folder must be for.
struct Expected {
    QString logger;
    QString letter;
    std::function<bool(const QString&)> isFile;   // a name of the schedule's files
    std::function<bool(const QString&)> isUlast;  // a name of its last-unload files
};
struct Recovered {
    bool undone = false;  // records were taken out of the files: they come again
    QString forward;      // the last-unload time the records the files hold now count to
    QStringList said;     // what the user is told: files kept or left, what of the note was not used
    QString reason;       // a file that could not be put right: the note stays for the next try
};
// Step 6, for the note `noteName` in the folder.
Recovered Recover(const platform::OutputFolder& folder, const QString& noteName, const Expected& expected);

// No note under way.
void Reset();

}  // namespace modTransferNote
