/*
 * Holds the receive state of an unload as namespace globals, together with tests that sort its
 * incoming lines. StartTransfer clears what one transfer builds up. Reset clears all of that as
 * well as the socket buffers, connection flag, countdown, progress value and prefix and the chunk,
 * and it restarts the caption watch. The line tests look only at the text they are given: they
 * tell records apart from schedule lines, no-data replies and the older CSV and replay layouts.
 * ShownLine makes a line fit to show.
 */
#include "unload/engine/modReceive.h"

#include <algorithm>

namespace modReceive {

// These three, the countdown, progress value and prefix, the caption watch and Chunk all outlast
// StartTransfer: only Reset clears them.
QString SocketRxData;
QString RxChunk;
bool TcpConnected = false;

QString ProgressChunk;
QString RxLine;
bool EndOfDataVX4 = false;
bool EndOfDataVX722 = false;
int RxCountdown = 0;
bool CountDataPoints = false;
double ProgressValue = 0;
QString ProgressPrefix;
bool CaptionShown = false;
platform::Stopwatch CaptionWatch;
qint64 BarSteps = 0;

qint64 LinesWritten = 0;
qint64 RecordsWritten = 0;
QString LatestRecord;
std::optional<RecordTime> LatestTime;

bool PastAnnounced = false;
bool DroppingLongLine = false;
qint64 LongLineDropped = 0;

bool WriteFailed = false;
QString WriteError;

bool StreamCut = false;
QString CutLine;
bool EndMarkPending = false;
QString UnloadCommand;
bool LineSeen = false;
QString HeldRecord;
bool RecordHeld = false;
qint64 HeldEmptyLines = 0;

ChunkLines Chunk;

void StartTransfer() {
    CaptionShown = false;
    BarSteps = 0;
    ProgressChunk.clear();
    RxLine.clear();
    EndOfDataVX4 = false;
    EndOfDataVX722 = false;
    LinesWritten = 0;
    RecordsWritten = 0;
    LatestRecord.clear();
    LatestTime.reset();
    PastAnnounced = false;
    DroppingLongLine = false;
    LongLineDropped = 0;
    WriteFailed = false;
    WriteError.clear();
    StreamCut = false;
    CutLine.clear();
    EndMarkPending = false;
    UnloadCommand.clear();
    LineSeen = false;
    HeldRecord.clear();
    RecordHeld = false;
    HeldEmptyLines = 0;
}

// StartTransfer runs in the middle, so every per-transfer field is cleared here too; the caption
// watch is restarted, not stopped.
void Reset() {
    SocketRxData.clear();
    RxChunk.clear();
    TcpConnected = false;
    StartTransfer();
    RxCountdown = 0;
    CountDataPoints = false;
    ProgressValue = 0;
    ProgressPrefix.clear();
    CaptionWatch.restart();
    Chunk = ChunkLines{};
}

// A job-based record begins "D," and is not a schedule line; otherwise any line with text that is
// not a no-data reply counts, "D," or not.
bool IsRecord(QStringView line, bool jobBased) {
    if (jobBased) return line.startsWith(QLatin1String("D,")) && !IsScheduleLine(line);
    return !line.trimmed().isEmpty() && !IsNoDataReply(line);
}

// The last nine characters begin with a four-digit length that must equal the rest of the line: a
// 30-character line needs "0021" at positions 21 to 24. A zero length, a non-digit there, or a
// line shorter than ten fails.
bool IsWholeJobLine(QStringView line) {
    const qsizetype n = line.size();
    if (n < 10 || !line.startsWith(QLatin1String("D,"))) return false;
    int length = 0;
    for (const QChar c : line.sliced(n - 9, 4)) {
        if (c < u'0' || c > u'9') return false;
        length = length * 10 + (c.unicode() - u'0');
    }
    return length != 0 && length == n - 9;
}

namespace {

bool AllDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Three numbers, each of one to four digits, joined by the separator.
bool ThreeNumbers(QStringView text, char16_t separator) {
    int parts = 0;
    for (const QStringView part : text.tokenize(separator)) {
        if (++parts > 3 || part.size() > 4 || !AllDigits(part)) return false;
    }
    return parts == 3;
}

bool LettersAndDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z')) return false;
    return true;
}

}  // namespace

// A date split by "/", a time split by ":", then value fields; at least the date and time must be
// there, so a date alone fails.
bool IsOlderCsvRecord(QStringView line) {
    int n = 0;
    for (const QStringView field : line.tokenize(u',')) {
        const bool fits = n == 0   ? ThreeNumbers(field, u'/')
                          : n == 1 ? ThreeNumbers(field, u':')
                                   : IsValueField(field);
        if (!fits) return false;
        ++n;
    }
    return n >= 2;
}

// Two fields of letters and digits, a field of exactly nine digits, then values; at least those
// three.
bool IsOlderReplayRecord(QStringView line) {
    int n = 0;
    for (const QStringView field : line.tokenize(u',')) {
        const bool fits = n <= 1   ? LettersAndDigits(field)
                          : n == 2 ? field.size() == 9 && AllDigits(field)
                                   : IsValueField(field);
        if (!fits) return false;
        ++n;
    }
    return n >= 3;
}

// Only the first field is looked at, so a line cut off after it still counts as begun.
bool BeginsAsOlderRecord(QStringView line, bool replay) {
    const qsizetype comma = line.indexOf(u',');
    const QStringView first = comma < 0 ? line : line.first(comma);
    return replay ? LettersAndDigits(first) : ThreeNumbers(first, u'/');
}

// " -1.5e3 " fits: trimmed, then sign, digits, point, digits and exponent. "1e" fails, its
// exponent having no digits; ".5" fits, since digits after the point count too.
bool IsValueField(QStringView field) {
    const QStringView v = field.trimmed();
    qsizetype k = 0;
    if (k < v.size() && (v[k] == u'+' || v[k] == u'-')) ++k;
    qsizetype digits = 0;
    for (; k < v.size() && v[k] >= u'0' && v[k] <= u'9'; ++k)
        ++digits;
    if (k < v.size() && v[k] == u'.') {
        for (++k; k < v.size() && v[k] >= u'0' && v[k] <= u'9'; ++k)
            ++digits;
    }
    // Nothing at all is a value the logger left out; a word of letters alone ("OVER", "NaN",
    // "-INF") one it writes in place of a number, which the database leaves empty; a sign or
    // a point alone is none, and neither is a word run into a number ("+++22.7", "22.7ATH").
    if (digits == 0) {
        if (k == v.size()) return v.isEmpty();
        if (v[k] == u'.') return false;
        for (; k < v.size(); ++k)
            if (!((v[k] >= u'A' && v[k] <= u'Z') || (v[k] >= u'a' && v[k] <= u'z'))) return false;
        return true;
    }
    if (k < v.size() && (v[k] == u'e' || v[k] == u'E')) {
        ++k;
        if (k < v.size() && (v[k] == u'+' || v[k] == u'-')) ++k;
        const qsizetype from = k;
        for (; k < v.size() && v[k] >= u'0' && v[k] <= u'9'; ++k) {
        }
        if (k == from) return false;
    }
    return k == v.size();
}

// Keeps 60 characters; control characters, C1 ones included, become \xHH, so a tab shows as \x09.
QString ShownLine(QStringView line) {
    constexpr qsizetype kShown = 60;
    QString shown;
    for (const QChar c : line.first(std::min(line.size(), kShown))) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            shown +=
                QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    if (line.size() > kShown) shown += QStringLiteral(" ...");
    return shown;
}

// The text after the sixth comma must start "4;"; a line with fewer than six commas is no schedule
// line.
bool IsScheduleLine(QStringView line) {
    int commas = 0;
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line[k] == u',' && ++commas == 6) return line.sliced(k + 1).startsWith(QLatin1String("4;"));
    }
    return false;
}

// Surrounding spaces and letter case do not matter: " no data found " matches.
bool IsNoDataReply(QStringView line) {
    const QStringView text = line.trimmed();
    return text.compare(QLatin1String("No Data Found"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("Data Memory Empty"), Qt::CaseInsensitive) == 0;
}

}  // namespace modReceive
