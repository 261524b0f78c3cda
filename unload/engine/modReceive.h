#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <compare>
#include <optional>

#include "platform/Clock.h"

// The receive state of the unload utility: what the link events fetched, and while a
// schedule is transferred the line being assembled, the end-of-data flags, the time-out
// countdown, the progress, and what the receive path has written of the stream. The
// transfer prepares it before its unload command (StartTransfer); while the data arrives
// only the receive path changes it. Reset puts all of it back as the program starts.
namespace modReceive {

extern QString SocketRxData;  // what the last socket data event fetched
extern QString RxChunk;       // the chunk being handled
extern bool TcpConnected;     // the socket link is up

extern QString ProgressChunk;   // the chunk as received, before any "&" was removed
extern QString RxLine;          // the line being assembled; survives between chunks
extern bool EndOfDataVX4;       // the job-based logger sent its end record
extern bool EndOfDataVX722;     // the older-series logger ended its data
extern int RxCountdown;         // rounds of about a second the transfer still waits without data
extern bool CountDataPoints;    // the older-series progress counts data points
extern double ProgressValue;    // data points last shown on the progress bar
extern QString ProgressPrefix;  // the window caption as the transfer began
// The progress caption: whether this transfer has shown one, and the time since the last.
extern bool CaptionShown;
extern platform::Stopwatch CaptionWatch;
// The job-based series' records written since the bar last moved: it moves with the caption.
extern qint64 BarSteps;

// What the schedule's files received in this transfer. A line counts once every file it
// goes to (data file or raw stream file, HTML data file, database work file) holds it; a
// record is a line of logged data: on the job-based series a line beginning "D," other
// than the schedule line, on the older series any line but the logger's own "No Data
// Found" and "Data Memory Empty". Whether data came, and the last-unload time, are taken
// from these, never from the reply buffer (which is emptied as it fills).
extern qint64 LinesWritten;
extern qint64 RecordsWritten;

// A record's time in a form that orders records: the date and time to the second as the
// number yyyymmddhhmmss (an older-series replay record: its seconds), then microseconds.
struct RecordTime {
    qint64 seconds = 0;
    qint64 micros = 0;
    auto operator<=>(const RecordTime&) const = default;
};
// The record written with the greatest time (of those with equal times, the last), without
// CR LF; records may come out of time order. Empty while no record with a sound time came.
extern QString LatestRecord;
extern std::optional<RecordTime> LatestTime;

// The stream brought more than twice what the logger announced: data no longer holds the
// transfer's wait open, and a stream that did not end is told to stop.
extern bool PastAnnounced;

// A line longer than kLongestLine (far more than a logger sends) whose end has not come:
// its characters are dropped up to its end (written, it would be no record, only a file
// no program can read), and they do not hold the transfer's wait open; the transfer says
// so after its wait.
constexpr qsizetype kLongestLine = 1 << 20;
extern bool DroppingLongLine;
extern qint64 LongLineDropped;

// An output file of the schedule failed: nothing more is written in this transfer, and
// the failure is reported once, by the transfer after its wait (the receive path never
// shows a box).
extern bool WriteFailed;
extern QString WriteError;

// Only whole records of the schedule's form reach its files. A line that is none, and is
// none of the stream's own lines either (the end marks, the schedule line of the job-based
// series, an empty line, the older series' no-data replies, the logger's echo of the unload
// command), is no data: a modem's "NO CARRIER", line noise, a record cut by either. The
// stream counts as cut there, as one that ended without its end mark: nothing from that
// line on is written, and the transfer ends.
extern bool StreamCut;
extern QString CutLine;  // the line the stream was cut at, as received
// An older-series "&" inside a line ended the last chunk: the next one tells whether it
// ended the line, and so the data, or was line noise inside a record.
extern bool EndMarkPending;
// The unload command the transfer sent: a logger that echoes it sends it back first.
extern QString UnloadCommand;
extern bool LineSeen;  // a line other than an empty one has come in this transfer

// An older-series record carries no length of its own: one that a modem's line end or
// line noise cut short looks whole. So each is held back until the line after it shows
// that it was: the next record, the end of the data, or a line that cuts the stream but
// begins as a record itself (the noise came after the record held). Held: the record,
// and the empty lines that came after it (counted, so that no run of them grows the
// memory).
extern QString HeldRecord;
extern bool RecordHeld;
extern qint64 HeldEmptyLines;

// The lines of the chunk being handled, as the schedule's files will get them; empty
// between chunks.
struct ChunkLines {
    QByteArray bytes;  // each line and CR LF
    qint64 lines = 0;
    qint64 records = 0;
    // The chunk's record with the greatest time; it points into the chunk or into `held`.
    QStringView latest;
    std::optional<RecordTime> latestTime;
    QStringList held;  // lines put together from more than one piece
};
extern ChunkLines Chunk;

// The state of a schedule's transfer as it is before the unload command goes out.
void StartTransfer();
// Every variable of the receive state as the program starts.
void Reset();

// True for a line of logged data (see RecordsWritten); the line without its CR LF.
bool IsRecord(QStringView line, bool jobBased);
// A job-based line as the logger writes every line of a stream: "D," first, and the
// four-digit length field just before its last five characters equal to the number of
// characters before that field.
bool IsWholeJobLine(QStringView line);
// An older-series record of a CSV schedule: its date (three numbers and "/") and time
// (three numbers and ":"), then values.
bool IsOlderCsvRecord(QStringView line);
// An older-series record of a replay schedule: a type and the schedule's letter (letters
// and digits), its time in seconds (nine digits), then values.
bool IsOlderReplayRecord(QStringView line);
// The line begins as an older-series record does (its date, or its type), whatever
// follows: a record that line noise or a lost carrier spoilt later on, not the end of one
// before it.
bool BeginsAsOlderRecord(QStringView line, bool replay);
// A logger's value: a decimal number or a word of letters in its place (with a sign or
// not), blanks around it, or nothing at all.
bool IsValueField(QStringView field);
// The line as a message shows it: at most 60 characters, control characters as \xNN.
QString ShownLine(QStringView line);
// The schedule line a job-based logger sends ahead of a schedule's records
// ("D,job,n,date,time,fraction,4;L,..."): the line type 4 right after the record time. It
// is written with the stream but is no record: a reply of the schedule line and the end
// line alone brings no data. The one test for it everywhere: a record whose last value
// is 4 also holds ",4;" (before its length field) and is a record all the same.
bool IsScheduleLine(QStringView line);
// An older-series logger's "No Data Found" or "Data Memory Empty" (any letter case): a
// reply, not data, so it is never written into a data file.
bool IsNoDataReply(QStringView line);

}  // namespace modReceive
