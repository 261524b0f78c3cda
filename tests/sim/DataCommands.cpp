// The data side of a logger as the unload utility reads it: the status replies with the
// schedules' program text, the parameters, the amount of data, the job directory and the
// unload streams of both series.
//
//   STATUS10          "S," and the program text (both modes)
//   STATUS14          job-based: "S,000000,14,"JOB",A2,B1,...," and a CRC of the line
//   P<n>              "P,<n>,<value>"; a line's settings "P25=38" set values
//   2SV, 4SV          older: "2SV:I,0,<data points>:", "4SV:I,0,0:"
//   DIRJOB*           job-based: per job "J,"JOB";<A,channels,first,last,records,interval>...;"
//                     (the name bare without directory_quotes), then "99;;"
//   U"JOB"L[time]     job-based unload: the schedule line "D,...,4;L,...", records
//                     "D,...;LLLL;CCCC", end record ",ABCDEF01;"
//   UL, UL(time)      older unload: CSV lines ("/h") ending "&", or replay lines ("/H")
//                     ending with a ",3::" line and "&"; under "/M" one summary line
//
// Every line ends CR LF. An unload with a time sends only the records logged at or after
// it; a time it cannot read gets "Invalid time".

#include "tests/sim/CommandTable.h"
#include "tests/sim/LoggerSim.h"
#include "tests/sim/RecordFormat.h"
#include "tests/sim/ScheduleStore.h"

namespace sim {
namespace {

QByteArray Latin1(const QString& s) {
    return s.toLatin1();
}

void Status10(LoggerSim& logger, const CommandLine&) {
    logger.reply("S," + logger.schedules().programText() + "\r\n");
}

// The map of the running job's schedules. It begins "000000," and ends in a CRC of the
// line up to it, as a replay header copies it.
void Status14(LoggerSim& logger, const CommandLine&) {
    if (!logger.scenario().jobBased()) return;
    ScheduleStore& store = logger.schedules();
    QByteArray line = "S,000000,14,\"" + Latin1(logger.jobStore().running()) + "\",";
    for (const char letter : store.data().programLetters(store.letters())) {
        line += letter;
        line += QByteArray::number(store.data().channelsOf(letter).size()) + ',';
    }
    AppendHex4(line, Crc16(line));
    logger.reply(line + "\r\n");
}

void Parameter(LoggerSim& logger, const CommandLine& cmd) {
    const QByteArray number = cmd.word.mid(1);
    logger.reply("P," + number + "," + logger.schedules().parameter(number.toInt()) + "\r\n");
}

void StoredValues(LoggerSim& logger, const CommandLine& cmd) {
    if (logger.scenario().jobBased()) return;
    const qint64 points = cmd.word == "2SV" ? logger.schedules().dataPoints() : 0;
    logger.reply(cmd.word + ":I,0," + QByteArray::number(points) + ":\r\n");
}

// The interval of generated records in seconds ("60", "0.5"); 0 for listed ones.
QByteArray IntervalText(const ScheduleRecords& r) {
    if (!r.listed.isEmpty() || r.intervalUs == 0) return "0";
    QByteArray text = QByteArray::number(r.intervalUs / kMicrosPerSecond);
    if (const qint64 fraction = r.intervalUs % kMicrosPerSecond) {
        QByteArray digits;
        AppendNumber(digits, fraction, 6);
        while (digits.endsWith('0'))
            digits.chop(1);
        text += '.' + digits;
    }
    return text;
}

// One line per job; the record count of a schedule is field 5 of its "<L,...>" entry.
void JobDirectory(LoggerSim& logger, const CommandLine&) {
    if (!logger.scenario().jobBased()) return;
    ScheduleStore& store = logger.schedules();
    const QList<char> letters = store.data().programLetters(store.letters());
    QByteArray text;
    for (const JobStore::Job& job : logger.jobStore().jobs()) {
        const QByteArray name = Latin1(job.name);
        text += "J," + (logger.scenario().directoryQuotes ? '"' + name + '"' : name) + ';';
        for (const char letter : letters) {
            const ScheduleRecords* r = store.find(job.name, letter);
            const qint64 n = r ? r->size() : 0;
            text += '<';
            text += letter;
            text += ',' + QByteArray::number(store.data().channelsOf(letter).size()) + ',';
            if (n > 0) text += DirectoryTime(r->timeAt(0)) + ',' + DirectoryTime(r->timeAt(n - 1)) + ',';
            if (n == 0) text += ",,";
            text += QByteArray::number(n) + ',' + (r ? IntervalText(*r) : QByteArray("0")) + '>';
        }
        text += ";\r\n";
    }
    logger.reply(text + "99;;\r\n");
}

// The time in brackets after the schedule letter: none, a time, or an error.
struct Since {
    bool given = false;
    bool valid = true;
    qint64 us = 0;
};

Since ReadSince(QByteArrayView rest, char open, char close,
                const std::function<std::optional<qint64>(QByteArrayView)>& parse) {
    Since since;
    if (rest.isEmpty()) return since;
    since.given = true;
    since.valid = false;
    if (rest.size() < 2 || rest.front() != open || rest.back() != close) return since;
    if (const auto us = parse(rest.sliced(1, rest.size() - 2))) {
        since.valid = true;
        since.us = *us;
    }
    return since;
}

// U"JOB"L or U"JOB"L[yyyy/mm/dd,hh:mm:ss,0.ffffff].
void JobUnload(LoggerSim& logger, const CommandLine& cmd) {
    const Scenario& s = logger.scenario();
    if (!s.jobBased()) return;
    ScheduleStore& store = logger.schedules();
    const QByteArray& text = cmd.text;
    const qsizetype open = text.indexOf("U\"");
    const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 2);
    if (close < 0 || close + 1 >= text.size() || !store.letters().contains(text.at(close + 1))) {
        logger.reply("Bad unload command\r\n");
        return;
    }
    const QString name = QString::fromLatin1(text.mid(open + 2, close - open - 2));
    const char letter = text.at(close + 1);
    if (!logger.jobStore().find(name)) {
        logger.reply("Job " + Latin1(name) + " not found\r\n");
        return;
    }
    const Since since = ReadSince(QByteArrayView(text).sliced(close + 2), '[', ']', ParseJobTime);
    if (!since.valid) {
        logger.reply("Invalid time\r\n");
        return;
    }
    const int job = static_cast<int>(s.jobs.indexOf(name)) + 1;
    const int channels = static_cast<int>(store.data().channelsOf(letter).size());
    ScheduleRecords* r = store.find(name, letter);
    const qint64 from = r ? r->firstAtOrAfter(since.us) : 0;

    UnloadStream::Plan plan;
    plan.records = r ? r->size() - from : 0;
    plan.lengthFaults = true;
    // The schedule line comes first, whether records follow or not.
    QList<QByteArray> names;
    for (const Channel& channel : store.data().channelsOf(letter))
        names << channel.name.toLatin1();
    AppendJobScheduleLine(plan.head, job, since.given ? since.us : (r && r->size() > 0 ? r->timeAt(0) : 0),
                          letter, names);
    plan.line = [r, from, job, letter, channels](QByteArray& out, qint64 k, bool badLength) {
        const qint64 i = from + k;
        const int n = r->listed.isEmpty() ? channels : static_cast<int>(r->listed[i].values.size());
        const qsizetype start = BeginJobRecord(out, job, i + 1, r->timeAt(i), letter, n);
        r->appendValues(out, i, channels);
        EndJobRecord(out, start, badLength);
    };
    plan.tail = [r, from, job, letter, since](QByteArray& out, qint64 sent) {
        AppendJobEndRecord(out, job, sent, sent > 0 ? r->timeAt(from + sent - 1) : since.us, letter);
    };
    plan.completed = [r] {
        if (r) r->count += r->growBy;
    };
    store.stream().start(std::move(plan));
}

// UL or UL(time): time "hh:mm:ss,dd/mm/yyyy" on a CSV line ("/h"), "day,seconds" on a
// replay line ("/H").
void OlderUnload(LoggerSim& logger, const CommandLine& cmd) {
    if (logger.scenario().jobBased()) return;
    ScheduleStore& store = logger.schedules();
    const char letter = cmd.word.at(1);
    ScheduleRecords* r = store.find(QString(), letter);
    const qint64 held = r ? r->size() : 0;
    const QByteArray empty = store.totalRecords() == 0 ? "Data Memory Empty\r\n" : "No Data Found\r\n";
    if (store.summaryMode()) {
        logger.reply(held == 0 ? empty
                               : "Schedule " + QByteArray(1, letter) + ": " + QByteArray::number(held) +
                                     " records\r\n");
        return;
    }
    const bool replay = logger.recordReplies();
    const int dateOrder = store.data().dateOrder;
    const QByteArray rest = cmd.args.value(0);
    const Since since = replay ? ReadSince(rest, '(', ')', ParseReplayTime)
                               : ReadSince(rest, '(', ')', [dateOrder](QByteArrayView t) {
                                     return ParseOlderTime(t, dateOrder);
                                 });
    if (!since.valid) {
        logger.reply("Invalid time\r\n");
        return;
    }
    const qint64 from = r ? r->firstAtOrAfter(since.us) : 0;
    const int channels = static_cast<int>(store.data().channelsOf(letter).size());

    UnloadStream::Plan plan;
    if (held == 0) plan.head = empty;
    plan.records = held - from;
    if (replay) {
        plan.line = [r, from, letter, channels](QByteArray& out, qint64 k, bool) {
            const qint64 i = from + k;
            out.append("R,", 2);
            out.append(letter);
            out.append(',');
            AppendReplaySeconds(out, r->timeAt(i));
            r->appendValues(out, i, channels);
            out.append(",0\r\n", 4);
        };
        plan.tail = [letter, held](QByteArray& out, qint64 sent) {
            if (held > 0) out += "E," + QByteArray(1, letter) + ',' + QByteArray::number(sent) + ",3::\r\n";
            out += '&';
        };
    } else {
        plan.line = [r, from, channels, dateOrder](QByteArray& out, qint64 k, bool) {
            const qint64 i = from + k;
            AppendOlderDateTime(out, r->timeAt(i), dateOrder);
            r->appendValues(out, i, channels);
            out.append("\r\n", 2);
        };
        plan.tail = [](QByteArray& out, qint64) { out += '&'; };
    }
    plan.completed = [r] {
        if (r) r->count += r->growBy;
    };
    store.stream().start(std::move(plan));
}

}  // namespace

void RegisterDataCommands(CommandTable& table) {
    table.addWord("STATUS10", Access::Unlocked, Status10);
    table.addWord("STATUS14", Access::Unlocked, Status14);
    for (int n = 0; n < 100; ++n)
        table.addWord("P" + QByteArray::number(n), Access::Unlocked, Parameter);
    table.addWord("2SV", Access::Unlocked, StoredValues);
    table.addWord("4SV", Access::Unlocked, StoredValues);
    table.addWord("DIRJOB*", Access::Unlocked, JobDirectory);
    table.addWord("U", Access::Unlocked, JobUnload);
    for (const char letter : QByteArray("ABCDX"))
        table.addWord(QByteArray("U") + letter, Access::Unlocked, OlderUnload);
}

}  // namespace sim
