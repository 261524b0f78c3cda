// The conversions that finish a schedule after its transfer: the job-based raw stream
// into CSV lines of the schedule's data file (records of a wrong length go into the
// lost-record report), and the schedule's HTML page, a table of its last rows.
// Files are read and written as streams, so memory stays flat whatever their size; files
// rewritten whole are replaced atomically; a work file is deleted only once what it held
// is written elsewhere, and a write failure is reported once.

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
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

// What a reader does where no file is: a file the transfer wrote must be there (one that
// went, or a folder put in the place of the logger's, is a failure, never no rows); a file
// of earlier unloads may not be there yet.
enum class Missing { Fails, ReadsEmpty };

// The system's reason for a file that is not there.
QString NotThere() {
    return QString::fromLocal8Bit(std::strerror(ENOENT));
}

// What went wrong reading a file: it is not the file the run wrote there, as long as written
// (`change`), it could not be opened (`reason`), or a read failed.
QString ReadErrorText(const QString& path, const QString& change, const QString& reason, const QFile& file) {
    if (!change.isEmpty()) return sf::NotAsWrittenText(path, change);
    return (reason.isEmpty() ? file.errorString() : reason) + QStringLiteral(" when reading ") + path;
}

// Reads a text file of the logger's folder line by line, without line ends, one character
// a byte, in the folder the run holds. One that exists but cannot be read counts as
// failed, as does one that is no plain file or a link (never read through, never waited
// on). A file the run wrote is read only while it is that file, as long as written: looked
// at as it is opened and again once its end is read (changed() says it was not). The file is
// read in large blocks and each line goes into the caller's string, whose room is reused, or
// is seen where it lies in the block: a million lines cost no allocation each.
class LineReader {
public:
    // From the offset `from` on, the start of a line.
    LineReader(const QString& path, Missing missing, qint64 from = 0)
        : path_(path), reason_(sf::OpenWrittenForReading(file_, path, QIODevice::Unbuffered, &change_)) {
        opened_ = file_.isOpen();
        if (!opened_ && reason_.isEmpty() && missing == Missing::Fails) reason_ = NotThere();
        failed_ = !reason_.isEmpty() || (opened_ && from > 0 && !file_.seek(from));
    }
    bool next(QString& line) {
        QLatin1StringView bytes;
        if (!next(bytes)) return false;
        line = bytes;
        return true;
    }
    // The line's bytes where they lie, until the next call.
    bool next(QLatin1StringView& line) {
        if (!opened_ || failed_) return false;
        qsizetype end = NewLine();
        while (end < 0 && !ended_) {
            fill();
            if (failed_) return false;
            end = NewLine();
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
    // The file is not the one the run wrote, as long as written.
    const QString& changed() const { return change_; }
    QString errorText() const { return ReadErrorText(path_, change_, reason_, file_); }

private:
    static constexpr qsizetype kBlock = 256 * 1024;

    // The place of the next LF in the block, or -1.
    qsizetype NewLine() const {
        const char* const bytes = block_.constData();
        const void* const lf = std::memchr(bytes + at_, '\n', static_cast<size_t>(block_.size() - at_));
        return lf ? static_cast<const char*>(lf) - bytes : -1;
    }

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
        // Read to its end: still the file written, as long as written, at its name.
        if (got == 0) change_ = sf::WrittenFileChange(path_, &file_);
        if (!change_.isEmpty()) failed_ = true;
    }

    QFile file_;
    QString path_;
    QString change_;  // how the file differs from what the run wrote (before reason_, which sets it)
    QString reason_;  // why the file was not opened
    QByteArray block_;
    qsizetype at_ = 0;
    bool opened_ = false;
    bool failed_ = false;
    bool ended_ = false;
};

// A record's CSV line in two parts: its date, time and fraction, and its values, as the
// line's bytes.
struct CsvParts {
    QLatin1StringView stamp;
    QLatin1StringView values;
};

// Reads a text file backwards from its end, a line at a time, each line as LineReader
// gives it, with the offset where it starts. Only the blocks the lines lie in are read,
// so the last lines of a file cost the same however long the file is.
class TailReader {
public:
    TailReader(const QString& path, Missing missing)
        : path_(path), reason_(sf::OpenWrittenForReading(file_, path, {}, &change_)) {
        opened_ = file_.isOpen();
        if (!opened_ && reason_.isEmpty() && missing == Missing::Fails) reason_ = NotThere();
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
    QString errorText() const { return ReadErrorText(path_, change_, reason_, file_); }

private:
    static constexpr qint64 kBlock = 64 * 1024;

    bool fail() {
        failed_ = true;
        return false;
    }

    QFile file_;
    QString path_;
    QString change_;     // how the file differs from what the run wrote (before reason_, which sets it)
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
        // In the folder the run holds, whatever the logger folder's path names by now.
        if (mode == Mode::Append) {
            // Unbuffered: what a failed write left is not written later, past a cut back.
            error_ = sf::OpenLoggerFileForAppending(append_, path, ownOnly);
            ok_ = error_.isEmpty();
            onDisk_ = ok_ ? append_->size() : 0;
            wasEmpty_ = ok_ && onDisk_ == 0;
        } else {
            replace_ = sf::LoggerFileReplacement(path);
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
    // A record's CSV line: its parts joined by a comma, their bytes as they are.
    void write(const CsvParts& csv) {
        if (!ok_) return;
        const qsizetype at = buffer_.size();
        buffer_.resize(at + csv.stamp.size() + csv.values.size() + 3);
        // Parts may be empty, with no bytes behind them.
        char* to = std::copy_n(csv.stamp.data(), csv.stamp.size(), buffer_.data() + at);
        *to++ = ',';
        to = std::copy_n(csv.values.data(), csv.values.size(), to);
        *to++ = '\r';
        *to = '\n';
        if (drainsItself_ && buffer_.size() >= kWriteChunk) drain();
    }
    // Everything written and the file closed (put in place when replaced whole).
    bool finish() {
        if (finished_) return ok_;
        finished_ = true;
        drain();
        if (ok_ && replace_) {
            error_ = replace_->commit();
            ok_ = error_.isEmpty();
            // Read back later in this run (the window by its page, the report by the next).
            if (ok_) sf::NoteReplaced(path_, *replace_);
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
        // Emptied, its room kept for the next lines.
        buffer_.resize(0);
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

// The four-digit length field just before the line's last five characters equals the
// number of characters before it; neither is 0.
bool RecordLengthMatches(QLatin1StringView line) {
    const qsizetype n = line.size();
    if (n < 10) return false;
    int length = 0;
    for (const char c : line.sliced(n - 9, 4)) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + (c - '0');
    }
    return length != 0 && length == n - 9;
}

// A line's byte and a tag's ASCII character are the same but for letter case.
bool SameIgnoringCase(char c, char tag) {
    auto lower = [](char u) { return u >= 'A' && u <= 'Z' ? char(u + 32) : u; };
    return lower(c) == lower(tag);
}

// The bytes of the word equal to `b`: the top bit of each such byte set, no other bit.
quint64 BytesEqual(quint64 word, char b) {
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    const quint64 x = word ^ (kOnes * static_cast<unsigned char>(b));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Calls visit with the place of every ',' and ';' of the bytes, in order: eight bytes are
// looked at a time, as most of a record's bytes are neither.
template <typename Visit>
void ForEachSeparator(const char* c, qsizetype n, Visit&& visit) {
    qsizetype k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 8 <= n; k += 8) {
            quint64 word = 0;
            std::memcpy(&word, c + k, 8);
            for (quint64 m = BytesEqual(word, ',') | BytesEqual(word, ';'); m != 0; m &= m - 1)
                visit(k + std::countr_zero(m) / 8);
        }
    }
    for (; k < n; ++k)
        if (c[k] == ',' || c[k] == ';') visit(k);
}

// What the conversions read of a job-based record line, found in one pass over its bytes
// (a million records are looked through this way fast): where its fields lie, and whether
// it holds a tag that makes it no record of the schedule.
class JobRecord {
public:
    // fourTag: "4;" and the schedule's letter.
    JobRecord(QLatin1StringView line, QLatin1StringView fourTag) : line_(line) {
        static constexpr char kEndTag[] = "ABCDEF";
        auto tagAt = [&line](qsizetype at, const char* tag, qsizetype size) {
            if (at + size > line.size()) return false;
            for (qsizetype k = 0; k < size; ++k)
                if (!SameIgnoringCase(line[at + k].toLatin1(), tag[k])) return false;
            return true;
        };
        const char* const c = line.data();
        ForEachSeparator(c, line.size(), [&](qsizetype k) {
            if (c[k] == ';') {
                if (semicolons_ < 2) semicolon_[semicolons_++] = k;
                return;
            }
            if (commas_ < 6) comma_[commas_++] = k;
            // Tests 2 and 3 of the acceptance rule: the end-of-data line, a ",4;" line of the letter.
            tagged_ = tagged_ || tagAt(k + 1, kEndTag, 6) || tagAt(k + 1, fourTag.data(), fourTag.size());
        });
    }

    // Tests 1 to 3 of the acceptance rule: a "D," line that is neither the end-of-data line
    // nor a ",4;" line of the letter (either tag in any letter case).
    bool IsScheduleRecord() const { return At(0) == 'D' && At(1) == ',' && !tagged_; }
    // The schedule line ("D,job,n,date,time,fraction,4;L,..."): line type 4 after the time.
    bool IsScheduleLine() const {
        return commas_ == 6 && At(comma_[5] + 1) == '4' && At(comma_[5] + 2) == ';';
    }
    // Fields 4 to 6 with their commas, as frmSmart::JobRecordTime gives them.
    QLatin1StringView Stamp() const {
        if (commas_ < 3) return {};
        const qsizetype from = comma_[2] + 1;
        return commas_ == 6 ? line_.sliced(from, comma_[5] - from) : line_.sliced(from);
    }
    // Tests 5 and 6 of the acceptance rule and the CSV line of the record: its date, time
    // and fraction, then the values (the second ";" field after its second ","; empty when
    // that comma lies past the field's tenth character). nullopt when the record is refused.
    std::optional<CsvParts> CsvLine() const {
        const QLatin1StringView stamp = Stamp();
        if (!frmSmart::IsValidTime28(stamp) || semicolons_ == 0) return std::nullopt;
        const qsizetype open = semicolon_[0];
        const qsizetype close = semicolons_ == 2 ? semicolon_[1] : line_.size();
        const QLatin1StringView field = line_.sliced(open + 1, close - open - 1);
        if (field.isEmpty()) return std::nullopt;
        // The second comma counts only within the field's first ten characters.
        qsizetype second = -1;
        for (qsizetype k = 0, seen = 0; k < std::min<qsizetype>(field.size(), 10) && second < 0; ++k)
            if (field.data()[k] == ',' && ++seen == 2) second = k;
        return CsvParts{stamp, second >= 0 ? field.sliced(second + 1) : QLatin1StringView()};
    }

private:
    // The byte at the place, or NUL past the line's end.
    char At(qsizetype k) const { return k < line_.size() ? line_.data()[k] : '\0'; }

    QLatin1StringView line_;
    std::array<qsizetype, 6> comma_{};
    std::array<qsizetype, 2> semicolon_{};
    int commas_ = 0;
    int semicolons_ = 0;
    bool tagged_ = false;
};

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

std::optional<RowsTail> LastRows(const QString& path, Missing missing, qint64 rows, const RowOf& rowOf,
                                 Failure& failure) {
    RowsTail tail;
    TailReader in(path, missing);
    if (in.failed()) {
        failure.note(in.errorText());
        return std::nullopt;
    }
    if (rows <= 0) return tail;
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
    LineReader in(path, Missing::Fails, tail.from);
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
    // The transfer's rows must be there; the window is not before a schedule's first page.
    const auto fresh = LastRows(newRowsPath, Missing::Fails, keep, newRowOf, failure);
    if (!fresh) return false;
    const auto earlier = LastRows(windowPath, Missing::ReadsEmpty, keep - fresh->rows, WindowRowOf, failure);
    if (!earlier) return false;
    LineWriter out(windowPath, LineWriter::Mode::Replace);
    if (!CopyRows(windowPath, *earlier, WindowRowOf, out, failure) ||
        !CopyRows(newRowsPath, *fresh, newRowOf, out, failure))
        return false;
    if (!out.finish()) failure.note(out.errorText());
    return out.ok();
}

bool WritePage(const QString& pagePath, const QString& header, const QString& windowPath, Missing missing,
               Failure& failure) {
    LineWriter page(pagePath, LineWriter::Mode::Replace);
    // The rows are the logger's bytes: the page says which character set they are in.
    page.write(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
               QLatin1String(modLoggerBytes::kCharset) + QStringLiteral("\"></head><table border=\"1\">"));
    if (!header.isEmpty()) page.write(TableRow(header));
    LineReader rows(windowPath, missing);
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
    const QString path = sf::LoggerDir + sf::kLostReportName;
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
        LineReader old(path, Missing::ReadsEmpty);
        bool inList = false;
        while (old.next(line)) {
            if (inList) out.write(line);
            inList = inList || line == kLostListTitle;
        }
        // The list of the earlier schedules is not the one written: this schedule's records
        // are listed alone (what was written here so far is dropped).
        if (old.failed()) {
            failure.note(old.errorText());
            return WriteLostReport(slot, lostRecords, false, newLines, failure);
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
    if (RecordLengthMatches(QLatin1StringView(line.toLatin1()))) return true;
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
    const QByteArray fourTag = "4;" + Letter(l, i).toLatin1();
    Failure failure;

    // The data file and the database work file move on together: the lines go into both
    // at once, and when either fails both are cut back to where both held the same
    // records, so the last-unload time covers no line that one of them lacks.
    // The stream the transfer wrote, in the folder the run holds: one that is not there is
    // a failure, never a stream without records.
    LineReader in(rawPath, Missing::Fails);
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
    // file-door: made new (O_EXCL, 0600) in TMPDIR at a name no one can guess, removed by itself.
    QTemporaryFile lostLines;
    auto lose = [&lostLines](QLatin1StringView record) {
        if (!lostLines.isOpen() && !lostLines.open()) return;
        lostLines.write(record.data(), record.size());
        lostLines.write("\r\n", 2);
    };
    // The time of the record with the greatest time among the lines given to the files,
    // and among those both files hold.
    struct Latest {
        std::array<char, 28> stamp{};  // its record's date, time and fraction, as IsValidTime28 takes them
        std::optional<modReceive::RecordTime> time;
        QString text() const { return time ? QString::fromLatin1(stamp.data(), stamp.size()) : QString(); }
    };
    Latest given;
    Latest held;
    qint64 dataHeld = dataOut.onDisk();
    qint64 mdbHeld = mdb ? mdb->onDisk() : 0;
    // Both files hold the same records: the note of the transfer says which time covers them.
    auto covered = [&] {
        modTransferNote::Commit(TimeAfter28(held.text()), {dataOut.file(), mdb ? mdb->file() : nullptr});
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
    QString characters;  // a line as characters, where a rule of other lines needs it so
    auto timeOf = [&](QLatin1StringView line, const JobRecord& record,
                      const CsvParts& csv) -> std::optional<modReceive::RecordTime> {
        if (!jobTimes) {
            characters = line;
            return RecordTimeOf(characters, l, i);
        }
        if (record.IsScheduleLine()) return std::nullopt;
        return JobStampTime(csv.stamp);
    };
    // The raw stream's lines are taken as the bytes they are: a record's CSV line is its own
    // bytes, as the logger sent them.
    EventPacer pacer;
    QLatin1StringView line;
    while (dataOut.ok() && (!mdb || mdb->ok()) && in.next(line)) {
        pacer.tick();
        const JobRecord record(line, QLatin1StringView(fourTag));
        if (!record.IsScheduleRecord()) continue;
        if (!RecordLengthMatches(line)) {
            LostRecords += 1;
            lose(line);
            continue;
        }
        const auto csv = record.CsvLine();
        if (!csv) {
            // A record whose time cannot be read, or without values: reported as lost.
            LostRecords += 1;
            lose(line);
            continue;
        }
        dataOut.write(*csv);
        if (mdb) mdb->write(*csv);
        const auto time = timeOf(line, record, *csv);
        if (time && (!given.time || *time >= *given.time)) {
            given.time = time;
            // A stamp its CSV line checked (IsValidTime28) is 28 characters long.
            std::copy_n(csv->stamp.data(), given.stamp.size(), given.stamp.begin());
        }
        if (dataOut.pending() >= kWriteChunk || (mdb && mdb->pending() >= kWriteChunk)) drainBoth();
    }
    // The stream is not what the transfer wrote (cut, saved over, another file at its name):
    // none of the records go on from it, and the transfer's records come again.
    const bool streamChanged = !in.changed().isEmpty();
    if (streamChanged) failure.note(in.errorText() + engine::kRecordsComeAgain);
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
    // The CSV file lacks records of the stream: it is not mailed or uploaded.
    const bool cut = !dataDone || !mdbDone || in.failed();
    if (cut) run::DataFileCut[i] = true;
    if (LostRecords > 0) WriteLostReport(l, LostRecords, lostBefore > 0, lostLines, failure);
    if (streamChanged) {
        // Taken out of every file again by the transfer (UlastNotStored); what stands at the
        // stream's name is put right there too, never deleted unless it is the stream.
        PendingUlastTime = PendingTime{};
        UlastNotStored = true;
    } else {
        // Its records are in the CSV file (or come again): the stream goes, if it is the one
        // written; another file put at its name meanwhile keeps the time where it was.
        if (sf::RemoveWrittenFile(rawPath).isEmpty()) modTransferNote::Removed(rawPath);
        if (cut && engine::DeliversData(l)) {
            // None of them are kept: they come whole with the next unload, which delivers them.
            PendingUlastTime = PendingTime{};
            UlastNotStored = true;
            CutTakenBack = true;
        } else {
            CommitUlastTime(l, i, converted, held.text());
        }
    }
    failure.report();
    // Nothing is dropped without a word: the report lists what this schedule lost.
    if (LostRecords > lostBefore) {
        const QString text = QString::number(static_cast<qint64>(LostRecords - lostBefore)) +
                             QStringLiteral(" Records could not be Converted to CSV : see ") + sf::LoggerDir +
                             sf::kLostReportName;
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
    const QString windowPath = htmlDir + sf::WindowName(letter);
    Failure failure;

    // The transfer's rows in CSV form: the older series' lines already are; a job-based
    // record gives the line the CSV conversion gives it. Records of a wrong length are
    // counted and reported by the CSV conversion; the page only leaves them out.
    const bool jobBased = series::IsJobSeries(vms::Model[l]);
    RowOf newRowOf = WindowRowOf;
    if (jobBased) {
        newRowOf = [fourTag = "4;" + letter.toLatin1()](const QString& text) -> std::optional<QString> {
            // The line's characters are its bytes (one a byte), read again as such.
            const QByteArray bytes = text.toLatin1();
            const QLatin1StringView line(bytes);
            const JobRecord record(line, QLatin1StringView(fourTag));
            if (!record.IsScheduleRecord() || !RecordLengthMatches(line)) return std::nullopt;
            const std::optional<CsvParts> parts = record.CsvLine();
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
    // Not the file the transfer wrote: put aside, so that no later rows join what is not this
    // unload's, and never deleted.
    if (const QString change = sf::WrittenFileChange(dataPath); !cut && !change.isEmpty())
        if (const QString kept = sf::KeepAside(dataPath); !kept.isEmpty()) {
            const QString text =
                sf::NotAsWrittenText(dataPath, change) + QStringLiteral(" : it is kept as ") + kept;
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        }
    // The HTML data file goes only once its rows are in the window, so a failure here
    // leaves them for the next unload's page.
    if (cut) {
        // In the html folder as the unload opened it: never through a link put in its place,
        // and only the file the transfer wrote.
        if (const QString reason = sf::RemoveWrittenFile(dataPath); !reason.isEmpty())
            failure.note(sf::NotAsWrittenText(dataPath, reason));
        // The CSV work file earlier versions left beside it.
        sf::HeldHtmlFolder().remove(QStringLiteral("htmlcsvdata") + letter + QStringLiteral(".txt"));
    }
    QString pagePath = sf::HtmlFilePath[l][i];
    if (pagePath.isEmpty()) pagePath = htmlDir + sf::PageName(letter);
    // The window cut just now must be there; one that could not be cut stands as it was.
    WritePage(pagePath, HeaderLine(l, i), windowPath, cut ? Missing::Fails : Missing::ReadsEmpty, failure);
    // A page without this unload's rows (they wait for the next page) or not written is not
    // uploaded.
    if (failure.any()) run::PageCut[i] = true;
    failure.report();
    // The logger's data could not all be written.
    if (failure.any()) AbandonLogger();
}
