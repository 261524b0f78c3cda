#pragma once

#include <QString>
#include <QStringList>

#include "platform/OutputFolder.h"
#include "unload/support/modScheduleFiles.h"

// Each logger's output folder below its base folder: its description, else its link and
// model. A folder stays with its logger: kohaul marks a folder it takes for a logger with a
// small file naming the install folder and the logger's key (kOwnerMark), and a logger
// unloads into the folder marked as its own. A logger without one takes its own name when
// that folder is free, else that name with its key's digits ("_key" and the digits); a
// folder that another logger's mark names is never taken. A folder of an earlier version,
// without a mark, goes to the logger it went to then (the first in found.ini whose folder
// name it is). While a run unloads a logger it holds a lock file in the logger's folder
// (kFolderLock), so no two runs ever work in one folder at once.
namespace modLoggerDir {

// kohaul's own files in a logger's folder: the owner mark, and the lock of the run that
// unloads it (the transfer's work files are modScheduleFiles').
inline const QString& kOwnerMark = modScheduleFiles::kOwnerMarkName;
inline const QString kFolderLock = QStringLiteral("kohaul-folder.lock");

// The base folder of a logger's output: its save folder, else AppPath & "UnloadAll/";
// ends in "/".
inline const QString kDefaultBase = QStringLiteral("UnloadAll");
QString BaseFolder(const QString& outputDir);
// What stands at "UnloadAll" in the install folder, a folder others may write to when the
// install folder is shared, is used only when it is the user's own folder or link (one made
// on purpose, to another place), or nothing (it is made). Empty when it may be used, else why not.
QString DefaultBaseRefusal();

// The slot's output folder below the base, ending in "/", as its marks and the folders
// below the base stand now (nothing is made or marked): the folder marked as its own, else
// the first of its names that is free, or that it had before folders were marked; empty
// when none is. Folders in passOver are not taken. A mark that is not trusted (a link, a
// pipe, another user's file, too large) leaves its folder to its owner: refused gets the
// mark's path and the reason for each.
QString LoggerFolder(int slot, const QString& base, const QStringList& passOver = {},
                     QStringList* refused = nullptr);

// Whose the folder below the base is, by its mark.
enum class Owner {
    Nobody,  // no mark (or no folder)
    Slot,    // the slot's logger
    Other    // another logger, or a mark that is not trusted
};
Owner OwnerOf(int slot, const QString& base, const QString& folder);
// Marks the folder (held open) as the slot's logger's; empty when done, else the reason.
QString MarkFolder(int slot, const platform::OutputFolder& folder);

// The slot's folder on the FTP server, below the site folder, as its levels: those of its
// output folder ("com" and the port for a serial or dial-up logger in place of "ComPort"
// and the port). Every logger's files go into the one site folder, so where two loggers
// of found.ini with different save folders would meet there, the one with the higher key
// carries its key's digits.
QStringList RemoteFolders(int slot);

// The lock of the folder the run unloads the slot's logger into, held until let go.
enum class Lock {
    Taken,
    HeldElsewhere,  // another process holds it, or the file at its name is no lock (holder says)
    Unavailable     // no lock can be made in the folder
};
struct LockHolder {
    QString lockFile;  // the lock file's path
    qint64 pid = 0;    // the process the lock names; 0 when it names none (one being made)
    QString computer;  // the other computer the lock names; empty for this one
    QString refusal;   // why the file is no lock ("a named pipe, not a lock file"); empty when held
};
Lock LockFolder(int slot, const QString& folder, LockHolder* holder);
// The lock this process holds lies in the folder (held open): a folder put in the place of
// the one made meanwhile took the lock, not the folder the run writes to.
bool LockLiesIn(const platform::OutputFolder& folder);
// The slot's folder, as it is now, is locked by this process.
bool Holds(int slot);
// Lets the folder go, after dropping its work files whose lines can never be stored.
void LetFolderGo();
// Lets the folder go and leaves its files as they are.
void Release();

// No folder held, as the program starts.
void Reset();

}  // namespace modLoggerDir
