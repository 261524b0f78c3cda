#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Database.h"

// The database of a logger's unloaded data: one table per selected schedule, named from
// the logger's table names or "Schedule " and the letter, its columns from the schedule's
// CSV header (date, time, then numbers), and each unload's CSV rows appended. When the
// logger's program changed so that a header no longer matches its table, the database is
// put aside under a date-and-time name that never overwrites an earlier copy, and a new
// one with the new columns takes its place: the rows the logger's database step had stored
// from its work files before go into it as well, and the step appends the logger's schedules
// again, so that it holds every schedule of this unload.
namespace modMDB {

// Set when a database was replaced: the caller appends the logger's schedules again.
extern bool MdbRestart;

// One schedule index of the logger, as the database step needs it.
struct MdbSchedule {
    int index = 0;
    QChar letter;
    bool selected = false;
    bool noData = true;
    bool csvOutput = true;   // false: the schedule writes replay files
    QString tableNameEntry;  // the logger's table name for it; "" or "0" = the default
    QString header;          // the CSV header last built for the index, ending in CR LF, decoded
                             // as the CSV file is read (modLoggerBytes::Decoded)
};

// A work file as the run wrote it when the last-unload time moved past its rows: which file
// it is ("<device>:<inode>"; empty when the run wrote none) and its size.
struct WorkFileAsWritten {
    QString identity;
    qint64 size = 0;
};

// The logger's database and what goes into it.
struct MdbLogger {
    QString databasePath;  // the logger's output folder, its description and ".mdb"
    // The folder of the database as the unload opened it: the database and its work files are
    // found there, by name, whatever its path names by now. Not open: the folder of
    // databasePath, opened when the database is used.
    platform::OutputFolder folder;
    QString description;                 // the name the database file and its copies carry
    int owner = 0;                       // the number of the logger's key; 0: not known
    std::vector<MdbSchedule> schedules;  // in index order
    // The order of day and month in the logger's dates (an older-series logger's own).
    platform::Database::DateOrder dateOrder = platform::Database::DateOrder::DayFirst;
};

// What became of the rows of a CSV source.
enum class Appended {
    Nothing,  // nothing to append, or nothing that can ever be (a source without its header)
    Stored,   // every row is in the database
    Waiting,  // none is: the database could not take them (reported); they wait for the next append
};

QString TableName(const MdbSchedule& schedule);
// The names of a header: cut at every ","; a CR or LF ends the last one.
QStringList HeaderNames(const QString& header);
// Two date/time columns, then numbers.
platform::Database::TableDef TableDefinition(const QString& name, const QString& header);
// "<short date without '/'><time without ':', first five characters><description>.mdb"
// in the database's folder; with "-2", "-3" ... before ".mdb" when that name is taken.
QString CopyPath(const MdbLogger& logger, const QString& dateText, const QString& timeText);

// Forgets the replacements of the last run: each schedule may replace a database once per run.
void StartRun();
// The module as the program starts: StartRun.
void Reset();

// Creates the database with a table for every selected schedule that has a header,
// unless the run has found no data. An existing database is kept without a message.
void CreateMdbDatabase(const MdbLogger& logger, bool noDataFound);
// Appends the rows of the CSV source (header line first) to the schedule's table,
// adding a missing table. The source's bytes are read in the loggers' code page
// (modLoggerBytes::Decoded); a header line met again in it is skipped, never a row.
// currentCsvHeader is the header built last in the run: nothing is done while it is empty.
// All rows or none: after a failure (a locked database, a table that cannot be made, a
// Stop) none is stored.
// With deleteSource the source is a work file (beside the database): it is set aside
// (modScheduleFiles::MdbSetAsideNames) and its rows committed with the receipt of that
// file, which goes after the commit. Before that, set-aside files of the logger's schedules
// whose receipt the database holds (a run ended between the commit and their deletion) go,
// and the source's own that wait are stored first: however a run ends, each row is stored
// once. A work file, or one set aside, that is not the user's own plain file is never
// stored, moved or deleted: it is named in the log and left where it is. A work file the run
// wrote (`written`) is read, once set aside, only while it is that file, as long as written.
Appended AddCsvToMdb(const MdbLogger& logger, int schedule, const QString& csvSource, bool deleteSource,
                     const QString& currentCsvHeader, const WorkFileAsWritten& written = {});

// The run's side, from the state the logger's unload left behind.

// The database of the logger in the slot: in the logger's output folder, named after the
// same safe description that folder has (after its model when it has none). A database
// that another logger owns is never written: this logger's then carries its key number.
// Empty while no output folder is set.
QString LoggerDatabasePath(int slot);
// The database of the current logger at that path, with its selected schedules, their
// table names and the headers of this run.
MdbLogger LoggerOf(int slot, const QString& path);
// Creates the current logger's database, unless the run delivered no data and none of the
// logger's rows wait for it.
void CreateMdbDatabase(const QString& path);
// Rows of the schedule wait for the database in its work file (modScheduleFiles::
// MdbWorkFile) or in a file set aside from it, under a header.
bool RowsWait(int schedule);
// Appends the rows that wait in the schedule's work file (this unload's and any that an
// earlier append could not store) to the database at the path (found once per logger with
// LoggerDatabasePath); the work file goes after the commit that stores them. A failure
// says how many rows wait, and where. A work file this run wrote that is not as written
// (modScheduleFiles::MdbWorkFileChange) is named, and none of its rows is read.
void AddCsvToMdb(int slot, int schedule, const QString& path);

// Every variable as the program starts.
void Reset();

}  // namespace modMDB
