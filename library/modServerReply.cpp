/*
 * Decides from a reply buffer whether a server has answered. JudgeReply walks the complete lines
 * and stops at the first last line of a reply that matches a marker or carries a 4xx or 5xx code,
 * and the single-marker form turns that index into a verdict. AwaitReply judges the buffer again
 * each time its revision changes, pumping events until it gets a verdict, reaches the limit or is
 * stopped.
 */
#include "library/modServerReply.h"

#include <algorithm>

#include "platform/Clock.h"

namespace modServerReply {

int JudgeReply(const QString& buffer, const QStringList& markers) {
    // Only lines ended by "\n" are judged; text after the last one waits for more data.
    qsizetype start = 0;
    for (qsizetype end = buffer.indexOf(QLatin1Char('\n')); end >= 0;
         start = end + 1, end = buffer.indexOf(QLatin1Char('\n'), start)) {
        QStringView line = QStringView(buffer).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // A reply's last line: three digits, then a blank or nothing ("250-" goes on).
        if (line.size() < 3 || (line.size() > 3 && line[3] != QLatin1Char(' '))) continue;
        if (!std::all_of(line.begin(), line.begin() + 3, [](QChar c) { return c.isDigit(); })) continue;
        // The first matching marker in the list wins; the marker must end where the line ends or
        // at a blank, so marker "25" does not match "250 OK".
        for (qsizetype m = 0; m < markers.size(); ++m) {
            const QString& marker = markers[m];
            if (line.startsWith(marker) &&
                (line.size() == marker.size() || line[marker.size()] == QLatin1Char(' ')))
                return static_cast<int>(m);
        }
        // Lines are judged in order: "220 hi\r\n250 OK\r\n" with markers {"250"} passes over the
        // 220 line and returns 0 on the next.
        if (line[0] == QLatin1Char('4') || line[0] == QLatin1Char('5')) return kRefused;
    }
    return kPending;
}

bool OffersExtension(const QString& buffer, const QString& extension) {
    for (const QString& raw : buffer.split(QLatin1Char('\n'))) {
        QStringView line(raw);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.size() < 4 || !line.startsWith(QLatin1String("250")) ||
            (line[3] != QLatin1Char('-') && line[3] != QLatin1Char(' ')))
            continue;
        const QStringView keyword = line.mid(4).trimmed();
        // "250-SIZE 35882577" offers SIZE; "250-STARTTLSX" does not offer STARTTLS.
        if (keyword.startsWith(extension, Qt::CaseInsensitive) &&
            (keyword.size() == extension.size() || keyword[extension.size()] == QLatin1Char(' ')))
            return true;
    }
    return false;
}

ReplyVerdict JudgeReply(const QString& buffer, const QString& marker) {
    switch (JudgeReply(buffer, QStringList{marker})) {
        case kPending:
            return ReplyVerdict::Pending;
        case kRefused:
            return ReplyVerdict::Refused;
        default:
            return ReplyVerdict::Passed;
    }
}

int AwaitReply(const platform::HiddenTextBox& buffer, const QStringList& markers, double limitMs,
               const std::function<bool()>& stop) {
    const platform::Stopwatch watch;
    // One less than the current revision, so the first pass always judges what is already there.
    quint64 judged = buffer.Revision() - 1;
    while (true) {
        if (buffer.Revision() != judged) {
            judged = buffer.Revision();
            const int verdict = JudgeReply(buffer.Text(), markers);
            if (verdict != kPending) return std::max(verdict, kRefused);
        } else if (stop && stop()) {
            return kRefused;
        }
        const double left = limitMs - watch.elapsedMs();
        if (left <= 0) return kRefused;
        // Waits the time left rounded up to whole milliseconds, between 1 and 10: 3.2 left waits
        // 4, 250 left waits 10.
        platform::PumpEvents(std::clamp(static_cast<int>(left + 0.999), 1, 10));
    }
}

}  // namespace modServerReply
