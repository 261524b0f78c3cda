// The last-unload files: per logger folder, model and schedule letter, the time just
// after the latest record an unload wrote (records may come out of time order), which the
// next unload command passes to the logger so that only newer records come. The time is
// taken from the records that every output of the schedule took in this transfer, and the
// file moves only after the data it covers is written.

#include <QStringList>
#include <optional>

#include "platform/OutputFile.h"
#include "platform/TextFile.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modTransferNote.h"

namespace {

constexpr int kMicrosPerSecond = 1000000;
constexpr qint64 kSecondsPerDay = 86400;

QString Letter(int slot, int schedule) {
    return frmSmart::ScheduleLetter(slot, schedule);
}

bool ReplaySchedule(int slot, int schedule) {
    return vms::CsvOutput[slot][schedule] == 0;
}

QString ModelInPath(int slot) {
    return sf::ModelInFileName(vms::Model[slot]);
}

// LoggerDir & Model & L & ".ini", or "f.ini" for an older-series replay schedule.
QString UlastPath(int slot, int schedule, bool replayForm) {
    return sf::LoggerDir + ModelInPath(slot) + Letter(slot, schedule) +
           (replayForm ? QStringLiteral("f.ini") : QStringLiteral(".ini"));
}

// A job's name as part of a file name: letters, digits, "-" and "_" as they are, every
// other byte as "%" and two hex digits, so two jobs never share a name.
QString JobInPath(const QString& job) {
    QString text;
    for (const char c : job.toUtf8()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        if (plain)
            text += QLatin1Char(c);
        else
            text +=
                QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// The last-unload file of a schedule, and what it holds. A job-based logger's time belongs to
// its job: the file of the model and letter is the job's it names (a file that names none
// stays with the job that finds it first); any other job has a file of its own, and one
// without it asks for all its data. A file of the model and letter that stands there but is
// not read is never passed over for another: it is the file, and its reason is said.
struct UlastFile {
    QString path;
    sf::ReadBack read;

    // Its first line; empty when it has none.
    QString firstLine() const {
        return read.lines && !read.lines->isEmpty() ? read.lines->constFirst() : QString();
    }
    // The job a job-based file was written for (its second line); empty for a file written
    // before the files named their job.
    QString job() const { return read.lines && read.lines->size() > 1 ? read.lines->at(1) : QString(); }
};

UlastFile FindUlastFile(int slot, int schedule, const QString& jobName) {
    if (!series::IsJobSeries(vms::Model[slot])) {
        const QString path = UlastPath(slot, schedule, ReplaySchedule(slot, schedule));
        return {path, sf::ReadLoggerFileLines(path)};
    }
    UlastFile main{UlastPath(slot, schedule, false), {}};
    main.read = sf::ReadLoggerFileLines(main.path);
    if (jobName.isEmpty() || !main.read.lines) return main;
    const QString owner = main.job();
    if (owner.isEmpty() || owner == jobName) return main;
    const QString path = sf::LoggerDir + ModelInPath(slot) + Letter(slot, schedule) + QLatin1Char('-') +
                         JobInPath(jobName) + QStringLiteral(".ini");
    return {path, sf::ReadLoggerFileLines(path)};
}

bool AllDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A calendar time to the second, moved on by whole seconds with every carry: second,
// minute, hour, day (by the Gregorian month lengths), month, year.
struct Civil {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

void AddSecond(Civil& t) {
    if (t.second < 59) {
        ++t.second;
        return;
    }
    t.second = 0;
    if (t.minute < 59) {
        ++t.minute;
        return;
    }
    t.minute = 0;
    if (t.hour < 23) {
        ++t.hour;
        return;
    }
    t.hour = 0;
    if (t.day < DaysInMonth(t.year, t.month)) {
        ++t.day;
        return;
    }
    t.day = 1;
    if (t.month < 12) {
        ++t.month;
        return;
    }
    t.month = 1;
    ++t.year;
}

QString Two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

int Number(QStringView text) {
    return text.toInt();
}

// Text known to be digits only (a checked time) as its number: read on every record.
int DigitsValue(QStringView digits) {
    int value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

int DigitsValue(QLatin1StringView digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// yyyy/mm/dd,hh:mm:ss,0.ffffff moved on by one microsecond; nullopt when the text is not
// of that form or the year would need a fifth digit.
std::optional<QString> NextTime28(const QString& stamp) {
    if (!frmSmart::IsValidTime28(stamp)) return std::nullopt;
    const QStringView s(stamp);
    Civil t{Number(s.mid(0, 4)),  Number(s.mid(5, 2)),  Number(s.mid(8, 2)),
            Number(s.mid(11, 2)), Number(s.mid(14, 2)), Number(s.mid(17, 2))};
    int micro = Number(s.mid(22, 6)) + 1;
    if (micro == kMicrosPerSecond) {
        micro = 0;
        AddSecond(t);
    }
    if (t.year > 9999) return std::nullopt;
    return QStringLiteral("%1/%2/%3,%4:%5:%6,0.%7")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(Two(t.month), Two(t.day), Two(t.hour), Two(t.minute), Two(t.second))
        .arg(micro, 6, 10, QLatin1Char('0'));
}

// The date and time fields that begin an older-series CSV line ("dd/mm/yyyy,hh:mm:ss",
// month first when monthFirst), as a calendar time; nullopt when they are not sound.
std::optional<Civil> OlderLineTime(QStringView line, bool monthFirst) {
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    qsizetype end = line.indexOf(QLatin1Char(','), comma + 1);
    if (end < 0) end = line.size();
    const QList<QStringView> date = line.left(comma).split(QLatin1Char('/'));
    const QList<QStringView> time = line.mid(comma + 1, end - comma - 1).split(QLatin1Char(':'));
    if (date.size() != 3 || time.size() != 3) return std::nullopt;
    for (const auto& parts : {date, time})
        for (const QStringView part : parts)
            if (!AllDigits(part) || part.size() > 4) return std::nullopt;
    Civil t;
    t.day = Number(date[monthFirst ? 1 : 0]);
    t.month = Number(date[monthFirst ? 0 : 1]);
    t.year = Number(date[2]);
    t.hour = Number(time[0]);
    t.minute = Number(time[1]);
    t.second = Number(time[2]);
    const bool sound = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) &&
                       t.hour <= 23 && t.minute <= 59 && t.second <= 59 && t.year <= 9999;
    if (!sound) return std::nullopt;
    return t;
}

// hh:mm:ss,dd/mm/yyyy (or mm/dd/yyyy when monthFirst).
QString OlderTimeText(const Civil& t, bool monthFirst) {
    const QString date = monthFirst ? Two(t.month) + QLatin1Char('/') + Two(t.day)
                                    : Two(t.day) + QLatin1Char('/') + Two(t.month);
    return Two(t.hour) + QLatin1Char(':') + Two(t.minute) + QLatin1Char(':') + Two(t.second) +
           QLatin1Char(',') + date + QLatin1Char('/') +
           QStringLiteral("%1").arg(t.year, 4, 10, QLatin1Char('0'));
}

// The third field of an older-series replay line ("R,A,000000000,..."): the record's
// seconds, exactly nine digits; empty otherwise.
QStringView ReplaySeconds(QStringView line) {
    const qsizetype first = line.indexOf(QLatin1Char(','));
    const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(','), first + 1);
    if (second < 0) return {};
    qsizetype end = line.indexOf(QLatin1Char(','), second + 1);
    if (end < 0) end = line.size();
    const QStringView field = line.mid(second + 1, end - second - 1);
    return field.size() == 9 && AllDigits(field) ? field : QStringView();
}

// "day,seconds" as the replay form of the last-unload file writes it.
bool IsReplayTime(const QString& text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return comma > 0 && AllDigits(QStringView(text).left(comma)) &&
           AllDigits(QStringView(text).mid(comma + 1));
}

bool MonthFirst(const QString& dateOrder) {
    return dateOrder == QLatin1String("2");
}

// yyyymmddhhmmss as one number, which orders calendar times.
qint64 Packed(const Civil& t) {
    qint64 n = t.year;
    for (const int part : {t.month, t.day, t.hour, t.minute, t.second})
        n = n * 100 + part;
    return n;
}

}  // namespace

bool frmSmart::StoreTime(int slot, int schedule, const QString& value) {
    const QString path = UlastFilePath(slot, schedule);
    // The records it covers are on the disk first; then the file is written whole (the old
    // one stays when that fails). A job-based file names its job on a second line.
    QStringList lines{value};
    if (series::IsJobSeries(vms::Model[slot]) && !JobName.isEmpty()) lines << JobName;
    // Every file the records went into must still be the one written, where it was written:
    // a file gone (or a link put in its place) would take them with it past the time.
    if (const QString gone = modTransferNote::CheckFiles(); !gone.isEmpty()) {
        UlastNotStored = true;
        const QString text = QStringLiteral("The File ") + gone + engine::kRecordsComeAgain;
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        return false;
    }
    // The rows of these records wait in the work file for the database step, which says so
    // when the file no longer stands as it does now.
    // A time not stored takes the records out again: the file stands as it did before.
    const QString stood = sf::MdbWorkFileStood[schedule];
    const qint64 stoodSize = sf::MdbWorkFileStoodSize[schedule];
    if (sf::WritesMdbWorkFile(slot, schedule)) sf::NoteMdbWorkFile(schedule);
    QString reason = modTransferNote::Sync();
    if (reason.isEmpty()) reason = sf::ReplaceLoggerFile(path, lines);
    if (!reason.isEmpty()) {
        sf::MdbWorkFileStood[schedule] = stood;
        sf::MdbWorkFileStoodSize[schedule] = stoodSize;
        // The transfer then takes its records out of the files again (UnloadSchedule).
        UlastNotStored = true;
        const QString text = QStringLiteral("The Last Unload Time could not be Saved to ") + path +
                             QStringLiteral(" (") + reason +
                             QStringLiteral(
                                 ") : the Records of this Unload were not Kept and come again "
                                 "with the next Unload");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        return false;
    }
    modMessages::AppendToLogFile(modMessages::LogTimeText() + QStringLiteral(": ") + vms::Model[slot] +
                                 QLatin1Char(',') + Letter(slot, schedule) + QLatin1Char(',') + value);
    return true;
}

QString frmSmart::UlastFilePath(int l, int i) const {
    if (Letter(l, i).isEmpty()) return QString();
    return FindUlastFile(l, i, JobName).path;
}

bool frmSmart::IsUlastFileName(int l, int i, const QString& name) {
    return vms::IsSlot(l) && sf::IsLastUnloadFileName(vms::Model[l], Letter(l, i), name);
}

QString frmSmart::ScheduleLetter(int l, int i) {
    if (!vms::IsSlot(l) || i < 0) return QString();
    return series::ScheduleLetters(vms::Model[l]).mid(i, 1);
}

QStringView frmSmart::JobRecordTime(QStringView line) {
    qsizetype from = -1;
    int commas = 0;
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line[k] != QLatin1Char(',')) continue;
        ++commas;
        if (commas == 3) from = k + 1;
        if (commas == 6) return line.mid(from, k - from);
    }
    return from < 0 ? QStringView() : line.mid(from);
}

std::optional<modReceive::RecordTime> frmSmart::RecordTimeOf(QStringView line, int l, int i) {
    if (!engine::IsSlotSchedule(l, i)) return std::nullopt;
    if (series::IsJobSeries(vms::Model[l])) {
        if (!line.startsWith(QLatin1String("D,"))) return std::nullopt;
        // One pass to the sixth comma, which every record of a stream takes: the time lies
        // between the third and the sixth (JobRecordTime), and the schedule line's type 4
        // follows the sixth (modReceive::IsScheduleLine).
        qsizetype third = -1;
        qsizetype sixth = -1;
        int commas = 0;
        for (qsizetype k = 0; k < line.size() && sixth < 0; ++k) {
            if (line[k] != QLatin1Char(',')) continue;
            if (++commas == 3) third = k;
            if (commas == 6) sixth = k;
        }
        if (sixth >= 0 && line.sliced(sixth + 1).startsWith(QLatin1String("4;"))) return std::nullopt;
        const QStringView s = third < 0   ? QStringView()
                              : sixth < 0 ? line.sliced(third + 1)
                                          : line.sliced(third + 1, sixth - third - 1);
        if (!IsValidTime28(s)) return std::nullopt;
        return JobStampTime(s);
    }
    if (ReplaySchedule(l, i)) {
        const QStringView seconds = ReplaySeconds(line);
        if (seconds.isEmpty()) return std::nullopt;
        return modReceive::RecordTime{seconds.toLongLong(), 0};
    }
    const bool monthFirst = isLoaded() && MonthFirst(instance().DateOrder);
    const auto t = OlderLineTime(line, monthFirst);
    if (!t) return std::nullopt;
    return modReceive::RecordTime{Packed(*t), 0};
}

namespace {

template <typename Text>
modReceive::RecordTime StampTime(Text s) {
    const Civil t{DigitsValue(s.sliced(0, 4)),  DigitsValue(s.sliced(5, 2)),  DigitsValue(s.sliced(8, 2)),
                  DigitsValue(s.sliced(11, 2)), DigitsValue(s.sliced(14, 2)), DigitsValue(s.sliced(17, 2))};
    return modReceive::RecordTime{Packed(t), DigitsValue(s.sliced(22, 6))};
}

}  // namespace

modReceive::RecordTime frmSmart::JobStampTime(QStringView s) {
    return StampTime(s);
}

modReceive::RecordTime frmSmart::JobStampTime(QLatin1StringView s) {
    return StampTime(s);
}

namespace {

// A file that stands and was read but holds no time of the schedule's form (emptied, edited,
// or written for another date order) is no first unload either: taking it for one would
// bring every record again. The user deletes it to have all the data again.
const QString kNoTimeInIt =
    QStringLiteral("it holds no Last Unload Time; delete it to Unload all the Data again");

frmSmart::UlastTime Checked(const UlastFile& file, const QString& time) {
    if (!time.isEmpty() || !file.read.lines) return {time, file.path, QString()};
    return {QString(), file.path, kNoTimeInIt};
}

}  // namespace

frmSmart::UlastTime frmSmart::ReadUlastTime(int l, int i) {
    if (StopRequested || Letter(l, i).isEmpty()) return {};
    const UlastFile file = FindUlastFile(l, i, JobName);
    if (!file.read.reason.isEmpty()) return {QString(), file.path, file.read.reason};
    const QString stamp = file.firstLine().left(28);
    // A file written before the files named their job becomes the running job's now, so
    // that a job run later never takes its time.
    if (IsValidTime28(stamp) && !JobName.isEmpty() && file.job().isEmpty()) {
        if (const QString reason = sf::ReplaceLoggerFile(file.path, {stamp, JobName}); !reason.isEmpty())
            engine::FileNotWritten(QStringLiteral("The Job Name could not be Saved to ") + file.path +
                                   QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    return Checked(file, IsValidTime28(stamp) ? stamp : QString());
}

frmSmart::UlastTime frmSmart::ReadUlastTimeVX722(int l, int i) {
    if (StopRequested || Letter(l, i).isEmpty()) return {};
    const bool replay = ReplaySchedule(l, i);
    const UlastFile file = FindUlastFile(l, i, JobName);
    if (!file.read.reason.isEmpty()) return {QString(), file.path, file.read.reason};
    const QString text = file.firstLine();
    if (replay) return Checked(file, IsReplayTime(text) ? text : QString());
    // The check of the schedule named here, in the logger's date order.
    const int savedSchedule = run::CurrentSchedule;
    const int savedLogger = vms::CurrentVeloMiner;
    run::CurrentSchedule = i;
    vms::CurrentVeloMiner = l;
    const bool valid = IsValidTime19(text);
    run::CurrentSchedule = savedSchedule;
    vms::CurrentVeloMiner = savedLogger;
    return Checked(file, valid ? text : QString());
}

QString frmSmart::TimeAfter28(const QString& stamp) {
    return NextTime28(stamp).value_or(QString());
}

QString frmSmart::NextUlastValue(int l, int i, const QString& line) const {
    if (Letter(l, i).isEmpty() || line.isEmpty()) return QString();
    if (series::IsJobSeries(vms::Model[l])) return TimeAfter28(JobRecordTime(line).toString());
    const bool monthFirst = MonthFirst(DateOrder);
    QString value;
    if (ReplaySchedule(l, i)) {
        const QStringView seconds = ReplaySeconds(line);
        if (!seconds.isEmpty()) {
            // The second after the record, carried into the next day at midnight.
            const qint64 next = seconds.toLongLong() + 1;
            value = QString::number(next / kSecondsPerDay) + QLatin1Char(',') +
                    QString::number(next % kSecondsPerDay);
        }
    } else if (auto time = OlderLineTime(line, monthFirst)) {
        AddSecond(*time);
        if (time->year <= 9999) value = OlderTimeText(*time, monthFirst);
    }
    return value.size() >= 4 ? value : QString();
}

QString frmSmart::SaveUlastTime(int l, int i) {
    // A stopped transfer keeps what it wrote, and the time that goes with it.
    if (Letter(l, i).isEmpty()) return QString();
    if (modReceive::RecordsWritten > 0) {
        run::NoDataFound = false;
        run::ScheduleNoData[i] = false;
    }
    // Just after the latest record written, however the records were ordered.
    const QString next = NextUlastValue(l, i, modReceive::LatestRecord);
    if (next.isEmpty()) return QString();
    // The schedule files took the stream into the raw stream file: its time waits for the
    // CSV conversion.
    const bool rawStream = series::WritesJobStream(vms::Model[l]) && vms::CsvOutput[l][i] == 1;
    if (rawStream) {
        PendingUlastTime = PendingTime{l, i, next};
        return next;
    }
    return StoreTime(l, i, next) ? next : QString();
}

void frmSmart::CommitUlastTime(int l, int i, bool complete, const QString& lastConverted) {
    if (Letter(l, i).isEmpty()) return;
    const bool pending = PendingUlastTime.slot == l && PendingUlastTime.schedule == i;
    const QString value = pending ? PendingUlastTime.value : QString();
    PendingUlastTime = PendingTime{};
    if (!pending) return;
    if (complete) {
        StoreTime(l, i, value);
        return;
    }
    // Never past what reached the CSV file: the rest comes again with the next unload.
    if (const auto next = NextTime28(lastConverted)) StoreTime(l, i, *next);
}

void frmSmart::SaveUlastTimeVX722(int l, int i) {
    // Just after the latest record written, however the records were ordered.
    const QString value = NextUlastValue(l, i, modReceive::LatestRecord);
    if (!value.isEmpty()) StoreTime(l, i, value);
}
