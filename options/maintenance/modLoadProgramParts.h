#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

// What the program download reads: the program file line by line, the logger's answers
// line by line, and the logger's reports of a wrong program line.
namespace programload {

// The lines of a file the user gives (a program, a job file for flash), read as they are
// sent: a line ends at CR LF, LF or a lone CR; the file's bytes become characters one for
// one, so they reach the logger unchanged. A UTF-8 byte-order mark at the file's start (some
// editors save one) is no part of the program and is left out. Every reader of such a file
// reads it with this.
class ProgramLines {
public:
    explicit ProgramLines(QIODevice& file) : file_(file) {}
    // The next line without its line end; false at the end of the file, and when it
    // cannot be read further (failed() says so).
    bool next(QString& line);
    bool failed() const { return failed_; }

private:
    QIODevice& file_;
    QStringList pending_;
    bool failed_ = false;
    bool atStart_ = true;
};

// The program holds a program line, one with more than blanks and tabs before its comment
// (a "'" and the rest of the line): a program the logger can run. Blank lines and comments
// alone are none.
bool HoldsProgramLine(const QByteArray& program);

// The characters of a program's lines, line ends not counted. Any size is counted.
qint64 CharacterCount(const QByteArray& program);

// The lines in what a logger sent, in pieces as it arrived: a line ends at CR (an LF is
// dropped); an unfinished line waits for the rest of it.
class ReplyLines {
public:
    // The lines completed by this piece.
    QStringList take(const QString& piece);
    // The unfinished line, taken out.
    QString rest();

private:
    QString carry_;
};

// The program line a logger reported as wrong. Known: that line. Not known (a logger that
// echoes nothing, after more than one line went out): the report came while `line` was
// the last line sent, so it belongs to that line or one before it.
struct LineReport {
    qint64 line = 0;
    bool known = true;
};

// Decides which program line the logger reported as wrong. A report belongs to the last
// line whose echo came before it; from a logger that echoes nothing the line is known
// only while one line has gone out (a late report may belong to any line before). A
// report that comes late still counts, and the logger's echo of a line is never a report.
class LineErrorJudge {
public:
    // errorPrefix: the logger's answer to "13SV".
    explicit LineErrorJudge(const QString& errorPrefix);
    void sent(qint64 lineNumber, const QString& text);
    // What arrived since the last look; the report of a wrong line, if any.
    std::optional<LineReport> look(const QString& piece);
    // The last look: an unfinished line is judged too.
    std::optional<LineReport> lookLast(const QString& piece);

private:
    bool isReport(const QString& line) const;
    std::optional<LineReport> judge(const QString& line);

    QStringList reports_;
    ReplyLines lines_;
    // Lines sent whose echo has not come yet (the oldest first; a few are enough).
    std::deque<std::pair<qint64, QString>> awaitingEcho_;
    qint64 lastSent_ = 0;
    std::optional<qint64> lastEchoed_;
};

// The warning before stored data is erased: by where the data is and whether programs are
// being sent or cleared, in the language in use.
QString StoredDataWarning(bool card, bool clearing, const QString& label);

}  // namespace programload
