/*
 * Turns the data keys of a fixture into a DataScenario and answers the record questions an unload
 * needs. ReadDataKey takes one line at a time and dispatches on the lower-cased key. It returns
 * NotMine for keys outside its set, so the caller can try its own keys. FinishDataKeys must run
 * after the last line, once the series is known. It checks letters, job naming, time order and
 * whole seconds, and adds jobs named only by data keys. A schedule holds either generated records
 * (count, start, interval) or listed ones, never both. firstAtOrAfter and appendValues read
 * records of either kind by index.
 */
#include "tests/sim/ScheduleData.h"

#include <QRegularExpression>
#include <algorithm>

#include "tests/sim/RecordFormat.h"

namespace sim {
namespace {

// Schedule letters of the job-based series; ScheduleStore::letters returns the same set.
constexpr char kJobLetters[] = "ABCDEFGHIJKX";
// Schedule letters of the older series.
constexpr char kOlderLetters[] = "ABCDX";

// Characters a channel name or unit cannot hold: they would end the program text's
// entries early.
bool CleanLabel(const QString& s) {
    // Callers pass the trimmed text, so surrounding blanks are allowed; inner blanks are kept.
    return !s.isEmpty() && !s.contains(QRegularExpression(QStringLiteral("[\"<>,;\\r\\n]")));
}

// A value of a listed record goes onto the line as it is; it cannot hold the line's own
// separators or an end-of-data mark.
bool CleanValue(const QString& s) {
    // Whitespace is refused anywhere in the value, because the value is appended to the line byte
    // for byte.
    return !s.isEmpty() && !s.contains(QRegularExpression(QStringLiteral("[,;&\\s]")));
}

// Allows up to 9 whole digits and up to 6 fraction digits, padded on the right. For example, "1.5"
// gives 1 s plus "500000" µs, which is 1500000. A bare "2" has an empty fraction, which pads to
// "000000". No sign is accepted.
std::optional<qint64> Micros(const QString& seconds) {
    static const QRegularExpression kForm(QStringLiteral(R"(^(\d{1,9})(?:\.(\d{1,6}))?$)"));
    const auto m = kForm.match(seconds);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toLongLong() * kMicrosPerSecond +
           m.captured(2).leftJustified(6, QLatin1Char('0')).toLongLong();
}

// Case-insensitive, so "12 ONCE" gives {12, once}. Digits with no "once" give a fault that fires
// on every stream.
std::optional<StreamFault> ReadFault(const QString& value) {
    static const QRegularExpression kForm(QStringLiteral(R"(^(\d+)(\s+once)?$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = kForm.match(value);
    if (!m.hasMatch()) return std::nullopt;
    return StreamFault{m.captured(1).toLongLong(), m.hasCaptured(2)};
}

// toInt fails on text that is not a number and on numbers beyond int range; both give nullopt, as
// does a value below minimum.
std::optional<int> ReadCount(const QString& value, int minimum) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < minimum) return std::nullopt;
    return n;
}

// "data.JOB.L" -> (JOB, L); "data.L" -> ("", L). The letter is upper-cased; 0 when the
// key has none.
std::pair<QString, char> JobAndLetter(const QString& rest) {
    // The last dot splits the key, so "A.B.C" gives job "A.B" and letter C. Without a dot, dot is
    // -1 and the whole rest must be the single letter.
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    const QString letter = rest.mid(dot + 1);
    if (letter.size() != 1 || !letter[0].isLetter()) return {QString(), 0};
    return {dot < 0 ? QString() : rest.left(dot), letter[0].toUpper().toLatin1()};
}

// An empty value yields an empty list, which still names the letter as having no channels. A
// repeated key replaces the earlier list.
QString ReadChannels(DataScenario& data, char letter, const QString& value) {
    QList<Channel> list;
    for (const QString& entry : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 2 || !CleanLabel(parts[0].trimmed()) || !CleanLabel(parts[1].trimmed()))
            return QStringLiteral("expected name:unit, ... (no quotes, <, >, ; or commas inside)");
        list.append({parts[0].trimmed(), parts[1].trimmed()});
    }
    // 35 is as many ids as ChannelId gives: 1 to 9, then a to z.
    if (list.size() > 35) return QStringLiteral("at most 35 channels");
    data.channels.insert(letter, list);
    return {};
}

QString ReadGenerated(ScheduleRecords& records, const QString& value) {
    // The lazy interval plus an optional "s" lets "every 1.5s" and "every 1.5 s" both read 1.5.
    // The grow part may be absent; its empty capture then reads as 0.
    static const QRegularExpression kForm(
        QStringLiteral(R"(^(\d+)\s+from\s+(.+?)\s+every\s+(\S+?)\s*s?(?:\s+grow\s+(\d+))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = kForm.match(value);
    const auto start = m.hasMatch() ? ParseFixtureTime(m.captured(2)) : std::nullopt;
    const auto interval = m.hasMatch() ? Micros(m.captured(3)) : std::nullopt;
    // A zero interval is refused because firstAtOrAfter divides by it.
    if (!start || !interval || *interval <= 0)
        return QStringLiteral("expected N from yyyy-mm-dd hh:mm:ss[.ffffff] every SECONDS [grow K]");
    if (!records.listed.isEmpty()) return QStringLiteral("this schedule already has listed records");
    records.count = m.captured(1).toLongLong();
    records.startUs = *start;
    records.intervalUs = *interval;
    records.growBy = m.captured(4).toLongLong();
    return {};
}

QString ReadListed(ScheduleRecords& records, const QString& value) {
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    // Text up to the first semicolon is the time. With no semicolon the record carries no values.
    const auto time = ParseFixtureTime(semicolon < 0 ? value : value.left(semicolon));
    if (!time) return QStringLiteral("expected yyyy-mm-dd hh:mm:ss[.ffffff]; value, value, ...");
    // Listed and generated records are exclusive within one schedule, checked in both directions.
    // Listed times are checked for order only in FinishDataKeys.
    if (records.count > 0) return QStringLiteral("this schedule already has generated records");
    ListedRecord record{*time, {}};
    const QString values = semicolon < 0 ? QString() : value.mid(semicolon + 1).trimmed();
    if (!values.isEmpty()) {
        for (const QString& v : values.split(QLatin1Char(','))) {
            if (!CleanValue(v.trimmed())) return QStringLiteral("a value is empty or holds , ; & or a blank");
            record.values.append(v.trimmed().toLatin1());
        }
    }
    records.listed.append(record);
    return {};
}

}  // namespace

qint64 ScheduleRecords::firstAtOrAfter(qint64 us) const {
    if (listed.isEmpty()) {
        if (count == 0 || us <= startUs) return 0;
        // ceil((us - start) / interval), within the records there are.
        const qint64 i = (us - startUs + intervalUs - 1) / intervalUs;
        return std::min(i, count);
    }
    // The binary search relies on strictly rising times, which FinishDataKeys enforces. When every
    // record is earlier, it returns size().
    const auto it = std::lower_bound(listed.cbegin(), listed.cend(), us,
                                     [](const ListedRecord& r, qint64 t) { return r.timeUs < t; });
    return it - listed.cbegin();
}

int ScheduleRecords::appendValues(QByteArray& out, qint64 i, int channelCount) const {
    // Listed records carry their own values and ignore channelCount; i must lie below size().
    if (!listed.isEmpty()) {
        for (const QByteArray& v : listed[i].values) {
            out.append(',');
            out.append(v);
        }
        return static_cast<int>(listed[i].values.size());
    }
    for (int c = 0; c < channelCount; ++c) {
        // A value with three decimals that changes from record to record.
        const qint64 v = ((i + 1) * (2 * c + 7919) + c * 104729) % 100000;
        out.append(',');
        AppendNumber(out, v / 1000);
        out.append('.');
        AppendNumber(out, v % 1000, 3);
    }
    return channelCount;
}

qint64 DataScenario::recordsOfJob(const QString& job) const {
    qint64 total = 0;
    // An unknown job reads as an empty map, giving 0.
    for (const ScheduleRecords& r : schedules.value(job))
        total += r.size();
    return total;
}

QList<Channel> DataScenario::channelsOf(char letter) const {
    // A named letter wins even with an empty list.
    if (channels.contains(letter)) return channels.value(letter);
    qsizetype n = 0;
    // Jobs go in QMap key order. The first one whose schedule for this letter holds records
    // decides the count: 1 for generated records, else the value count of its first listed record.
    // If no job qualifies, the list is empty.
    for (const auto& job : schedules) {
        const auto it = job.constFind(letter);
        if (it == job.constEnd() || it->size() == 0) continue;
        n = it->listed.isEmpty() ? 1 : it->listed.first().values.size();
        break;
    }
    QList<Channel> list;
    for (qsizetype c = 1; c <= n; ++c)
        list.append({QStringLiteral("Ch%1").arg(c), QStringLiteral("V")});
    return list;
}

QList<char> DataScenario::programLetters(const QByteArray& letters) const {
    QList<char> list;
    for (const char letter : letters) {
        // Schedule entries count even when empty, because any data or record key for the letter
        // creates one. The order of the letters argument is kept.
        bool named = channels.contains(letter);
        for (const auto& job : schedules)
            named = named || job.contains(letter);
        if (named) list.append(letter);
    }
    return list;
}

DataKey ReadDataKey(DataScenario& data, const QString& key, const QString& value, QString* why) {
    const QString lower = key.toLower();
    QString error;
    // The part after the prefix keeps its case. operator[] creates the job and schedule on first
    // use; a key with no letter creates nothing.
    auto schedule = [&](int prefix) -> ScheduleRecords* {
        const auto [job, letter] = JobAndLetter(key.mid(prefix));
        if (letter == 0) {
            error = QStringLiteral("expected a schedule letter at the end of the key");
            return nullptr;
        }
        return &data.schedules[job][letter];
    };
    if (lower.startsWith(QLatin1String("channels."))) {
        const auto [job, letter] = JobAndLetter(key.mid(9));
        // Channels are per letter, shared by all jobs, so a job part is refused.
        if (letter == 0 || !job.isEmpty())
            error = QStringLiteral("expected channels.L");
        else
            error = ReadChannels(data, letter, value);
    } else if (lower == QLatin1String("program_text")) {
        data.programText = value;
    } else if (lower.startsWith(QLatin1String("data."))) {
        if (ScheduleRecords* r = schedule(5)) error = ReadGenerated(*r, value);
    } else if (lower.startsWith(QLatin1String("record."))) {
        if (ScheduleRecords* r = schedule(7)) error = ReadListed(*r, value);
    } else if (lower == QLatin1String("date_order")) {
        // Only the exact texts "1" and "2" are accepted.
        if (value == QLatin1String("1") || value == QLatin1String("2"))
            data.dateOrder = value.toInt();
        else
            error = QStringLiteral("expected 1 (day first) or 2 (month first)");
    } else if (lower == QLatin1String("fault_cut_after") || lower == QLatin1String("fault_drop_after")) {
        const auto fault = ReadFault(value);
        if (!fault)
            error = QStringLiteral("expected a number of records, optionally followed by once");
        else
            (lower == QLatin1String("fault_cut_after") ? data.cutAfter : data.dropAfter) = *fault;
    } else if (lower == QLatin1String("fault_bad_length")) {
        // Clearing first makes a repeated key replace the set. A bad entry flags the line but does
        // not stop the good ones from being inserted.
        data.badLength.clear();
        for (const QString& n : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto ordinal = ReadCount(n.trimmed(), 1);
            if (!ordinal) error = QStringLiteral("expected record numbers from 1, separated by commas");
            if (ordinal) data.badLength.insert(*ordinal);
        }
    } else if (lower == QLatin1String("fault_silent_from")) {
        // Kept as given. ScheduleStore matches them with LineIs, which treats an empty word as
        // never matching, so an empty value turns the fault off. The same holds for
        // fault_drop_from and fault_xoff_from.
        data.silentFrom = value;
    } else if (lower == QLatin1String("fault_drop_from")) {
        data.dropFrom = value;
    } else if (lower == QLatin1String("fault_xoff_from")) {
        data.xoffFrom = value;
    } else if (lower == QLatin1String("stream_chunk_records")) {
        const auto n = ReadCount(value, 1);
        if (n) data.chunkRecords = *n;
        if (!n) error = QStringLiteral("expected a whole number from 1");
    } else if (lower == QLatin1String("stream_pause_ms")) {
        const auto n = ReadCount(value, 0);
        if (n) data.pauseMs = *n;
        if (!n) error = QStringLiteral("expected a whole number");
        // ---- faults of the line and the logger during a stream ----
    } else if (lower == QLatin1String("fault_drop_mid_record")) {
        const auto fault = ReadFault(value);
        if (fault) data.dropMidRecord = *fault;
        if (!fault) error = QStringLiteral("expected a number of records, optionally followed by once");
    } else if (lower == QLatin1String("fault_endless")) {
        const QString v = value.toLower();
        // "on" and "1" set endless, "once" also sets endlessOnce, "off" and "0" clear both. Any
        // other text is an error and leaves endless false.
        data.endless = v == QLatin1String("on") || v == QLatin1String("1") || v == QLatin1String("once");
        data.endlessOnce = v == QLatin1String("once");
        if (!data.endless && v != QLatin1String("off") && v != QLatin1String("0"))
            error = QStringLiteral("expected on, once or off");
    } else if (lower == QLatin1String("fault_long_line") || lower == QLatin1String("fault_garbage")) {
        static const QRegularExpression kForm(QStringLiteral(R"(^(\d+)\s+(\d+)(\s+only)?$)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto m = kForm.match(value);
        const bool garbage = lower == QLatin1String("fault_garbage");
        // "only" is accepted just for fault_garbage.
        if (!m.hasMatch() || (!garbage && m.hasCaptured(3))) {
            error = QStringLiteral("expected a number of records and a number of bytes");
        } else if (garbage) {
            data.garbageAfter = m.captured(1).toLongLong();
            data.garbageBytes = m.captured(2).toLongLong();
            data.garbageOnly = m.hasCaptured(3);
        } else {
            data.longLineAfter = m.captured(1).toLongLong();
            data.longLineBytes = m.captured(2).toLongLong();
        }
    } else if (lower == QLatin1String("fault_noise")) {
        const qsizetype blank = value.indexOf(QLatin1Char(' '));
        // The count ends at the first blank; a value starting with a blank is refused. Only the
        // escapes \r and \n are turned into control characters.
        const auto n = blank > 0 ? ReadCount(value.left(blank), 0) : std::nullopt;
        if (n) {
            data.noiseAfter = *n;
            data.noise = value.mid(blank + 1)
                             .trimmed()
                             .replace(QStringLiteral("\\r"), QStringLiteral("\r"))
                             .replace(QStringLiteral("\\n"), QStringLiteral("\n"))
                             .toLatin1();
        }
        if (!n || data.noise.isEmpty()) error = QStringLiteral("expected a number of records and a text");
    } else if (lower == QLatin1String("fault_late_from")) {
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Needs exactly two blank-separated parts, the command word and the milliseconds.
        const auto ms = parts.size() == 2 ? ReadCount(parts[1], 0) : std::nullopt;
        if (ms) data.lateFrom = parts[0];
        if (ms) data.lateMs = *ms;
        if (!ms) error = QStringLiteral("expected a command word and a number of milliseconds");
    } else {
        // why is left untouched, so the caller can try its own keys.
        return DataKey::NotMine;
    }
    if (error.isEmpty()) return DataKey::Taken;
    if (why) *why = error;
    return DataKey::Bad;
}

QString FinishDataKeys(DataScenario& data, bool jobBased, QStringList& jobs) {
    // The checks run in order, and the first failure is returned.
    const QByteArray letters = jobBased ? kJobLetters : kOlderLetters;
    for (auto it = data.channels.cbegin(); it != data.channels.cend(); ++it) {
        if (!letters.contains(it.key()))
            return QStringLiteral("channels.%1: no such schedule on this model").arg(QLatin1Char(it.key()));
    }
    for (auto job = data.schedules.cbegin(); job != data.schedules.cend(); ++job) {
        // Job-based data must name a job, and older-series data must not.
        if (jobBased && job.key().isEmpty())
            return QStringLiteral("the job-based series keeps data per job: data.JOB.L, record.JOB.L");
        if (!jobBased && !job.key().isEmpty())
            return QStringLiteral("the older series has no jobs: data.L, record.L");
        for (auto s = job->cbegin(); s != job->cend(); ++s) {
            const QString name =
                (job.key().isEmpty() ? QString() : job.key() + QLatin1Char('.')) + QLatin1Char(s.key());
            if (!letters.contains(s.key()))
                return QStringLiteral("%1: no such schedule on this model").arg(name);
            const ScheduleRecords& r = *s;
            if (r.growBy > 0 && !r.listed.isEmpty())
                return QStringLiteral("%1: only generated records grow").arg(name);
            // Rising strictly, because firstAtOrAfter depends on it.
            for (qsizetype i = 1; i < r.listed.size(); ++i) {
                if (r.listed[i].timeUs <= r.listed[i - 1].timeUs)
                    return QStringLiteral("%1: listed records must rise in time").arg(name);
            }
            // The older series stamps whole seconds; two records in one second could not be
            // told apart by a last-unload time.
            bool fraction =
                r.listed.isEmpty() && (r.startUs % kMicrosPerSecond || r.intervalUs % kMicrosPerSecond);
            for (const ListedRecord& rec : r.listed)
                fraction = fraction || rec.timeUs % kMicrosPerSecond;
            if (!jobBased && fraction)
                return QStringLiteral("%1: the older series logs whole seconds").arg(name);
        }
        // Only jobs not yet listed are appended, after the existing ones, in job-name order.
        if (jobBased && !jobs.contains(job.key())) jobs.append(job.key());
    }
    // ---- faults of the line and the logger during a stream ----
    for (const auto& job : data.schedules) {
        for (const ScheduleRecords& r : job) {
            // An endless stream only extends generated records, so any listed schedule rules the
            // fault out.
            if (data.endless && !r.listed.isEmpty())
                return QStringLiteral("fault_endless: only generated records go on without end");
        }
    }
    return {};
}

}  // namespace sim
