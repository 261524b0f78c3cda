/*
 * Provides the parsing used when a program is loaded: splitting a program file's bytes into lines,
 * testing for program lines, counting characters, and rebuilding the logger's reply lines from
 * drained pieces. ProgramLines is the one line splitter used by HoldsProgramLine, CharacterCount
 * and the sender, so all three see the same lines. LineErrorJudge is told of each line as it is
 * sent. It then reads reply pieces through its own ReplyLines, matching echoes to the lines still
 * waiting for one and tying any error report to the last echoed line, or else to the last line
 * sent. StoredDataWarning builds the erase question shown when old data is found.
 */
#include "options/maintenance/modLoadProgramParts.h"

#include <QBuffer>
#include <algorithm>

#include "library/modLanguage.h"

namespace programload {

namespace {
// A logger keeps this many lines of echo behind; more are not waited for.
constexpr size_t kEchoWindow = 64;

// More than blanks and tabs before the line's comment.
bool IsProgramLine(const QString& line) {
    // Examples: "  ' note" and "" are not program lines, while "\tA" is.
    for (const QChar c : line) {
        if (c == QLatin1Char('\'')) return false;
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
    }
    return false;
}
}  // namespace

bool ProgramLines::next(QString& line) {
    while (pending_.isEmpty()) {
        if (failed_ || file_.atEnd()) return false;
        // Reads up to and including the next '\n'. An empty read before the end is taken as a
        // failure, and every later call then returns false.
        QByteArray segment = file_.readLine();
        if (segment.isEmpty()) {
            failed_ = true;
            return false;
        }
        // A UTF-8 byte-order mark is dropped only from the very first segment.
        if (atStart_ && segment.startsWith("\xEF\xBB\xBF")) segment.remove(0, 3);
        atStart_ = false;
        if (segment.endsWith('\n')) segment.chop(1);
        // A segment holds one line, or several cut by lone CRs; a CR at its end closes it.
        QStringList pieces = QString::fromLatin1(segment).split(QLatin1Char('\r'));
        if (pieces.size() > 1 && pieces.last().isEmpty()) pieces.removeLast();
        pending_ = pieces;
    }
    line = pending_.takeFirst();
    return true;
}

// Stops at the first program line; a read failure ends the search as if the file had ended.
bool HoldsProgramLine(const QByteArray& program) {
    QBuffer buffer;
    buffer.setData(program);
    buffer.open(QIODevice::ReadOnly);
    ProgramLines lines(buffer);
    QString line;
    while (lines.next(line))
        if (IsProgramLine(line)) return true;
    return false;
}

// Counts each line without its CR or LF, the same measure SendLines advances the bar by.
qint64 CharacterCount(const QByteArray& program) {
    QBuffer buffer;
    buffer.setData(program);
    buffer.open(QIODevice::ReadOnly);
    ProgramLines lines(buffer);
    qint64 count = 0;
    QString line;
    while (lines.next(line))
        count += line.size();
    return count;
}

// The text after the last CR is carried over. For example, "AB\r\nC" returns "AB" and carries
// "\nC"; a later "D\r" then returns "CD", with the LF removed.
QStringList ReplyLines::take(const QString& piece) {
    carry_ += piece;
    QStringList lines = carry_.split(QLatin1Char('\r'));
    carry_ = lines.takeLast();
    for (QString& line : lines)
        line.remove(QLatin1Char('\n'));
    return lines;
}

QString ReplyLines::rest() {
    QString line = carry_;
    carry_.clear();
    line.remove(QLatin1Char('\n'));
    return line;
}

// A line containing any of these three texts is an error report. The first depends on the logger's
// answer to 13SV.
LineErrorJudge::LineErrorJudge(const QString& errorPrefix)
    : reports_{QStringLiteral("Velominer ") + errorPrefix + QLatin1Char('E'),
               QStringLiteral("veloMiner VX422 E"), QStringLiteral("Serial sensor control string error")} {}

void LineErrorJudge::sent(qint64 lineNumber, const QString& text) {
    lastSent_ = lineNumber;
    awaitingEcho_.emplace_back(lineNumber, text);
    // Once more than 64 lines are waiting for an echo, the oldest is dropped, so its echo is no
    // longer matched.
    if (awaitingEcho_.size() > kEchoWindow) awaitingEcho_.pop_front();
}

bool LineErrorJudge::isReport(const QString& line) const {
    for (const QString& report : reports_)
        if (line.contains(report)) return true;
    return false;
}

// An echo is matched by exact text to the earliest line waiting with that text. That line and
// every older one stop waiting.
std::optional<LineReport> LineErrorJudge::judge(const QString& line) {
    const auto echo = std::find_if(awaitingEcho_.begin(), awaitingEcho_.end(),
                                   [&line](const auto& awaiting) { return awaiting.second == line; });
    if (echo != awaitingEcho_.end()) {
        lastEchoed_ = echo->first;
        awaitingEcho_.erase(awaitingEcho_.begin(), echo + 1);
        return std::nullopt;
    }
    if (!isReport(line)) return std::nullopt;
    if (lastEchoed_) return LineReport{*lastEchoed_, true};
    return LineReport{lastSent_, lastSent_ <= 1};
}

std::optional<LineReport> LineErrorJudge::look(const QString& piece) {
    for (const QString& line : lines_.take(piece))
        if (auto failed = judge(line)) return failed;
    return std::nullopt;
}

std::optional<LineReport> LineErrorJudge::lookLast(const QString& piece) {
    if (auto failed = look(piece)) return failed;
    // The unterminated tail is judged as a line too, so a report that was not closed by a CR still
    // counts.
    return judge(lines_.rest());
}

QString StoredDataWarning(bool card, bool clearing, const QString& label) {
    if (modLanguage::LanguageInUse) {
        // Each case uses three entries in a row: 608 for memory, 611 for memory when clearing, 614
        // for a card and 617 for a card when clearing. A card without clearing thus uses 614, 615
        // and 616.
        const int first = card ? (clearing ? 617 : 614) : (clearing ? 611 : 608);
        const auto lang = [](int entry) { return modLanguage::GetLangText(entry); };
        const QString closing =
            !card && !clearing ? lang(first + 2) + QStringLiteral(" .") : lang(first + 2) + QLatin1Char('.');
        return lang(first) + QLatin1Char(' ') + label + QStringLiteral(". ") + lang(first + 1) +
               QStringLiteral(". \r\r") + closing;
    }
    if (card) {
        return QStringLiteral("WARNING : ") +
               (clearing ? QStringLiteral("Data has been found stored on the memory card plugged into the ")
                         : QStringLiteral("There is Data from a previous program stored on the memory card "
                                          "plugged into the ")) +
               label +
               QStringLiteral(
                   ". If you leave the card plugged in, this current Data has to be erased first "
                   "before the new program can be sent. If you want to keep the data, remove the "
                   "memory card now. \r\rClick Yes to erase the memory card Data (if you leave it "
                   "plugged in), and to ") +
               (clearing ? QStringLiteral("delete all programs from the veloMiner's internal memory")
                         : QStringLiteral("send the new program to the veloMiner")) +
               QStringLiteral(", or click No to Exit.");
    }
    const QString keep = QStringLiteral(
        " If you want to keep the data, do not click Yes. To keep the Data click No and either unload it or "
        "copy it to a cleared memory card now. \r\r");
    if (clearing)
        return QStringLiteral("WARNING : Data has been found stored in the ") + label +
               QStringLiteral(
                   ". This Data has to be erased first before any current programs can be cleared.") +
               keep +
               QStringLiteral(
                   "Click Yes to permanently erase all Data and delete all programs from the "
                   "veloMiner's internal memory, or click No to Exit.");
    return QStringLiteral("WARNING : There is Data from a previous program stored in the ") + label +
           QStringLiteral(". This Data has to be erased first before the new program can be sent.") + keep +
           QStringLiteral(
               "Click Yes to permanently erase the Data and send the new program to the veloMiner, "
               "or click No to Exit.");
}

}  // namespace programload
