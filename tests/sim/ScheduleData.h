#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The logged data of a scenario: the schedules' channels (the program text the status
// replies carry), the records of each schedule, the data faults and how fast an unload
// stream leaves. Fixture keys (L is a schedule letter, JOB a job name of the job-based
// series, which the older series leaves out):
//
//   channels.L        = Temp:degC, Flow:l/s     channel names and units; empty: none. They
//                                               go out in Windows-1252 ("°C" is 0xB0 "C")
//   program_text      = <A<1"T","C",>>          the program text sent as it is
//   data.[JOB.]L      = 1000000 from 2008-05-05 12:00:00 every 1 [grow 5]
//                       generated records, each "every" seconds (fractions allowed on the
//                       job-based series); "grow K" logs K more after each complete unload
//   record.[JOB.]L    = 2008-05-05 12:00:00.000100; 1.5, 2.5
//                       one listed record (the key repeats, times rise)
//   date_order        = 1 | 2                   older series: day first, month first
//   fault_cut_after   = N [once]                an unload stream stops after N records
//   fault_drop_after  = N [once]                ... and the link drops
//   fault_bad_length  = 3, 7                    job-based: these records of each unload
//                                               stream (1-based) carry a wrong length
//   fault_silent_from = U                       from the first line whose command word is
//                                               this (or that begins so) nothing answers
//   fault_drop_from   = CHARAC1                 ... the link drops instead (a proxy or a
//                                               line cut in the middle of a dialogue)
//   fault_xoff_from   = CHARAC1                 after its answer to the first such line
//                                               the logger sends XOFF and never XON: a
//                                               line with XON/XOFF flow control holds
//                                               whatever the program sends after it
//   stream_chunk_records = 1000                 records per chunk of an unload stream
//   stream_pause_ms   = 0                       pause between chunks (scaled)
//
// Faults of the line and the logger during a stream:
//   fault_drop_mid_record = N [once]            after N records half of the next one
//                                               goes out, then the link drops (a serial
//                                               line just falls silent)
//   fault_endless     = on | once               the stream never ends: after its records
//                                               later ones keep coming (generated only);
//                                               once: only the first stream
//   fault_long_line   = N BYTES                 after N records a line of BYTES bytes with
//                                               no CR, then nothing more
//   fault_garbage     = N BYTES [only]          after N records BYTES random bytes (any
//                                               value, a fixed seed) and CR LF; the stream
//                                               goes on, or with "only" nothing follows
//   fault_late_from   = WORD MS                 from the first line whose command word is
//                                               WORD (or that begins so) every answer
//                                               comes MS (scaled) late
//   fault_noise       = N TEXT                  after N records the first half of the next
//                                               one, TEXT, then the rest of it: line noise
//                                               inside a record ("\r" and "\n" in TEXT are
//                                               CR and LF, so "\r\nNO CARRIER\r\n" is a
//                                               modem's word in the middle of a record)
namespace sim {

struct Channel {
    QString name;
    QString unit;
};

struct ListedRecord {
    qint64 timeUs = 0;
    QList<QByteArray> values;
};

// The records of one schedule: listed in the fixture, or generated from a count, a start
// and an interval. Record i (0-based) of either kind has a fixed time and values, so an
// unload asked for the records after a time gets exactly the later ones.
struct ScheduleRecords {
    QList<ListedRecord> listed;
    qint64 count = 0;
    qint64 startUs = 0;
    qint64 intervalUs = 0;
    qint64 growBy = 0;

    qint64 size() const { return listed.isEmpty() ? count : listed.size(); }
    qint64 timeAt(qint64 i) const { return listed.isEmpty() ? startUs + i * intervalUs : listed[i].timeUs; }
    // The first record logged at or after the time.
    qint64 firstAtOrAfter(qint64 us) const;
    // ",v1,...,vn" of record i; generated records have channelCount values that never
    // repeat the same text twice in a row. Returns n.
    int appendValues(QByteArray& out, qint64 i, int channelCount) const;
};

// A stream fault: after this many records of an unload stream; once = only the first
// stream that reaches it.
struct StreamFault {
    qint64 afterRecords = -1;
    bool once = false;
    bool set() const { return afterRecords >= 0; }
};

struct DataScenario {
    // Letter -> channels. A letter named with an empty list has no channels.
    QMap<char, QList<Channel>> channels;
    // Job ("" on the older series) -> letter -> records.
    QMap<QString, QMap<char, ScheduleRecords>> schedules;
    QString programText;
    int dateOrder = 1;
    StreamFault cutAfter;
    StreamFault dropAfter;
    QSet<qint64> badLength;
    QString silentFrom;
    QString dropFrom;
    QString xoffFrom;
    int chunkRecords = 1000;
    int pauseMs = 0;

    // ---- faults of the line and the logger during a stream (keys above) ----
    StreamFault dropMidRecord;
    bool endless = false;
    bool endlessOnce = false;
    qint64 longLineAfter = -1;
    qint64 longLineBytes = 0;
    qint64 garbageAfter = -1;
    qint64 garbageBytes = 0;
    bool garbageOnly = false;
    QString lateFrom;
    int lateMs = 0;
    qint64 noiseAfter = -1;
    QByteArray noise;

    // The records a job holds over all its schedules.
    qint64 recordsOfJob(const QString& job) const;
    // The channels of a letter: those named, else one per value of its first listed
    // record (one for generated records) of any job, named Ch1, Ch2, ...
    QList<Channel> channelsOf(char letter) const;
    // The letters that appear in the program text: named by channels.L or holding data.
    QList<char> programLetters(const QByteArray& letters) const;
};

enum class DataKey { NotMine, Taken, Bad };

// One fixture line; key keeps its letter case (job names are case-sensitive).
DataKey ReadDataKey(DataScenario& data, const QString& key, const QString& value, QString* why);
// After the last line, when the model is known: checks letters and times against the
// series, and adds the jobs that only data keys name to the job list. Empty when sound.
QString FinishDataKeys(DataScenario& data, bool jobBased, QStringList& jobs);

}  // namespace sim
