// The receive path of the unload utility: every chunk the serial port or the socket hands
// over goes into the reply buffer; while a schedule is transferred it is also cut into
// lines, the end marks of both series are spotted, and every data line goes to the
// schedule's data, HTML and database work files, opened with their headers on the first
// line. Nothing here pumps events or shows a box, so a data event never runs inside
// another; a failure waits in modReceive for the transfer to report it.
//
// A chunk's lines are gathered as the bytes the logger sent, written once per chunk and
// flushed; only when every file took it does the chunk count as written. No more than
// the current chunk and the line it leaves unfinished is ever held.

#include <QFile>
#include <QProgressBar>
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modTransferNote.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modRS232.h"

namespace {

// The progress caption changes at most this often: a stream of a million records must
// not spend its time redrawing the caption.
constexpr double kCaptionEveryMs = 100;

// What the receive path reads of a job-based line, found in one pass over it: every line
// of a stream of a million goes through here.
struct JobLine {
    bool endMark = false;  // it holds the end-of-data mark ",ABCDEF01;"
    bool record = false;   // modReceive::IsRecord
    QStringView stamp;     // its time's text, as frmSmart::JobRecordTime gives it
};

JobLine ReadJobLine(QStringView line) {
    static constexpr char16_t kEndMark[] = u"ABCDEF01;";  // after its comma
    constexpr qsizetype kEndMarkSize = std::size(kEndMark) - 1;
    JobLine job;
    const char16_t* const c = line.utf16();
    const qsizetype n = line.size();
    qsizetype third = -1;
    qsizetype sixth = -1;
    int commas = 0;
    for (qsizetype k = 0; k < n; ++k) {
        if (c[k] != u',') continue;
        if (++commas == 3) third = k;
        if (commas == 6) sixth = k;
        if (!job.endMark && k + 1 + kEndMarkSize <= n &&
            std::char_traits<char16_t>::compare(c + k + 1, kEndMark, kEndMarkSize) == 0)
            job.endMark = true;
    }
    // The schedule line: line type 4 right after the record time (modReceive::IsScheduleLine).
    const bool scheduleLine = sixth >= 0 && sixth + 2 < n && c[sixth + 1] == u'4' && c[sixth + 2] == u';';
    job.record = n >= 2 && c[0] == u'D' && c[1] == u',' && !scheduleLine;
    if (third >= 0)
        job.stamp = sixth < 0 ? line.sliced(third + 1) : line.sliced(third + 1, sixth - third - 1);
    return job;
}

// The text copied into the string's own room: a stream of chunks allocates no new memory
// for each (the texts are never shared, so the room is reused).
void CopyInPlace(QString& to, const QString& from) {
    to.resize(0);
    to.append(QStringView(from));
}

// Takes the older series' end marks out of the chunk; true when it held one. The logger's
// "&" comes where a line starts or where it ends (nothing but line ends after it): one with
// its line's text on both sides is line noise inside a record. It stays in the line, which
// is then no record and cuts the stream, where taken out it would make a record of the
// noise. One inside a line that ends the chunk waits for the next chunk to tell which it
// is (modReceive::EndMarkPending), so that how the stream was cut into chunks changes
// nothing. `lineBegun`: the line the chunk goes on with has text already.
bool TakeEndMarks(QString& chunk, bool lineBegun) {
    using modReceive::EndMarkPending;
    bool found = false;
    qsizetype from = 0;
    if (EndMarkPending) {
        while (from < chunk.size() && chunk[from] == u'\n')
            ++from;
        if (from == chunk.size()) return false;
        EndMarkPending = false;
        if (chunk[from] == u'\r')
            found = true;
        else
            chunk.insert(from, QLatin1Char('&'));
    }
    if (!chunk.contains(QLatin1Char('&'))) return found;
    bool inLine = lineBegun;
    qsizetype kept = 0;
    for (qsizetype k = 0; k < chunk.size(); ++k) {
        const QChar c = chunk[k];
        if (c == u'&') {
            qsizetype next = k + 1;
            while (next < chunk.size() && chunk[next] == u'\n')
                ++next;
            const bool lineEnds = next < chunk.size() && chunk[next] == u'\r';
            if (!inLine || lineEnds || next == chunk.size()) {
                EndMarkPending = inLine && !lineEnds;
                found = found || !EndMarkPending;
                continue;
            }
        }
        if (c == u'\r')
            inLine = false;
        else if (c != u'\n')
            inLine = true;
        chunk[kept++] = c;
    }
    chunk.truncate(kept);
    return found;
}

// An output file of the schedule failed: nothing more is written in this transfer.
void Fail(const QFile* file) {
    if (rx::WriteFailed) return;
    rx::WriteFailed = true;
    const QString error = file ? file->errorString() : QStringLiteral("The file is not open");
    rx::WriteError = error + QStringLiteral(" when writing to ") + sf::LoggerDir;
}

// The first caption of a transfer and the one at the bar's end are always shown; `value`
// is the bar's value the caption is to show.
bool CaptionDue(const QProgressBar& bar, int value) {
    if (rx::CaptionShown && rx::CaptionWatch.elapsedMs() < kCaptionEveryMs && value < bar.maximum())
        return false;
    rx::CaptionShown = true;
    rx::CaptionWatch.restart();
    return true;
}

// A number as plain decimal text: no exponent, no fraction when it has none.
QString PlainNumber(double value) {
    if (value == static_cast<double>(static_cast<qint64>(value)))
        return QString::number(static_cast<qint64>(value));
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

// Data holds the transfer's wait open (starts its time-out again) only while the stream
// has brought no more lines than the logger announced records (job-based series: the
// schedule's records; older series: its data points, never fewer than its records),
// with as many again for what it logs while it sends: a stream that never ends is then
// ended by the time-out like one that falls silent.
bool HoldsWaitOpen(int l, int i) {
    if (rx::DroppingLongLine) return false;
    const double announced =
        series::IsJobSeries(vms::Model[l]) ? run::ScheduleRecords[l][i] : run::ScheduleRecords[l][2];
    // The job-based series' schedule line and end line are no records.
    if (static_cast<double>(rx::LinesWritten) <= 2.0 * announced + 2.0) return true;
    rx::PastAnnounced = true;
    return false;
}

// The job-based series' progress for the lines a chunk wrote: the bar moves on a step a
// record up to its maximum, the caption shows where it stands. Both are shown as often
// as the caption changes: a bar drawn again for every step of a million cost more than
// the records it counts.
void ShowRecordProgress(qint64 lines) {
    const int l = vms::CurrentVeloMiner;
    const int i = run::CurrentSchedule;
    if (lines <= 0 || !engine::IsSlotSchedule(l, i)) return;
    if (HoldsWaitOpen(l, i)) rx::RxCountdown = vms::ConnectionTimeout[l];
    if (!frmSmart::isLoaded()) return;
    frmSmart& smart = frmSmart::instance();
    QProgressBar& bar = smart.pbStatus;
    rx::BarSteps += lines;
    const qint64 room = static_cast<qint64>(bar.maximum()) - bar.value();
    const int value =
        bar.value() + static_cast<int>(std::clamp<qint64>(rx::BarSteps, 0, std::max<qint64>(room, 0)));
    // The caption is due, or the bar reaches its end with these steps.
    if (!CaptionDue(bar, value)) return;
    rx::BarSteps = 0;
    bar.setValue(value);
    smart.setWindowTitle(rx::ProgressPrefix + QStringLiteral(" : ") + QString::number(bar.value()) +
                         QStringLiteral(" of ") + PlainNumber(run::ScheduleRecords[l][i]) +
                         (modLanguage::LanguageInUse ? QLatin1Char(' ') + modLanguage::GetLangText(903)
                                                     : QStringLiteral(" records")));
}

// The chunk's lines into the schedule's files, flushed; then they count as written.
void FlushChunk() {
    rx::ChunkLines& c = rx::Chunk;
    const int l = vms::CurrentVeloMiner;
    const int i = run::CurrentSchedule;
    if (c.lines > 0 && !rx::WriteFailed && sf::ScheduleFilesOpen && engine::IsSlotSchedule(l, i)) {
        const bool jobBased = series::IsJobSeries(vms::Model[l]);
        // The chunk counts as written only when every file it goes to took it; a file that
        // took it while another failed gives it back, so no file holds lines that the
        // last-unload time does not cover (the next unload would bring them twice).
        struct Taken {
            QFile* file;
            qint64 size;
        };
        std::array<Taken, 3> taken{};
        size_t tried = 0;
        bool written = true;
        auto put = [&](QFile* file) {
            if (!written) return;
            if (file) taken[tried++] = {file, file->size()};
            if (!sf::AppendBytes(file, c.bytes)) {
                Fail(file);
                written = false;
            }
        };
        if (vms::ScheduleSelected[l][i] == 1) put(sf::DataFile(l, i));
        if (vms::HtmlOutput[l][i] == 1) put(sf::HtmlDataFile(l, i));
        // Open only for a schedule whose lines the database takes (modScheduleFiles).
        if (QFile* work = sf::MdbTempFile()) put(work);
        if (!written) {
            for (size_t k = 0; k < tried; ++k)
                sf::CutBack(taken[k].file, taken[k].size);
        } else if (vms::ScheduleSelected[l][i] == 1) {
            rx::LinesWritten += c.lines;
            rx::RecordsWritten += c.records;
            if (c.latestTime && (!rx::LatestTime || *c.latestTime >= *rx::LatestTime)) {
                rx::LatestTime = c.latestTime;
                rx::LatestRecord = c.latest.toString();
            }
        }
        if (written) {
            // Every file holds the chunk: the note says which time covers what they hold (a
            // raw stream is covered by none until it is converted).
            QList<const QFile*> files;
            for (size_t k = 0; k < tried; ++k)
                files << taken[k].file;
            const bool rawStream = series::WritesJobStream(vms::Model[l]) && vms::CsvOutput[l][i] == 1;
            const QString covered = rawStream || !frmSmart::isLoaded()
                                        ? QString()
                                        : frmSmart::instance().NextUlastValue(l, i, rx::LatestRecord);
            modTransferNote::Commit(covered, files);
        }
        if (written && jobBased) ShowRecordProgress(c.lines);
    }
    c.bytes.resize(0);
    c.lines = c.records = 0;
    c.latest = QStringView();
    c.latestTime.reset();
    c.held.clear();
}

// One data line to the outputs (frmTaskbar::WriteUnloadLine); a job-based line with what
// ReadJobLine found in it, when the caller has read it already.
void WriteLine(QStringView line, const JobLine* job) {
    using namespace modReceive;
    // After a failure nothing more is written for the schedule, and it is reported once.
    if (WriteFailed) return;
    const int l = vms::CurrentVeloMiner;
    const int i = run::CurrentSchedule;
    if (!engine::IsSlotSchedule(l, i)) return;
    const bool jobBased = series::IsJobSeries(vms::Model[l]);

    if (!sf::ScheduleFilesOpen) {
        // The openers report a failure through the transfer, after its wait: nothing here
        // may show a box or pump events.
        sf::ReportOpenErrors = false;
        sf::OpenErrorText.clear();
        if (vms::CsvOutput[l][i] == 0) {
            sf::WriteReplayHeader(l, i);
        } else if (!jobBased) {
            sf::WriteCsvHeader(l, i, false);
        } else {
            sf::OpenScheduleFiles(l, i);
        }
        sf::ReportOpenErrors = true;
        if (!sf::ScheduleFilesOpen) {
            WriteFailed = true;
            WriteError = sf::OpenErrorText;
            return;
        }
    }

    // The line's bytes as the logger sent them.
    rx::ChunkLines& c = rx::Chunk;
    modLoggerBytes::AppendLine(c.bytes, line);
    c.lines += 1;
    std::optional<RecordTime> time;
    if (jobBased) {
        const JobLine read = job ? JobLine{} : ReadJobLine(line);
        const JobLine& j = job ? *job : read;
        if (!j.record) return;
        // As frmSmart::RecordTimeOf reads it.
        if (frmSmart::IsValidTime28(j.stamp)) time = frmSmart::JobStampTime(j.stamp);
    } else {
        if (!IsRecord(line, false)) return;
        time = frmSmart::RecordTimeOf(line, l, i);
    }
    c.records += 1;
    // Of records with equal times the later is kept: the same time either way.
    if (time && (!c.latestTime || *time >= *c.latestTime)) {
        c.latestTime = time;
        c.latest = line;
    }
}

// The record held back, and the empty lines after it, go to the files: the line after it
// showed it whole.
void ReleaseHeld() {
    using namespace modReceive;
    if (!RecordHeld) return;
    RecordHeld = false;
    // Kept where the chunk's lines live until they are written.
    Chunk.held << HeldRecord;
    HeldRecord.clear();
    WriteLine(Chunk.held.constLast(), nullptr);
    for (; HeldEmptyLines > 0; --HeldEmptyLines)
        WriteLine(QStringView(), nullptr);
}

// The stream is cut at a line that is no record: it is not written, nor is the record held
// back before it, which that line may have cut short, unless the line begins as a record
// itself.
void CutStream(QStringView line, bool replay) {
    using namespace modReceive;
    if (RecordHeld && BeginsAsOlderRecord(line, replay)) ReleaseHeld();
    StreamCut = true;
    CutLine = line.toString();
    RecordHeld = false;
    HeldRecord.clear();
    HeldEmptyLines = 0;
}

}  // namespace

void frmTaskbar::WriteHeldRecord() {
    if (modReceive::StreamCut) return;
    ReleaseHeld();
    FlushChunk();
}

void frmTaskbar::ReadComPort() {
    // No second receive event while the input is drained.
    MSComm1.setRThreshold(0);
    while (MSComm1.InBufferCount() >= 1)
        ProcessReceivedData(links::Connection::ComPort);
    MSComm1.setRThreshold(modRS232::RThresholdValue);
}

void frmTaskbar::ProcessReceivedData(links::Connection source) {
    using namespace modReceive;
    if (source == links::Connection::ComPort) {
        RxChunk = MSComm1.Input();
    } else if (source == links::Connection::Ethernet) {
        CopyInPlace(RxChunk, SocketRxData);
    }
    // A chunk that takes the buffer past its limit leaves it empty: it need not be copied in.
    if (txtCharacterWindow.Length() + RxChunk.size() > kReplyBufferLimit)
        txtCharacterWindow.clear();
    else
        txtCharacterWindow.append(RxChunk);
    const int slot = vms::CurrentVeloMiner;
    if (!run::Receiving || !vms::IsSlot(slot)) return;

    const QString& model = vms::Model[slot];
    const bool jobBased = series::IsJobSeries(model);
    if (!jobBased) {
        // Only the older series' progress counts the chunk as received.
        CopyInPlace(ProgressChunk, RxChunk);
        ShowUnloadProgress(RxChunk);
        if ((EndMarkPending || RxChunk.contains(QLatin1Char('&'))) &&
            TakeEndMarks(RxChunk, !RxLine.isEmpty() || DroppingLongLine))
            EndOfDataVX722 = true;
    }
    // A model that holds "VX4" without beginning with it writes no lines.
    const bool writesLines = !jobBased || series::WritesJobStream(model);
    const bool replay = vms::CsvOutput[slot][run::CurrentSchedule] == 0;
    auto complete = [&](QStringView line) {
        // Nothing from the line the stream was cut at on is data.
        if (StreamCut) return;
        // The logger's echo of the unload command comes before its data, and so may the
        // older series' answer to the set-up's "P25" ("P,25,38") where its echo of the set-up
        // passed the set-up's wait before it.
        const bool ownLine =
            !LineSeen && !line.isEmpty() &&
            (line == UnloadCommand || (!jobBased && line.startsWith(QLatin1String("P,25,"))));
        if (ownLine) return;
        if (!line.isEmpty()) LineSeen = true;
        if (!jobBased) {
            if (line.endsWith(QLatin1String(",3::"))) {
                EndOfDataVX722 = true;
                ReleaseHeld();
            } else if (line.isEmpty()) {
                // In its place after the record held before it.
                if (RecordHeld)
                    ++HeldEmptyLines;
                else
                    WriteLine(line, nullptr);
            } else if (IsNoDataReply(line)) {
                return;
            } else if (replay ? IsOlderReplayRecord(line) : IsOlderCsvRecord(line)) {
                ReleaseHeld();
                HeldRecord = line.toString();
                RecordHeld = true;
            } else {
                CutStream(line, replay);
            }
        } else if (writesLines) {
            const JobLine job = ReadJobLine(line);
            if (job.endMark)
                EndOfDataVX4 = true;
            else if (line.isEmpty() || IsWholeJobLine(line))
                WriteLine(line, &job);
            else
                CutStream(line, false);
        }
    };

    const QStringView chunk(RxChunk);
    qsizetype from = 0;
    while (from < chunk.size()) {
        // A bare LF never ends a line and never goes into one.
        while (from < chunk.size() && chunk[from] == u'\n')
            ++from;
        // The line's end, and whether a bare LF lies before it: one pass over the line.
        qsizetype cr = from;
        bool bareLf = false;
        while (cr < chunk.size() && chunk[cr] != u'\r')
            bareLf = chunk[cr++] == u'\n' || bareLf;
        if (cr == chunk.size()) cr = -1;
        QStringView piece = chunk.sliced(from, (cr < 0 ? chunk.size() : cr) - from);
        if (cr >= 0 && RxLine.isEmpty() && !bareLf && !DroppingLongLine) {
            complete(piece);  // the common case: a whole line inside the chunk
            from = cr + 1;
            continue;
        }
        for (qsizetype lf = piece.indexOf(u'\n'); lf >= 0; lf = piece.indexOf(u'\n')) {
            RxLine += piece.first(lf);
            piece = piece.sliced(lf + 1);
        }
        RxLine += piece;
        // A logger that never ends its line must not grow the memory without bound: a
        // line longer than any logger's is dropped up to its end.
        if (RxLine.size() > kLongestLine) {
            LongLineDropped += RxLine.size();
            RxLine.clear();
            DroppingLongLine = true;
        }
        if (cr < 0) break;
        from = cr + 1;
        if (DroppingLongLine) {
            LongLineDropped += RxLine.size();
            RxLine.clear();
            DroppingLongLine = false;
            continue;
        }
        rx::Chunk.held << RxLine;
        RxLine.clear();
        complete(rx::Chunk.held.constLast());
    }
    FlushChunk();
}

void frmTaskbar::WriteUnloadLine(QStringView line) {
    WriteLine(line, nullptr);
}

void frmTaskbar::ShowUnloadProgress(const QString& text) {
    using namespace modReceive;
    const int l = vms::CurrentVeloMiner;
    const int i = run::CurrentSchedule;
    if (!engine::IsSlotSchedule(l, i)) return;
    if (series::IsJobSeries(vms::Model[l])) {
        if (text.contains(QLatin1Char('\r'))) ShowRecordProgress(1);
        return;
    }
    if (HoldsWaitOpen(l, i)) RxCountdown = vms::ConnectionTimeout[l];
    if (!frmSmart::isLoaded()) return;
    frmSmart& smart = frmSmart::instance();
    QProgressBar& bar = smart.pbStatus;
    if (!CountDataPoints || bar.maximum() < ProgressValue) return;
    const bool replay = vms::CsvOutput[l][i] == 0;
    run::DataPointsReceived += static_cast<double>(ProgressChunk.count(QLatin1Char(',')));
    if (replay) run::DataPointsReceived -= 3.0 * static_cast<double>(ProgressChunk.count(QLatin1Char('\r')));
    ProgressValue = run::DataPointsReceived;
    if (bar.maximum() >= ProgressValue) bar.setValue(static_cast<int>(ProgressValue));
    if (modMessages::SmartVisible && CaptionDue(bar, bar.value())) {
        smart.setWindowTitle(ProgressPrefix + QStringLiteral(" : ") + QString::number(bar.value()) +
                             QStringLiteral(" of ") + PlainNumber(run::DataAmount) +
                             (modLanguage::LanguageInUse ? QLatin1Char(' ') + modLanguage::GetLangText(902)
                                                         : QStringLiteral(" data points")));
    }
}

void frmTaskbar::txtCharacterWindow_Change() {
    // Never pumps events: the guard runs inside the data events.
    if (txtCharacterWindow.Length() > kReplyBufferLimit) txtCharacterWindow.setText(QString());
}
