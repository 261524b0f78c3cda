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
#include <QStringMatcher>
#include <array>
#include <optional>

#include "platform/Clock.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;
namespace rx = modReceive;

// The longest line held while its end has not come (a logger line is far shorter).
constexpr qsizetype kLongestLine = 1 << 20;
// The progress caption changes at most this often: a stream of a million records must
// not spend its time redrawing the caption.
constexpr double kCaptionEveryMs = 100;

// The lines of the chunk being handled, as the files will get them.
struct ChunkLines {
    QByteArray bytes;  // each line and CR LF
    qint64 lines = 0;
    qint64 records = 0;
    // The chunk's record with the greatest time; it points into the chunk or into `held`.
    QStringView latest;
    std::optional<rx::RecordTime> latestTime;
    QStringList held;  // lines put together from more than one piece
};
ChunkLines gChunk;
const QStringMatcher kJobEndMark(u",ABCDEF01;");
platform::Stopwatch gCaptionWatch;
quint64 gCaptionTransfer = 0;  // the transfer whose caption was last shown

bool ValidTransfer(int l, int i) {
    return l >= 1 && l <= vms::kSlots && i >= 0 && i < vms::kRow;
}

// An output file of the schedule failed: nothing more is written in this transfer.
void Fail(const QFile* file) {
    if (rx::WriteFailed) return;
    rx::WriteFailed = true;
    const QString error = file ? file->errorString() : QStringLiteral("The file is not open");
    rx::WriteError = error + QStringLiteral(" when writing to ") + sf::LoggerDir;
}

// The first caption of a transfer and the one at the bar's end are always shown.
bool CaptionDue(const QProgressBar& bar) {
    if (gCaptionTransfer == rx::TransferNumber && gCaptionWatch.elapsedMs() < kCaptionEveryMs &&
        bar.value() < bar.maximum())
        return false;
    gCaptionTransfer = rx::TransferNumber;
    gCaptionWatch.restart();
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

// The job-based series' progress for the lines a chunk wrote: the bar moves on a step a
// record up to its maximum, the caption shows where it stands.
void ShowRecordProgress(qint64 lines) {
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    if (lines <= 0 || !ValidTransfer(l, i)) return;
    rx::RxCountdown = vms::ConnectionTimeout[static_cast<size_t>(l)];
    if (!frmSmart::isLoaded()) return;
    frmSmart& smart = frmSmart::instance();
    QProgressBar& bar = smart.pbStatus;
    const qint64 room = static_cast<qint64>(bar.maximum()) - bar.value();
    if (room > 0) bar.setValue(bar.value() + static_cast<int>(std::min(room, lines)));
    if (!CaptionDue(bar)) return;
    smart.setWindowTitle(
        rx::ProgressPrefix + QStringLiteral(" : ") + QString::number(bar.value()) + QStringLiteral(" of ") +
        PlainNumber(modRunState::ScheduleRecords[static_cast<size_t>(l)][static_cast<size_t>(i)]) +
        (modLanguage::LanguageInUse ? QLatin1Char(' ') + modLanguage::GetLangText(903)
                                    : QStringLiteral(" records")));
}

// The chunk's lines into the schedule's files, flushed; then they count as written.
void FlushChunk() {
    ChunkLines& c = gChunk;
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    if (c.lines > 0 && !rx::WriteFailed && sf::ScheduleFilesOpen && ValidTransfer(l, i)) {
        const auto ls = static_cast<size_t>(l);
        const auto is = static_cast<size_t>(i);
        const bool jobBased = vms::Model[ls].contains(QLatin1String("VX4"));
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
            if (!file || file->write(c.bytes) != c.bytes.size() || !file->flush()) {
                Fail(file);
                written = false;
            }
        };
        if (vms::ScheduleSelected[ls][is] == 1) put(sf::DataFile(l, i));
        if (vms::HtmlOutput[ls][is] == 1) put(sf::HtmlDataFile(l, i));
        if (vms::MdbOutput[ls] == QLatin1String("1") && !jobBased && modOptions::SaveToOneFile)
            put(sf::MdbTempFile());
        if (!written) {
            for (size_t k = 0; k < tried; ++k)
                taken[k].file->resize(taken[k].size);
        } else if (vms::ScheduleSelected[ls][is] == 1) {
            rx::LinesWritten += c.lines;
            rx::RecordsWritten += c.records;
            if (c.latestTime && (!rx::LatestTime || *c.latestTime >= *rx::LatestTime)) {
                rx::LatestTime = c.latestTime;
                rx::LatestRecord = c.latest.toString();
            }
        }
        if (written && jobBased) ShowRecordProgress(c.lines);
    }
    c.bytes.resize(0);
    c.lines = c.records = 0;
    c.latest = QStringView();
    c.latestTime.reset();
    c.held.clear();
}

}  // namespace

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
        RxChunk = SocketRxData;
    }
    ProgressChunk = RxChunk;
    // A chunk that takes the buffer past its limit leaves it empty: it need not be copied in.
    if (txtCharacterWindow.Length() + RxChunk.size() > kReplyBufferLimit)
        txtCharacterWindow.clear();
    else
        txtCharacterWindow.append(RxChunk);
    const int slot = vms::CurrentVeloMiner;
    if (!modRunState::Receiving || slot < 1 || slot > vms::kSlots) return;

    const QString& model = vms::Model[static_cast<size_t>(slot)];
    const bool jobBased = model.contains(QLatin1String("VX4"));
    if (!jobBased) {
        ShowUnloadProgress(RxChunk);
        if (RxChunk.contains(QLatin1Char('&'))) {
            EndOfDataVX722 = true;
            RxChunk.remove(QLatin1Char('&'));
        }
    }
    // A model that holds "VX4" without beginning with it writes no lines.
    const bool writesLines = !jobBased || model.startsWith(QLatin1String("VX4"));
    auto complete = [&](QStringView line) {
        if (!jobBased) {
            if (line.endsWith(QLatin1String(",3::")))
                EndOfDataVX722 = true;
            else if (!IsNoDataReply(line))
                WriteUnloadLine(line);
        } else if (writesLines) {
            if (kJobEndMark.indexIn(line) >= 0)
                EndOfDataVX4 = true;
            else
                WriteUnloadLine(line);
        }
    };

    const QStringView chunk(RxChunk);
    qsizetype from = 0;
    while (from < chunk.size()) {
        // A bare LF never ends a line and never goes into one.
        while (from < chunk.size() && chunk[from] == u'\n')
            ++from;
        const qsizetype cr = chunk.indexOf(u'\r', from);
        QStringView piece = chunk.sliced(from, (cr < 0 ? chunk.size() : cr) - from);
        if (cr >= 0 && RxLine.isEmpty() && !piece.contains(u'\n')) {
            complete(piece);  // the common case: a whole line inside the chunk
            from = cr + 1;
            continue;
        }
        for (qsizetype lf = piece.indexOf(u'\n'); lf >= 0; lf = piece.indexOf(u'\n')) {
            RxLine += piece.first(lf);
            piece = piece.sliced(lf + 1);
        }
        RxLine += piece;
        if (cr < 0) {
            // A logger that never ends its line must not grow the memory without bound:
            // what has come is written as a line of its own.
            if (RxLine.size() > kLongestLine) {
                gChunk.held << RxLine;
                if (writesLines) WriteUnloadLine(gChunk.held.constLast());
                RxLine.clear();
            }
            break;
        }
        gChunk.held << RxLine;
        RxLine.clear();
        complete(gChunk.held.constLast());
        from = cr + 1;
    }
    FlushChunk();
}

void frmTaskbar::WriteUnloadLine(QStringView line) {
    using namespace modReceive;
    // After a failure nothing more is written for the schedule, and it is reported once.
    if (WriteFailed) return;
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    if (!ValidTransfer(l, i)) return;
    const auto ls = static_cast<size_t>(l);
    const auto is = static_cast<size_t>(i);
    const bool jobBased = vms::Model[ls].contains(QLatin1String("VX4"));

    if (!sf::ScheduleFilesOpen) {
        // The openers report a failure through the transfer, after its wait: nothing here
        // may show a box or pump events.
        sf::ReportOpenErrors = false;
        sf::OpenErrorText.clear();
        if (vms::CsvOutput[ls][is] == 0) {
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
    ChunkLines& c = gChunk;
    modLoggerBytes::AppendBytes(c.bytes, line);
    c.bytes.append("\r\n", 2);
    c.lines += 1;
    if (IsRecord(line, jobBased)) {
        c.records += 1;
        // Of records with equal times the later is kept: the same time either way.
        const auto time = frmSmart::RecordTimeOf(line, l, i);
        if (time && (!c.latestTime || *time >= *c.latestTime)) {
            c.latestTime = time;
            c.latest = line;
        }
    }
}

void frmTaskbar::ShowUnloadProgress(const QString& text) {
    using namespace modReceive;
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    if (!ValidTransfer(l, i)) return;
    const auto ls = static_cast<size_t>(l);
    if (vms::Model[ls].contains(QLatin1String("VX4"))) {
        if (text.contains(QLatin1Char('\r'))) ShowRecordProgress(1);
        return;
    }
    RxCountdown = vms::ConnectionTimeout[ls];
    if (!frmSmart::isLoaded()) return;
    frmSmart& smart = frmSmart::instance();
    QProgressBar& bar = smart.pbStatus;
    if (!CountDataPoints || bar.maximum() < ProgressValue) return;
    const bool replay = vms::CsvOutput[ls][static_cast<size_t>(i)] == 0;
    modRunState::DataPointsReceived += static_cast<double>(ProgressChunk.count(QLatin1Char(',')));
    if (replay)
        modRunState::DataPointsReceived -= 3.0 * static_cast<double>(ProgressChunk.count(QLatin1Char('\r')));
    ProgressValue = modRunState::DataPointsReceived;
    if (bar.maximum() >= ProgressValue) bar.setValue(static_cast<int>(ProgressValue));
    if (modMessages::SmartVisible && CaptionDue(bar)) {
        smart.setWindowTitle(ProgressPrefix + QStringLiteral(" : ") + QString::number(bar.value()) +
                             QStringLiteral(" of ") + PlainNumber(modRunState::DataAmount) +
                             (modLanguage::LanguageInUse ? QLatin1Char(' ') + modLanguage::GetLangText(902)
                                                         : QStringLiteral(" data points")));
    }
}

void frmTaskbar::txtCharacterWindow_Change() {
    // Never pumps events: the guard runs inside the data events.
    if (txtCharacterWindow.Length() > kReplyBufferLimit) txtCharacterWindow.setText(QString());
}
