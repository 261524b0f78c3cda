#pragma once

#include <QDateTime>
#include <QPoint>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>

#include "platform/Form.h"
#include "platform/WindowFit.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modRunState.h"

class QCloseEvent;

// The unload window: a small strip whose caption is the status line, with the Unload
// button and the progress bar. The engine lives here: the run over the loggers, the
// connect and log-on of each logger and its unload are methods of this window and keep
// their per-run state in its members. Closing the window ends the program.
class frmSmart : public QWidget, public platform::Form<frmSmart> {
    Q_OBJECT
public:
    frmSmart();
    ~frmSmart() override;

    // The window with its Load handler run (once), shown or not.
    static frmSmart& Load();

    // The designed sizes are the smallest they get; both in the window's one font.
    platform::Floored<QProgressBar> pbStatus;
    platform::Floored<QPushButton> cmdUnload;

    // The window's state.
    QString ButtonState = QStringLiteral("Unload");  // "Unload" while idle, "Stop" during a run
    int ClickCount = 0;                              // clicks on the progress bar within the current 500 ms
    QString DesktopFolder;                           // folder of the desktop copy of unloaded data

    // Per-run state of the engine (ResetRunState).
    bool AnyLoggerFound = false;  // some logger was found in this run
    bool AnyDataFound = false;    // some logger of this run delivered data
    // Per-logger state of the engine (ResetLoggerState; the data path's below too).
    bool LoggerFound = false;  // the current logger answered and is the configured model
    QString JobName;           // job of the job-based logger being unloaded
    double LostRecords = 0;    // records of the current logger dropped by the record check
    QString DateOrder;         // "1" or "2": day/month order of an older-series logger

    // The status line.
    void ShowStatusText(const QString& text);
    // Keeps the window above all others, or lets it go back among them.
    void SetTopmost(bool on);

    // Window events.
    void Form_Load();
    void cmdUnload_Click();
    void StopUnload();
    void pbStatus_Click();
    // Saves the position and ends the program (tests see it return).
    void Form_Unload();
    // The end of the session (SIGTERM, SIGHUP): the program ends as the window's close
    // ends it, loaded or not; a run asked for and not done is cut short, said in the log.
    static void SessionEnded();

    // The run.
    void UnloadConfiguredLoggers();
    void UnloadAllOnComPorts();
    void CheckAnythingToUnload();
    // The engine's per-run state as a run starts (the window's own stays).
    void ResetRunState();
    // The engine's per-logger state as a logger is tried.
    void ResetLoggerState();
    void ShowUnloadSummary();
    void CloseLoggerLink();

    // Connect and log on: true when the logger answered, was identified and is the
    // configured model.
    bool ConnectRS232(int port);
    bool ConnectDialup(int port);
    bool ConnectEthernet(const QString& address, const QString& port);
    bool LogonLogger();

    // ---- Data path: data details and job choice, unload of one logger, transfer of one
    // schedule (frmSmartDetails.cpp, frmSmartUnload.cpp, frmSmartTransfer.cpp) ----

    QString ChosenJob;                // the job picked in the job chooser; "" after Cancel
    bool TransferIncomplete = false;  // a transfer of the current logger ended before its end mark
    bool LoggerFailed = false;        // the current logger's data could not be written
    QString UnwritableFolder;  // the output folder of the current logger that cannot be written, and why
    bool OutputFolderNotShown = false;   // the desktop could not show the current logger's folder
    bool AnyTransferIncomplete = false;  // per run: a transfer of some logger ended before its end mark

    // The unload of one connected logger: its output tree, data details and job, and a
    // transfer per selected schedule, then the completion message.
    void UnloadLogger(int slot);
    // The folders and file names of one schedule (DataFilePath, HtmlFilePath, the note
    // file "filename" & letter & ".txt"); a folder that cannot be made, written or entered
    // without following a link is kept in UnwritableFolder, and the logger then has no
    // folder (LoggerDir empty).
    void PrepareScheduleFiles(int slot, int index);
    // The logger's folder (OutputBaseDir, LoggerDir) made, marked as its own and locked,
    // before anything of the logger is touched; the lock is held until the logger's data is
    // delivered (modLoggerDir::LetFolderGo). A folder that cannot be made, marked or locked
    // is kept in UnwritableFolder. One that another run holds is said (status line and log):
    // the logger is left for a later unload.
    enum class FolderHold { Held, Unwritable, InUse };
    FolderHold HoldLoggerFolder(int slot);
    bool AnyLoggerLeftForLater = false;  // per run: a logger's folder was in use by another run
    // The folder in the desktop's file manager; a desktop that cannot show it is said once
    // per logger, naming the folder, on the status line and in the log (never in a box).
    void ShowOutputFolder(const QString& folder);
    // The data file name's stem at that moment: the digits of the date in the order of the
    // short date format (day and month of two digits each), then of the time.
    static QString DataFileStem(const QDateTime& now, const QString& shortDateFormat);
    // The current logger's data cannot be written: the logger stops whatever it sends and
    // its session ends, and the logger counts as failed.
    void AbandonLogger();
    // DesktopFolder: the desktop, or its DesktopDir subfolder (made when missing).
    void GetDesktopFolder();
    // The logger's status replies, and its job and record counts (job-based series) or
    // its data amount and the schedules that hold data (older series). False after a
    // failed query, a stop, or when no job is to be unloaded.
    bool GetDataDetails(int slot);
    // The record counts of the job's schedules into ScheduleRecords; false when the job
    // directory gave nothing.
    bool GetDIRJOB(const QString& jobName, int slot);
    // The job directory's text after the job's own entry name up to "99;;"; "" on failure.
    QString DIRJOB4(const QString& jobName);
    // One schedule from the logger into its files. True when data came and the files
    // were finished.
    bool UnloadSchedule(int l, int i);
    // yyyy/mm/dd,hh:mm:ss,0.ffffff with a month 01-12 and a day 01-31; also of a line's bytes
    // read as they are.
    static bool IsValidTime28(QStringView text);
    static bool IsValidTime28(QLatin1StringView text);
    // hh:mm:ss and the date in the logger's date order (DateOrder); always true while the
    // schedule being transferred is not a CSV schedule.
    bool IsValidTime19(QStringView text) const;

    // ---- HTML page, job-series CSV and last-unload bookkeeping (frmSmartConvert.cpp,
    // frmSmartLastUnload.cpp); the transfer calls these ----
    // False when a file could not be written: the records not converted come again with
    // the next unload (reported once).
    bool ConvertToCsv(int l, int i);
    void ConvertToHtml(int l, int i);
    // The time the schedule's last-unload file holds: empty when there is none (no file yet);
    // refused says why a file that stands there was not read (a link, another user's file,
    // one that may not be read) or holds no time of the schedule's form, which is never none.
    struct UlastTime {
        QString time;
        QString path;
        QString refused;
    };
    UlastTime ReadUlastTime(int l, int i);
    UlastTime ReadUlastTimeVX722(int l, int i);
    QString SaveUlastTime(int l, int i);
    void SaveUlastTimeVX722(int l, int i);

    // ---- Conversions and last-unload files: what they add (frmSmartConvert.cpp,
    // frmSmartLastUnload.cpp) ----

    // A job-based record line (without its line end) whose four-digit length field, just
    // before its last five characters, gives the number of characters before it; a
    // failure adds 1 to LostRecords.
    bool CheckRecordLength(const QString& line);
    // The letter of schedule index i of the logger in slot l (character i + 1 of its
    // series' letters); "" when slot or index is out of range.
    static QString ScheduleLetter(int l, int i);

    // A job-based CSV schedule's new last-unload time waits here until ConvertToCsv has
    // written the CSV lines it covers (the raw stream file is only a work file).
    struct PendingTime {
        int slot = 0;
        int schedule = -1;
        QString value;
    };
    PendingTime PendingUlastTime;
    // The end of ConvertToCsv: with every line written, the pending time is stored; after
    // a failure, the time just after the last record that reached the CSV file instead.
    void CommitUlastTime(int l, int i, bool complete, const QString& lastConverted);
    // The last-unload file of schedule i of the logger in slot l: for a job-based logger
    // the file of the job being unloaded (JobName).
    QString UlastFilePath(int l, int i) const;
    // A name that one of the last-unload files of schedule i of the logger in slot l has.
    static bool IsUlastFileName(int l, int i, const QString& name);
    // Stores the new time once the transfer's files are on the disk; false (reported, and
    // UlastNotStored set) when it could not be stored.
    bool StoreTime(int l, int i, const QString& value);
    bool UlastNotStored = false;  // the transfer's new last-unload time could not be stored
    // The transfer's data file could not be written whole and the logger's data goes out by FTP
    // or e-mail: its records go out of the files again (UlastNotStored) and come whole later.
    bool CutTakenBack = false;
    // Before the schedule's files are opened: what a run killed during a transfer of the
    // schedule left in them is taken out again (modTransferNote).
    void RecoverTransfer(int l, int i);
    // Fields 4 to 6 of a job-based record line with their commas: its time as
    // yyyy/mm/dd,hh:mm:ss,0.ffffff when the line is sound (empty without three commas).
    static QStringView JobRecordTime(QStringView line);
    // The time of a record line of schedule i of the logger in slot l, in the order of
    // record times; nullopt when the line holds no time a next unload may start after (on
    // the job-based series the schedule line neither). An older-series CSV line is read in the
    // date order of the logger being unloaded.
    static std::optional<modReceive::RecordTime> RecordTimeOf(QStringView line, int l, int i);
    // The last-unload time just after the record line of schedule i of the logger in slot l
    // (the form of the schedule's last-unload file); empty when the line holds no time.
    QString NextUlastValue(int l, int i, const QString& line) const;
    // yyyy/mm/dd,hh:mm:ss,0.ffffff one microsecond on; empty when the text is no such time.
    static QString TimeAfter28(const QString& stamp);
    // A time that IsValidTime28 accepted, as a record time.
    static modReceive::RecordTime JobStampTime(QStringView stamp);
    static modReceive::RecordTime JobStampTime(QLatin1StringView stamp);

    // A description as a folder name: letters, digits, "-", "_" and blanks only.
    static QString SafeDescription(const QString& description);
    // The window's position into smart.ini.
    void SavePosition();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DeleteWorkFiles();
    void FinishRun();
    // Another kohaul holds the install folder's unload lock, or its lock file is no lock:
    // said, and the run counts as refused.
    void RefuseRun(const modRunState::UnloadLockHolder& holder);
    void CloseFailedLink();
    // The database, the FTP upload and the e-mails of the logger just unloaded; what one of
    // them could not deliver counts against the run. False after a Stop.
    bool DeliverData(int slot);
    void FillDatabase(int slot);
    // The logger's command after the unload, sent on the open link; one the line did not take
    // before it closes is said, and the logger counts as not done. After an unload that did not
    // all come (or a Stop) it is not sent, and that is logged: it may clear what was not saved.
    void SendCommandAfterUnload(int slot);
    void StartAfterUnloadProgram(int slot);
    void OpenOutputFolder();
    void SetButtonFont();

    bool loadRan_ = false;
    // Where the Load handler placed the window, in twips and in pixels: a window that
    // was not moved keeps its twips exactly.
    int placedTopTwips_ = 0;
    int placedLeftTwips_ = 0;
    QPoint placedAt_;
    bool runActive_ = false;  // a run is on the stack, perhaps stopped and still unwinding
};
