/*
 * Parses unload streams. feed() joins incoming chunks into CR-terminated lines, drops LF, and
 * sorts each line into an end marker, a kept schedule line or a counted data line; Collect() sends
 * a command and feeds only newly received bytes until the reader has ended. The other functions
 * cut fields out of single record lines or out of directory and channel replies.
 */
#include "tests/sim/test/UnloadReader.h"

namespace simtest {

// line_ survives between calls, so a line split across chunks is joined, and a line is not counted
// until its CR arrives. For the older series any '&' ends the stream and is removed, yet the lines
// in that chunk are still processed.
void UnloadReader::feed(QByteArrayView chunk) {
    QByteArray text = chunk.toByteArray();
    if (series_ == Series::Older && text.contains('&')) {
        ended_ = true;
        text.replace("&", "");
    }
    for (const char c : text) {
        if (c == '\n') continue;
        if (c != '\r') {
            line_ += c;
            continue;
        }
        const bool endLine = series_ == Series::Older ? line_.endsWith(",3::") : line_.contains(",ABCDEF01;");
        if (endLine) {
            ended_ = true;
        } else if (series_ == Series::JobBased && line_.split(',').value(6).startsWith("4;")) {
            scheduleLine_ = line_;
        } else {
            ++count_;
            if (onLine) onLine(line_);
            if (keep_) lines_.append(line_);
        }
        line_.clear();
    }
}

bool Collect(Link& link, const QByteArray& command, UnloadReader& reader, int timeoutMs) {
    link.received.clear();
    link.write(command + "\r\n");
    // received was just cleared, so starting at zero and moving fed to its size after each feed
    // hands each byte to the reader once; returns false if timeoutMs pass without an end.
    qsizetype fed = 0;
    return WaitUntil(
        [&] {
            reader.feed(QByteArrayView(link.received).sliced(fed));
            fed = link.received.size();
            return reader.ended();
        },
        timeoutMs);
}

// The four characters that start nine from the end must read as the count of characters before
// them: a 30-character line needs 21 there.
bool LengthFieldMatches(QByteArrayView line) {
    const qsizetype n = line.size();
    if (n < 9) return false;
    bool ok = false;
    const int field = line.sliced(n - 9, 4).toByteArray().toInt(&ok);
    return ok && field != 0 && field == n - 9;
}

QByteArray JobRecordTime(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().split(',');
    if (fields.size() < 6) return {};
    return fields[3] + ',' + fields[4] + ',' + fields[5];
}

QByteArray JobRecordAsCsv(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().split(',');
    const QList<QByteArray> parts = line.toByteArray().split(';');
    if (fields.size() < 6 || parts.size() < 2) return {};
    const QByteArray& second = parts[1];
    const qsizetype first = second.indexOf(',');
    const qsizetype comma = first < 0 ? -1 : second.indexOf(',', first + 1);
    // Values are what follows the second comma of the text after the first ';', only when that
    // comma lies within its first ten characters: "ab,cd,1.5,2.0" gives "1.5,2.0".
    const QByteArray values = comma >= 0 && comma < 10 ? second.mid(comma + 1) : QByteArray();
    return fields[3] + ',' + fields[4] + ',' + fields[5] + ',' + values;
}

QMap<char, QByteArray> JobDirectoryCounts(const QByteArray& reply, const QByteArray& job) {
    QMap<char, QByteArray> counts;
    const qsizetype at = reply.indexOf(job);
    if (at < 0) return counts;
    // Only the rest of the job's line, up to CR, is searched; for each letter present, the count
    // is the fifth comma field of its "<letter," entry, and absent letters get no key.
    const QByteArray line = reply.mid(at + job.size()).split('\r').first();
    for (const char letter : QByteArray("ABCDEFGHIJKX")) {
        const qsizetype p = line.indexOf("<" + QByteArray(1, letter) + ",");
        if (p < 0) continue;
        const QByteArray entry = line.mid(p, line.indexOf('>', p) - p);
        counts.insert(letter, entry.split(',').value(4));
    }
    return counts;
}

QByteArray ChannelList(const QByteArray& text, char letter) {
    const QByteArray tag = "<" + QByteArray(1, letter);
    QByteArray list;
    int commas = 0;
    qsizetype from = 0;
    // Each "<letter" block is scanned until ">>"; the loop ends when no block remains or the block
    // is "<letter>". Each entry adds its name, " (", its unit and "),", with quotes dropped, so
    // "<x"Temp",C,..." adds "Temp (C),".
    for (;;) {
        const qsizetype p = text.indexOf(tag, from);
        if (p < 0 || text.mid(p, 3) == tag + '>') return list;
        for (qsizetype j = p + 2; j < text.size(); ++j) {
            if (text.mid(j, 2) == ">>") return list;
            if (text[j] != '<') continue;
            // An entry: skip "<" and the character after it, then name "," unit ",".
            for (qsizetype q = j + 2; q < text.size(); ++q) {
                const char c = text[q];
                if (c == '"') continue;
                if (c != ',') {
                    list += c;
                    continue;
                }
                if (++commas == 1) {
                    list += " (";
                } else {
                    list += "),";
                    commas = 0;
                    break;
                }
            }
            j += 2;
        }
        from = p + 3;
    }
}

}  // namespace simtest
