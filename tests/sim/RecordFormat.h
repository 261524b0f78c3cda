#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// Times and record lines as the loggers write them.
//
// A logger time is a count of microseconds since 2000-01-01 00:00:00 on the logger's own
// clock (no time zone). The forms on the line:
//   job-based records and ULAST    yyyy/mm/dd,hh:mm:ss,0.ffffff
//   older series, CSV lines        dd/mm/yyyy,hh:mm:ss (mm/dd/yyyy for a month-first logger)
//   older series, ULAST of a CSV   hh:mm:ss,dd/mm/yyyy (same date order)
//   older series, replay lines     the seconds since 2000-01-01 as 9 digits
//   older series, ULAST of replay  day number "," seconds in the day (since 2000-01-01)
// Formatting appends to a byte array and is written for speed: an unload of a million
// records formats every one of them on the fly.
namespace sim {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kSecondsPerDay = 86400;

struct CivilTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micro = 0;
};

CivilTime ToCivil(qint64 us);
// No checks: days past the end of a month carry into the next (31/04 is 01/05).
qint64 FromCivil(const CivilTime& t);

// A time in a fixture file: "2008-05-05 12:00:00", with "/" for "-", "," or "T" for the
// blank, and an optional fraction ".000100" (or the job form ",0.000100").
std::optional<qint64> ParseFixtureTime(const QString& text);
// The job-based form, exactly 28 characters.
std::optional<qint64> ParseJobTime(QByteArrayView text);
// "hh:mm:ss,dd/mm/yyyy", or "hh:mm:ss,mm/dd/yyyy" with dateOrder 2.
std::optional<qint64> ParseOlderTime(QByteArrayView text, int dateOrder);
// "day,seconds", the seconds below 86400 (the next day's start is day + 1, 0).
// Every parser refuses a date the calendar lacks (29/02/2009, 31/04) and a time past 23:59:59.
std::optional<qint64> ParseReplayTime(QByteArrayView text);

void AppendJobTime(QByteArray& out, qint64 us);
// "dd/mm/yyyy,hh:mm:ss" (or month first).
void AppendOlderDateTime(QByteArray& out, qint64 us, int dateOrder);
// The replay line's seconds, zero-padded to 9 digits.
void AppendReplaySeconds(QByteArray& out, qint64 us);
// "yyyy/mm/dd hh:mm:ss", as the job directory shows its first and last record.
QByteArray DirectoryTime(qint64 us);

// Decimal, zero-padded to at least width digits.
void AppendNumber(QByteArray& out, qint64 value, int width = 0);

// CRC-16/ARC (polynomial 0xA001 reflected, initial 0) as four upper-case hex digits.
quint16 Crc16(QByteArrayView bytes);
void AppendHex4(QByteArray& out, quint16 value);

// A job-based record, written in two steps so that the values go straight into the
// line: BeginJobRecord writes "D,job,record,time,1;L,n" and returns where the line
// began; the caller appends ",v1,...,vn"; EndJobRecord adds ";LLLL;CCCC" and CR LF,
// where LLLL is the number of characters before it (one too many with badLength) and
// CCCC the CRC of everything before ";CCCC".
qsizetype BeginJobRecord(QByteArray& out, int job, qint64 record, qint64 us, char letter, int valueCount);
void EndJobRecord(QByteArray& out, qsizetype start, bool badLength = false);
// The schedule line that opens a job-based unload, ahead of the records:
// "D,job,0,time,4;L,n,name1,...,namen;LLLL;CCCC".
void AppendJobScheduleLine(QByteArray& out, int job, qint64 us, char letter, const QList<QByteArray>& names);
// The end record of a job-based unload: it holds ",ABCDEF01;".
void AppendJobEndRecord(QByteArray& out, int job, qint64 sent, qint64 us, char letter);

}  // namespace sim
