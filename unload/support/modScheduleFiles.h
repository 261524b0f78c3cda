#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/OutputFile.h"
#include "platform/OutputFolder.h"
#include "unload/support/modVeloMinerSettings.h"

// The output files of the schedule being unloaded, opened for appending on its first
// data line, and their headers: the CSV header built from the logger's program text, and
// the tagged header of a replay file. A header goes only into a data file that was empty;
// each unload's lines in a database work file go under their own.
namespace modScheduleFiles {

namespace vms = modVeloMinerSettings;

// The output tree, settled by the unload of one logger before a transfer starts.
extern vms::PerSlot<vms::TextRow> DataFilePath;  // the schedule's data file (".csv" or ".khp")
extern vms::PerSlot<vms::TextRow> HtmlFilePath;  // the schedule's HTML page, when it has one
extern vms::TextRow CurrentDataFiles;            // one-file mode: the data file of each schedule
extern QString LoggerDir;                        // the logger's output folder, ending in "/"
extern platform::OutputFolder LoggerFolder;      // LoggerDir as the run opened it
extern platform::OutputFolder HtmlFolder;        // its html/ as the run opened it, when a page is made
extern QString OutputBaseDir;                    // the base folder of the logger's folder, ending in "/"
extern QString ScheduleLetters;                  // "ABCDEFGHIJKX" or "ABCDX"
extern vms::TextRow TempSuffix;                  // "0" to "11"

// The logger's replies that feed the headers.
extern QString ScheduleProgramText;  // the program text of its schedules
extern QString Status10Reply;
extern QString Status14Reply;

extern bool NewDataFile;        // the data (or raw stream) file was empty when opened
extern bool ScheduleFilesOpen;  // the schedule's outputs are open
extern QString CsvHeader;       // the CSV header last built, ending in CR LF
extern vms::TextRow ScheduleCsvHeaders;
// The schedule's database work file as it stood when the logger's last-unload time moved past
// the rows it took ("<device>:<inode>" and its size; empty while no time moved): the database
// step says so when it no longer does (MdbWorkFileChange).
extern vms::TextRow MdbWorkFileStood;
extern tables::PerSchedule<qint64> MdbWorkFileStoodSize;
extern QString ReplayDate;  // "YYYY/MM/DD hh:mm:ss" of the replay header last written

// The open files (nullptr when not open): the data file or raw stream file, the HTML
// data file, and the database work file of one-file mode.
QFile* DataFile(int logger, int schedule);
QFile* HtmlDataFile(int logger, int schedule);
QFile* MdbTempFile();
// The raw stream file of a job-based CSV schedule's transfer, which the conversion turns
// into CSV lines: a work file in the logger's own folder, so no other logger's transfer (of
// this run or another) ever writes or deletes it. Its name is none a data file, a database
// work file or a file set aside from one can have. Empty while the logger has no folder.
QString RawStreamFile();
inline const QString kRawStreamName = QStringLiteral("kohaul-stream.tmp");
// Before a transfer makes its raw stream file: a file left at its name that no note of a
// transfer cut short named (one an earlier version left, one the user put there) is never
// deleted: the user's own plain file is moved beside it (to "kohaul-stream.tmp.kept", the
// text in *said names it); anything else stays and is refused when the stream is opened.
void SetAsideStrayRawStream(QStringList* said);
// A free name beside the file in the folder: "<name>.kept", "<name>.kept2", ...
QString KeptNameIn(const platform::OutputFolder& folder, const QString& name);
// The user's own plain file at the path (of the logger's folder or its html/, as the run holds
// them) moved to a free name beside it (KeptNameIn), never deleted: the path it has now;
// empty when nothing was moved (nothing there, or not the user's own plain file).
QString KeepAside(const QString& path);

// The names of the files a run replaces whole (platform::NewFileName writes each first under
// a name of its own): in a logger's folder, the note of the latest data file and of a
// transfer, the last-unload files of the model's schedules, the lost-record report and the
// folder's mark; in its html/ folder, the pages and their windows. Their new files are the only
// files a run deletes as left by one cut short (DropLeftReplacements).
QString DataFileNoteName(const QString& letter);  // "filename" & L & ".txt"
QString TransferNoteName(const QString& letter);  // "transfer" & L & ".txt"
inline const QString kLostReportName = QStringLiteral("LostVX422CSV.txt");
inline const QString kOwnerMarkName = QStringLiteral("kohaul-owner.txt");
QString PageName(const QString& letter);    // html/ L & ".htm"
QString WindowName(const QString& letter);  // html/ "htmlwindow" & L & ".txt"
// The model as part of a file name: no path separators, no "..".
QString ModelInFileName(const QString& model);
// A last-unload file of the model's schedule L: model & L & ".ini", & "f.ini" (older-series
// replay), or & "-" & the job (letters, digits, "-", "_" and "%") & ".ini".
bool IsLastUnloadFileName(const QString& model, const QString& letter, const QString& name);
// A file a run of a logger of that model replaces whole, in its folder or (html) in its html/.
bool IsReplacedFileName(const QString& name, const QString& model, bool html);

// What the run wrote into a file of the logger's folder (appended since it opened it, or
// replaced it by): which file it is and its size then. A file the run reads back (the raw
// stream, the HTML data file, the window of a page, a database work file, the lost-record
// report, a data file it copies, mails or uploads) is read only while it is that file, as long
// as written: never another file put at its name, a link, nor the file cut or added to.
// How the file at the path (and, with `opened`, the file opened from it) differs from what
// the run wrote into it: "it is gone from its Folder", "another File stands at its name", ...
// Empty when it is that file, as long as written, or the run wrote nothing to it.
QString WrittenFileChange(const QString& path, const QFile* opened = nullptr);
// How what stands at a name (or a file opened from it) differs from the file written there,
// of that identity ("<device>:<inode>") and size; empty when it does not.
QString ChangeFrom(const platform::FolderEntry& e, const QString& identity, qint64 size);
// "The File <path> is not as this Unload wrote it (<change>)".
QString NotAsWrittenText(const QString& path, const QString& change);
// Opens a file of the logger's folder to read it back, as OpenLoggerFileForReading; one the
// run wrote only while it is that file, as long as written: else it stays closed, *change
// says how it differs, and the text returned names it (NotAsWrittenText).
QString OpenWrittenForReading(QFile& file, const QString& path, QIODevice::OpenMode extra = {},
                              QString* change = nullptr);
// The file at the path, replaced whole just now by `file`, is what the run wrote.
void NoteReplaced(const QString& path, const platform::OutputReplacement& file);
// Deletes a file the run wrote, only while it is that file (whatever it holds by now): never
// another file put at its name. Empty when it is gone, else why it stays.
QString RemoveWrittenFile(const QString& path);
// The run forgets what it wrote (the files of a logger's folder it lets go).
void ForgetWrittenFiles();
// The logger's folder: LoggerFolder where the unload opened it for LoggerDir, else
// LoggerDir opened now. Closed while there is none.
platform::OutputFolder HeldLoggerFolder();
// A file of the logger's folder or of its html/ folder, as the run holds them: the folder it
// lies in (html/ entered without following a link) and its name there. A path elsewhere is
// not held: it is used by its path.
struct LoggerFile {
    bool held = false;
    platform::OutputFolder folder;  // closed when it cannot be entered, with the reason
    QString name;
    QString reason;
};
LoggerFile LoggerFileOf(const QString& path);
// Opens a file of the logger's folder to append to it (and read it; made when missing) in the
// folder the run holds, named by its path; a file elsewhere by its path. A link or anything
// but a plain file at its name is refused, and with ownOnly a file of another user. Empty
// when it worked, else the reason.
QString OpenLoggerFileForAppending(std::unique_ptr<QFile>& file, const QString& path, bool ownOnly = false);
// Opens a file of the logger's folder to read it, in the folder the run holds. Empty when
// it was opened, or when nothing is there (the file then stays closed); else the reason.
QString OpenLoggerFileForReading(QFile& file, const QString& path, QIODevice::OpenMode extra = {});
// The path a library that opens files only by their paths is given for a file of the
// logger's folder: one through the folder the run holds (platform::OutputFolder::heldPath);
// a path elsewhere as it is.
QString HeldPathOf(const QString& path);
// A file of the logger's folder replaced whole, in the folder the run holds.
std::unique_ptr<platform::OutputReplacement> LoggerFileReplacement(const QString& path);

// The logger's html folder: HtmlFolder where the unload opened it in LoggerFolder, else
// entered now (never through a link). Closed, with the reason, when it cannot be entered.
platform::OutputFolder HeldHtmlFolder(QString* reason = nullptr);
// Replaces a small file of the logger's folder whole (lines ended by CR LF), in the folder
// the unload opened: a link put in the folder's place meanwhile is never written through,
// and a link or anything but a plain file at the name is refused. A file elsewhere is
// replaced by its path. Empty when it worked, else the reason.
QString ReplaceLoggerFile(const QString& path, const QStringList& lines);
// A small file an earlier run left in the logger's folder (a last-unload time), read back in
// the folder the unload opened (a file elsewhere in its own folder): only a plain file of the
// user's own, of at most platform::kMostSettingsFileBytes, opened without following a link or
// waiting on it. lines is nullopt when nothing stands at the name, and when something stands
// there that is not read: reason then says why (a link, another user's file, a file that may
// not be read), so that it is never taken for a file not made yet.
struct ReadBack {
    std::optional<QStringList> lines;
    QString reason;
};
ReadBack ReadLoggerFileLines(const QString& path);

// The database work file of the schedule: the rows that wait for the database, under a
// header line. Every unload's CSV lines go into it beside the data file, so a row is
// waiting from the moment it is written until the commit that stores it in the database
// (a Stop, a full disk or a killed run in between leaves it waiting). It lies in the
// logger's own folder, so no other logger ever appends to it. Empty while the logger has
// no folder.
QString MdbWorkFile(int schedule);
// The schedule's work file in the folder (MdbWorkFile is the one in the logger's folder).
QString MdbWorkFileIn(const QString& folder, int schedule);
// The names a work file is set aside under while the database stores its rows, so that no
// transfer appends to it meanwhile: "temp0.storing", or "temp0.storing2" where the first is
// taken. The rows of a store that was cut short wait there, before those of the work file.
QStringList MdbSetAsideNames(const QString& workFile);
// Records the schedule's work file as it stands now in the logger's folder (MdbWorkFileStood).
void NoteMdbWorkFile(int schedule);
// How the schedule's work file differs from what was recorded (gone, another file or a link
// at its name, shorter); empty when it does not, or nothing was recorded.
QString MdbWorkFileChange(int schedule);
// The schedule's lines go into its database work file as they arrive: the database on,
// and a CSV schedule (a replay file's lines are no rows).
bool WritesMdbWorkFile(int logger, int schedule);
// The file is a plain file (never a link) that begins with a CSV header line, so the
// database can take its rows; a work file that does not can never be stored.
bool BeginsWithCsvHeader(const QString& path);
bool BeginsWithCsvHeader(const platform::OutputFolder& folder, const QString& name);
// Deletes the schedule's work file, and a file set aside from it, when its lines can never
// be stored (earlier versions wrote a replay schedule's lines there): rows appended behind
// them would be lost with them. Only the user's own files, in the logger's folder as held.
void DropUnusableMdbWorkFile(int schedule);
// Deletes the new files of files replaced whole (".VX722A.ini.kohaul-new-1f2e3d4c" beside
// "VX722A.ini", platform::NewFileName) that a run ended before they took their name: in the
// logger's folder and its html/ as held, the user's own plain files only, and only those of
// files a run of a logger of that model replaces there (IsReplacedFileName).
void DropLeftReplacements(const QString& model);

// Told of every append to a schedule file, before it is made (with its bytes) and once it is
// over, and of a file cut back to an earlier size: the note of the transfer under way keeps
// what the files hold (modTransferNote). Unset: nothing is told.
struct AppendWatch {
    std::function<void(const QFile&, QByteArrayView)> before;
    std::function<void(const QFile&)> after;
};
extern AppendWatch Watch;

// Appends the bytes and flushes, so nothing written is held back; false when they were not
// all written.
bool AppendBytes(QFile* file, QByteArrayView bytes);
// Appends the text as its bytes (modLoggerBytes: logger text byte for byte) and flushes.
bool AppendText(QFile* file, const QString& text);
// The open file cut back to the size it had before an append that cannot stand.
void CutBack(QFile* file, qint64 size);

// Opens the schedule's files for appending (a symbolic link at a file's name is refused).
// On failure a critical message names the
// data file and false is returned; while ReportOpenErrors is off (the receive path, which
// must not pump events or show a box) the message's text is kept in OpenErrorText instead.
bool OpenScheduleFiles(int logger, int schedule);
extern bool ReportOpenErrors;
extern QString OpenErrorText;
// Builds CsvHeader from the channel list of the schedule's letter in ScheduleProgramText;
// without filesAlreadyOpen it opens the files first and, for the older series, writes
// the header into a new data file and into the database work file.
bool WriteCsvHeader(int logger, int schedule, bool filesAlreadyOpen);
// Opens the files and writes the tagged replay header into a new data file.
bool WriteReplayHeader(int logger, int schedule);
// Flushes and closes every open output file.
void CloseScheduleFiles();

// Every file closed and every variable as the program starts.
void Reset();

}  // namespace modScheduleFiles
