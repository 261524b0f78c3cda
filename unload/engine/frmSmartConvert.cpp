// The conversions that finish a schedule after its transfer: the job-based raw stream
// into CSV lines of the schedule's data file (records of a wrong length go into the
// lost-record report), and the schedule's HTML page, a table of its last rows.
// Files are read and written as streams, so memory stays flat whatever their size; files
// rewritten whole are replaced atomically; a work file is deleted only once what it held
// is written elsewhere, and a write failure is reported once.

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/OutputFile.h"
#include "platform/TextFile.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modTransferNote.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modReply.h"

namespace {

constexpr qsizetype kWriteChunk = 64 * 1024;
// Window events run this often during a long conversion.
constexpr double kEventIntervalMs = 50.0;

const QString kLostListTitle = QStringLiteral(
    "The records with an incorrect length or a time that cannot be read, as they were received:");

QString Letter(int slot, int schedule) {
    return frmSmart::ScheduleLetter(slot, schedule);
}

bool Valid(int slot, int schedule) {
    return !Letter(slot, schedule).isEmpty();
}

// Reads a text file line by line, without line ends, one character a byte. A missing
// file reads as empty; one that exists but cannot be read counts as failed, as does one
// that is no plain file or a link (never read through, never waited on). The file is
// read in large blocks and each line goes into the caller's string, whose room is reused:
// a million lines cost no allocation each.
class LineReader {
public:
    // From the offset `from` on, the start of a line.
    explicit LineReader(const QString& path, qint64 from = 0)
        : path_(path), reason_(platform::OpenOutputForReading(file_, path, QIODevice::Unbuffered)) {
        opened_ = file_.isOpen();
        failed_ = !reason_.isEmpty() || (opened_ && from > 0 && !file_.seek(from));
    }
    bool next(QString& line) {
        if (!opened_ || failed_) return false;
        qsizetype end = block_.indexOf('\n', at_);
        while (end < 0 && !ended_) {
            fill();
            if (failed_) return false;
            end = block_.indexOf('\n', at_);
        }
        if (end < 0 && at_ >= block_.size()) return false;
        const qsizetype stop = end < 0 ? block_.size() : end;
        qsizetype size = stop - at_;
        while (size > 0 && block_[at_ + size - 1] == '\r')
            --size;
        line = QLatin1StringView(block_.constData() + at_, size);
        at_ = end < 0 ? block_.size() : end + 1;
        return true;
    }
    bool failed() const { return failed_; }
    QString errorText() const {
        return (reason_.isEmpty() ? file_.errorString() : reason_) + QStringLiteral(" when reading ") + path_;
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;

    // The unread rest moved to the front, and the next block read behind it.
    void fill() {
        block_.remove(0, at_);
        at_ = 0;
        const qsizetype kept = block_.size();
        block_.resize(kept + kBlock);
        const qint64 got = file_.read(block_.data() + kept, kBlock);
        block_.resize(kept + std::max<qint64>(got, 0));
        if (got < 0) failed_ = true;
        if (got <= 0) ended_ = true;
    }

    QFile file_;
    QString path_;
    QString reason_;  // why the file was not opened
    QByteArray block_;
    qsizetype at_ = 0;
    bool opened_ = false;
    bool failed_ = false;
    bool ended_ = false;
};

// A record's CSV line in two parts: its date, time and fraction, and its values.
struct CsvParts {
    QStringView stamp;
    QStringView values;
};

// Reads a text file backwards from its end, a line at a time, each line as LineReader
// gives it, with the offset where it starts. Only the blocks the lines lie in are read,
// so the last lines of a file cost the same however long the file is.
class TailReader {
public:
    explicit TailReader(const QString& path)
        : path_(path), reason_(platform::OpenOutputForReading(file_, path)) {
        opened_ = file_.isOpen();
        failed_ = !reason_.isEmpty();
        end_ = opened_ ? file_.size() : 0;
        bufferStart_ = end_;
    }
    // The line before the one given last; false at the file's start or after a failure.
    bool previous(QString& line, qint64& start) {
        if (!opened_ || failed_ || end_ <= 0) return false;
        // The line ends at end_ with its own LF: the LF before that one ends the line before.
        qint64 lf = -1;
        while (true) {
            const qint64 before = end_ - 1 - bufferStart_;
            const qsizetype at = before > 0 ? buffer_.lastIndexOf('\n', before - 1) : -1;
            if (at >= 0) {
                lf = bufferStart_ + at;
                break;
            }
            if (bufferStart_ == 0) break;
            const qint64 from = std::max<qint64>(0, bufferStart_ - kBlock);
            const qint64 size = bufferStart_ - from;
            if (!file_.seek(from)) return fail();
            const QByteArray block = file_.read(size);
            if (block.size() != size) return fail();
            buffer_.prepend(block);
            bufferStart_ = from;
        }
        start = lf + 1;
        QByteArrayView bytes(buffer_.constData() + (start - bufferStart_), end_ - start);
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        line = modLoggerBytes::FromBytes(bytes);
        buffer_.truncate(start - bufferStart_);
        end_ = start;
        return true;
    }
    bool failed() const { return failed_; }
    QString errorText() const {
        return (reason_.isEmpty() ? file_.errorString() : reason_) + QStringLiteral(" when reading ") + path_;
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;

    bool fail() {
        failed_ = true;
        return false;
    }

    QFile file_;
    QString path_;
    QString reason_;     // why the file was not opened
    QByteArray buffer_;  // the bytes from bufferStart_ to end_
    qint64 bufferStart_ = 0;
    qint64 end_ = 0;
    bool opened_ = false;
    bool failed_ = false;
};

// Writes lines ended by CR LF, as their bytes (modLoggerBytes): appended to a file, or a
// file replaced whole (in place only once everything was written). Lines are gathered and
// written in chunks; after a failure nothing more is written. The files lie in the
// logger's folder: a symbolic link there is never written through.
class LineWriter {
public:
    enum class Mode { Append, Replace };

    // A writer that does not drain itself holds every line until drainNow or finish.
    // An appended file of another user is refused with ownOnly.
    LineWriter(const QString& path, Mode mode, bool drainsItself = true, bool ownOnly = false)
        : path_(path), drainsItself_(drainsItself) {
        if (mode == Mode::Append) {
            // Unbuffered: what a failed write left is not written later, past a cut back.
            append_ = std::make_unique<QFile>(path);
            error_ = platform::OpenOutputFile(
                *append_, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, ownOnly);
            ok_ = error_.isEmpty();
            onDisk_ = ok_ ? append_->size() : 0;
            wasEmpty_ = ok_ && onDisk_ == 0;
        } else {
            replace_ = std::make_unique<platform::OutputReplacement>(path);
            error_ = replace_->open();
            ok_ = error_.isEmpty();
        }
    }

    bool ok() const { return ok_; }
    bool wasEmpty() const { return wasEmpty_; }
    qsizetype pending() const { return buffer_.size(); }
    // An appended file: its size when opened and every byte drained into it since.
    qint64 onDisk() const { return onDisk_; }
    QString errorText() const { return error_ + QStringLiteral(" when writing to ") + path_; }
    // Every line given so far into the file now.
    bool drainNow() {
        drain();
        return ok_;
    }
    // An appended file cut back to the size it had (what was written after that goes).
    void cutBack(qint64 size) { sf::CutBack(append_.get(), size); }
    // The appended file, open.
    const QFile* file() const { return append_.get(); }

    void write(QStringView line) { write(line, {}); }
    // A record's CSV line: its parts joined by a comma.
    void write(const CsvParts& csv) { write(csv.stamp, csv.values); }
    // Everything written and the file closed (put in place when replaced whole).
    bool finish() {
        if (finished_) return ok_;
        finished_ = true;
        drain();
        if (ok_ && replace_) {
            error_ = replace_->commit();
            ok_ = error_.isEmpty();
        } else if (ok_) {
            // Flushed, and kept open until the writer goes: cutBack may still need it.
            ok_ = append_->flush();
            if (!ok_) error_ = append_->errorString();
        }
        return ok_;
    }

private:
    QFileDevice& device() { return append_ ? static_cast<QFileDevice&>(*append_) : replace_->device(); }

    // The line, or the line, a comma and `more`; straight into the buffer, no copy per line.
    void write(QStringView line, std::optional<QStringView> more) {
        if (!ok_) return;
        if (more) {
            modLoggerBytes::AppendBytes(buffer_, line);
            buffer_.append(',');
            modLoggerBytes::AppendLine(buffer_, *more);
        } else {
            modLoggerBytes::AppendLine(buffer_, line);
        }
        if (drainsItself_ && buffer_.size() >= kWriteChunk) drain();
    }

    void drain() {
        if (!ok_ || buffer_.isEmpty()) return;
        const bool written =
            append_ ? sf::AppendBytes(append_.get(), buffer_) : platform::WriteAll(device(), buffer_);
        if (!written) {
            ok_ = false;
            error_ = device().errorString();
            return;
        }
        onDisk_ += buffer_.size();
        buffer_.clear();
    }

    QString path_;
    std::unique_ptr<QFile> append_;
    std::unique_ptr<platform::OutputReplacement> replace_;  // drops what it holds unless finished
    QByteArray buffer_;
    QString error_;
    bool drainsItself_ = true;
    qint64 onDisk_ = 0;
    bool ok_ = false;
    bool wasEmpty_ = false;
    bool finished_ = false;
};

// The first failure of a conversion, reported once as a critical message.
class Failure {
public:
    void note(const QString& text) {
        if (text_.isEmpty()) text_ = text;
    }
    bool any() const { return !text_.isEmpty(); }
    void report() const {
        if (any()) modMessages::ShowMessage(text_, text_, QString(), QString(), modMessages::kCritical);
    }

private:
    QString text_;
};

// Lets window events run about every kEventIntervalMs while a long file is converted.
class EventPacer {
public:
    void tick() {
        if ((++lines_ & 0x3FF) != 0 || watch_.elapsedMs() < kEventIntervalMs) return;
        platform::PumpEvents(0);
        watch_.restart();
    }

private:
    platform::Stopwatch watch_;
    quint32 lines_ = 0;
};

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The four-digit length field just before the line's last five characters equals the
// number of characters before it; neither is 0.
bool RecordLengthMatches(QStringView line) {
    const qsizetype n = line.size();
    if (n < 10) return false;
    int length = 0;
    for (const QChar c : line.sliced(n - 9, 4)) {
        if (!IsDigit(c)) return false;
        length = length * 10 + (c.unicode() - '0');
    }
    return length != 0 && length == n - 9;
}

// The place of the character in the line at or after `from`, or -1: a plain loop, as the
// library's search costs more to set up than a record's few characters take to look at.
qsizetype Find(QStringView line, char16_t c, qsizetype from = 0) {
    for (qsizetype k = from; k < line.size(); ++k)
        if (line[k] == c) return k;
    return -1;
}

// A line's character and a tag's ASCII character are the same but for letter case.
bool SameIgnoringCase(QChar c, char16_t tag) {
    auto lower = [](char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u; };
    return lower(c.unicode()) == lower(tag);
}

// A job-based record line as the conversions see it (tests 1 to 3 of the acceptance
// rule): a "D," line that is neither the end-of-data line nor a ",4;" line of the letter.
// The line holds a tag, which begins with ",", in any letter case. Only the places of the
// line's commas are compared, both tags in one pass: a million records are looked through
// this way fast.
bool IsScheduleRecord(QStringView line, QStringView fourTag) {
    static constexpr char16_t kEndTag[] = u",ABCDEF";
    constexpr qsizetype kEndTagSize = std::size(kEndTag) - 1;
    auto tagAt = [&line](qsizetype at, const char16_t* tag, qsizetype size) {
        if (at + size > line.size()) return false;
        for (qsizetype k = 1; k < size; ++k)
            if (!SameIgnoringCase(line[at + k], tag[k])) return false;
        return true;
    };
    if (!line.startsWith(QLatin1String("D,"))) return false;
    for (qsizetype at = 1; at >= 0; at = Find(line, u',', at + 1))
        if (tagAt(at, kEndTag, kEndTagSize) || tagAt(at, fourTag.utf16(), fourTag.size())) return false;
    return true;
}

// Tests 5 and 6 of the acceptance rule and the CSV line of the record: its date, time and
// fraction, then the values (the second ";" field after its second ","; empty when that
// comma lies past the field's tenth character). nullopt when the record is refused.
std::optional<CsvParts> CsvLineOfRecord(QStringView line) {
    const QStringView stamp = frmSmart::JobRecordTime(line);
    if (!frmSmart::IsValidTime28(stamp)) return std::nullopt;
    const qsizetype open = Find(line, u';');
    if (open < 0) return std::nullopt;
    qsizetype close = Find(line, u';', open + 1);
    if (close < 0) close = line.size();
    const QStringView field = line.mid(open + 1, close - open - 1);
    if (field.isEmpty()) return std::nullopt;
    const qsizetype first = Find(field, u',');
    const qsizetype second = first < 0 ? -1 : Find(field, u',', first + 1);
    const QStringView values = second >= 0 && second < 10 ? field.mid(second + 1) : QStringView();
    return CsvParts{stamp, values};
}

// The schedule's CSV header line without its CR LF; empty when it has no channels.
QString HeaderLine(int slot, int schedule) {
    sf::WriteCsvHeader(slot, schedule, true);
    QString header = sf::CsvHeader;
    if (header.endsWith(QLatin1String("\r\n"))) header.chop(2);
    return header;
}

// A row of the page: every cell escaped, the commas turned into cell borders.
QString TableRow(const QString& line) {
    return QStringLiteral("<tr><td>") +
           line.toHtmlEscaped().replace(QLatin1Char(','), QStringLiteral("</td><td>")) +
           QStringLiteral("</td></tr>");
}

// A line of the rolling window: a data row, not a header line.
bool IsWindowRow(const QString& line) {
    return line.size() > 2 && !line.contains(QLatin1String("Date,Time,"));
}

// The row a line of the window gives to the page: nullopt when it is no row.
using RowOf = std::function<std::optional<QString>(const QString&)>;

std::optional<QString> WindowRowOf(const QString& line) {
    if (!IsWindowRow(line)) return std::nullopt;
    return line;
}

// Where the last `rows` rows of a file lie, found from its end: the offset of the first
// of them and how many there are (fewer when the file holds fewer).
struct RowsTail {
    qint64 from = 0;
    qint64 rows = 0;
};

std::optional<RowsTail> LastRows(const QString& path, qint64 rows, const RowOf& rowOf, Failure& failure) {
    RowsTail tail;
    if (rows <= 0) return tail;
    TailReader in(path);
    EventPacer pacer;
    QString line;
    qint64 start = 0;
    while (tail.rows < rows && in.previous(line, start)) {
        pacer.tick();
        if (!rowOf(line)) continue;
        ++tail.rows;
        tail.from = start;
    }
    if (in.failed()) {
        failure.note(in.errorText());
        return std::nullopt;
    }
    return tail;
}

bool CopyRows(const QString& path, const RowsTail& tail, const RowOf& rowOf, LineWriter& out,
              Failure& failure) {
    if (tail.rows == 0) return true;
    LineReader in(path, tail.from);
    EventPacer pacer;
    QString line;
    while (in.next(line)) {
        pacer.tick();
        if (const auto row = rowOf(line)) out.write(*row);
    }
    if (in.failed()) failure.note(in.errorText());
    return !in.failed();
}

// The window file replaced by the last `rows` rows of itself followed by the rows of the
// new file; only the ends of both files that hold those rows are read. The window stays as
// it was when anything fails.
bool CutWindow(const QString& windowPath, const QString& newRowsPath, const RowOf& newRowOf, int rows,
               Failure& failure) {
    const qint64 keep = std::max(rows, 0);
    const auto fresh = LastRows(newRowsPath, keep, newRowOf, failure);
    if (!fresh) return false;
    const auto earlier = LastRows(windowPath, keep - fresh->rows, WindowRowOf, failure);
    if (!earlier) return false;
    LineWriter out(windowPath, LineWriter::Mode::Replace);
    if (!CopyRows(windowPath, *earlier, WindowRowOf, out, failure) ||
        !CopyRows(newRowsPath, *fresh, newRowOf, out, failure))
        return false;
    if (!out.finish()) failure.note(out.errorText());
    return out.ok();
}

bool WritePage(const QString& pagePath, const QString& header, const QString& windowPath, Failure& failure) {
    LineWriter page(pagePath, LineWriter::Mode::Replace);
    // The rows are the logger's bytes: the page says which character set they are in.
    page.write(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
               QLatin1String(modLoggerBytes::kCharset) + QStringLiteral("\"></head><table border=\"1\">"));
    if (!header.isEmpty()) page.write(TableRow(header));
    LineReader rows(windowPath);
    QString line;
    while (rows.next(line))
        if (IsWindowRow(line)) page.write(TableRow(line));
    page.write(QStringLiteral("</table></html>"));
    if (rows.failed()) {
        failure.note(rows.errorText());
        return false;
    }
    if (!page.finish()) failure.note(page.errorText());
    return page.ok();
}

// LostVX422CSV.txt replaced: the count of the logger's records dropped so far in this
// unload, then those records as received (the list of the earlier schedules' report
// first, when it continues one).
bool WriteLostReport(int slot, double lostRecords, bool continuesList, QFile& newLines, Failure& failure) {
    const QString path = sf::LoggerDir + QStringLiteral("LostVX422CSV.txt");
    LineWriter out(path, LineWriter::Mode::Replace);
    out.write(QStringLiteral(
        "Below is the nunmber of records unloaded by a VX422 and converted to CSV, during the last "
        "unload by KoHaul,"));
    out.write(QStringLiteral(
        "that had an incorrect length. These records were deleted and will not appear in the CSV "
        "data file. Incorrect "));
    out.write(QStringLiteral(
        "record lengths can be caused by the connection to a veloMiner being lost during an unload."));
    out.write(QStringLiteral("Note that record lengths are not checked for VX722 series veloMiners."));
    out.write(QString());
    out.write(QStringLiteral("VX422 with the description ") + vms::Description[slot]);
    out.write(QStringLiteral("Time of Unload = ") + modMessages::LogTimeText());
    out.write(QString());
    out.write(QStringLiteral("Number of Lost Records = ") +
              QString::number(static_cast<qint64>(lostRecords)));
    out.write(QString());
    out.write(kLostListTitle);
    QString line;
    if (continuesList) {
        LineReader old(path);
        bool inList = false;
        while (old.next(line)) {
            if (inList) out.write(line);
            inList = inList || line == kLostListTitle;
        }
    }
    if (newLines.isOpen() && newLines.seek(0)) {
        while (!newLines.atEnd()) {
            QByteArray bytes = newLines.readLine();
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
            out.write(modLoggerBytes::FromBytes(bytes));
        }
    }
    if (!out.finish()) failure.note(out.errorText());
    return out.ok();
}

// "Converting File to ..." on the status line and in the log.
void ShowConverting(const QString& english, int entry) {
    modMessages::ShowMessage(english + QStringLiteral(" ..."), GetLangText(entry) + QStringLiteral(" ..."),
                             QString(), QString(), modMessages::kStatusOnly);
}

// The end of every job-based conversion: a pause with the bar back at 0.
void FinishJobConversion(frmSmart& window) {
    modReply::Delay(1000);
    window.pbStatus.setValue(0);
}

void FinishHtmlDataToCsv(frmSmart& window) {
    FinishJobConversion(window);
    window.setWindowTitle(QStringLiteral(" Done"));
}

}  // namespace

bool frmSmart::CheckRecordLength(const QString& line) {
    if (RecordLengthMatches(line)) return true;
    LostRecords += 1;
    return false;
}

bool frmSmart::ConvertToCsv(int l, int i) {
    // A stopped transfer is converted all the same: what it received must reach the CSV
    // file before the raw stream file goes.
    if (!Valid(l, i)) return true;
    ShowConverting(QStringLiteral("Converting File to CSV"), 976);
    const QString header = HeaderLine(l, i);
    const QString rawPath = sf::RawStreamFile();
    const QString fourTag = QStringLiteral(",4;") + Letter(l, i);
    Failure failure;

    // The data file and the database work file move on together: the lines go into both
    // at once, and when either fails both are cut back to where both held the same
    // records, so the last-unload time covers no line that one of them lacks.
    LineReader in(rawPath);
    LineWriter dataOut(sf::DataFilePath[l][i], LineWriter::Mode::Append, false);
    if (dataOut.wasEmpty() && !header.isEmpty()) dataOut.write(header);
    std::optional<LineWriter> mdb;
    // Without a header (no channels) the database cannot take the rows: no work file.
    if (sf::WritesMdbWorkFile(l, i) && !header.isEmpty()) {
        sf::DropUnusableMdbWorkFile(i);
        mdb.emplace(sf::MdbWorkFile(i), LineWriter::Mode::Append, false, true);
        // Into a work file whose rows wait too: this unload's rows go under their own header.
        mdb->write(header);
    }
    const double lostBefore = LostRecords;
    QTemporaryFile lostLines;
    auto lose = [&lostLines](const QString& record) {
        if (lostLines.isOpen() || lostLines.open()) lostLines.write(modLoggerBytes::Bytes(record) + "\r\n");
    };
    // The time of the record with the greatest time among the lines given to the files,
    // and among those both files hold.
    struct Latest {
        QString stamp;
        std::optional<modReceive::RecordTime> time;
    };
    Latest given;
    Latest held;
    qint64 dataHeld = dataOut.onDisk();
    qint64 mdbHeld = mdb ? mdb->onDisk() : 0;
    // Both files hold the same records: the note of the transfer says which time covers them.
    auto covered = [&] {
        modTransferNote::Commit(TimeAfter28(held.stamp), {dataOut.file(), mdb ? mdb->file() : nullptr});
    };
    auto drainBoth = [&] {
        if (!dataOut.drainNow() || (mdb && !mdb->drainNow())) return;
        dataHeld = dataOut.onDisk();
        mdbHeld = mdb ? mdb->onDisk() : 0;
        held = given;
        covered();
    };
    // A job-based record's time is read from the stamp its CSV line already checked.
    const bool jobTimes = engine::IsSlotSchedule(l, i) && series::IsJobSeries(vms::Model[l]);
    auto timeOf = [&](QStringView record, const CsvParts& csv) -> std::optional<modReceive::RecordTime> {
        if (!jobTimes) return RecordTimeOf(record, l, i);
        if (rx::IsScheduleLine(record)) return std::nullopt;
        return JobStampTime(csv.stamp);
    };
    EventPacer pacer;
    QString line;
    while (dataOut.ok() && (!mdb || mdb->ok()) && in.next(line)) {
        pacer.tick();
        if (!IsScheduleRecord(line, fourTag)) continue;
        if (!CheckRecordLength(line)) {
            lose(line);
            continue;
        }
        const auto csv = CsvLineOfRecord(line);
        if (!csv) {
            // A record whose time cannot be read, or without values: reported as lost.
            LostRecords += 1;
            lose(line);
            continue;
        }
        dataOut.write(*csv);
        if (mdb) mdb->write(*csv);
        const auto time = timeOf(line, *csv);
        if (time && (!given.time || *time >= *given.time)) {
            given.time = time;
            // The string's room is reused from record to record.
            given.stamp.resize(0);
            given.stamp.append(csv->stamp);
        }
        if (dataOut.pending() >= kWriteChunk || (mdb && mdb->pending() >= kWriteChunk)) drainBoth();
    }
    if (in.failed()) failure.note(in.errorText());
    const bool dataDone = dataOut.finish();
    const bool mdbDone = !mdb || mdb->finish();
    if (!dataDone) failure.note(dataOut.errorText());
    if (!mdbDone) failure.note(mdb->errorText());
    if (dataDone && mdbDone) {
        held = given;
        covered();
    } else {
        dataOut.cutBack(dataHeld);
        if (mdb) mdb->cutBack(mdbHeld);
    }

    FinishJobConversion(*this);
    const bool converted = !failure.any();
    if (LostRecords > 0) WriteLostReport(l, LostRecords, lostBefore > 0, lostLines, failure);
    if (!failure.any()) sf::RemoveRawStreamFile();
    CommitUlastTime(l, i, converted, held.stamp);
    failure.report();
    // Nothing is dropped without a word: the report lists what this schedule lost.
    if (LostRecords > lostBefore) {
        const QString text = QString::number(static_cast<qint64>(LostRecords - lostBefore)) +
                             QStringLiteral(" Records could not be Converted to CSV : see ") + sf::LoggerDir +
                             QStringLiteral("LostVX422CSV.txt");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    }
    return !failure.any();
}

void frmSmart::ConvertToHtml(int l, int i) {
    if (!Valid(l, i)) return;
    ShowConverting(QStringLiteral("Converting File to HTML"), 975);
    const QString htmlDir = sf::LoggerDir + QStringLiteral("html/");
    const QString letter = Letter(l, i);
    const QString dataPath = htmlDir + QStringLiteral("htmldata") + letter + QStringLiteral(".txt");
    const QString windowPath = htmlDir + QStringLiteral("htmlwindow") + letter + QStringLiteral(".txt");
    Failure failure;

    // The transfer's rows in CSV form: the older series' lines already are; a job-based
    // record gives the line the CSV conversion gives it. Records of a wrong length are
    // counted and reported by the CSV conversion; the page only leaves them out.
    const bool jobBased = series::IsJobSeries(vms::Model[l]);
    RowOf newRowOf = WindowRowOf;
    if (jobBased) {
        newRowOf = [fourTag = QStringLiteral(",4;") + letter](const QString& line) -> std::optional<QString> {
            if (!IsScheduleRecord(line, fourTag) || !RecordLengthMatches(line)) return std::nullopt;
            const std::optional<CsvParts> parts = CsvLineOfRecord(line);
            if (!parts) return std::nullopt;
            QString csv;
            csv.reserve(parts->stamp.size() + 1 + parts->values.size());
            csv.append(parts->stamp).append(QLatin1Char(',')).append(parts->values);
            if (!IsWindowRow(csv)) return std::nullopt;
            return csv;
        };
    }
    const bool cut = CutWindow(windowPath, dataPath, newRowOf, vms::HtmlRows[l][i], failure);
    if (jobBased) FinishHtmlDataToCsv(*this);
    // The HTML data file goes only once its rows are in the window, so a failure here
    // leaves them for the next unload's page.
    if (cut) {
        // In the html folder as the unload opened it: never through a link put in its place.
        const platform::OutputFolder html = sf::HeldLoggerFolder().enter(QStringLiteral("html"));
        html.remove(QStringLiteral("htmldata") + letter + QStringLiteral(".txt"));
        // The CSV work file earlier versions left beside it.
        html.remove(QStringLiteral("htmlcsvdata") + letter + QStringLiteral(".txt"));
    }
    QString pagePath = sf::HtmlFilePath[l][i];
    if (pagePath.isEmpty()) pagePath = htmlDir + letter + QStringLiteral(".htm");
    WritePage(pagePath, HeaderLine(l, i), windowPath, failure);
    failure.report();
}
