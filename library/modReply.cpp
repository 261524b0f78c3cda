/*
 * Waits on the taskbar's reply buffer, txtCharacterWindow, for the markers around a reply, and
 * pauses. The event loop keeps running during both, so that incoming characters reach the buffer.
 * SendTest drops unread serial input, sends the command and stores the result of WaitForReply in
 * LastReply. WaitForReply sets LastResult and, on a pass, LastResponse. AskAnswerLine instead
 * empties the buffer and polls AnswerLine until a line other than the echo is complete. A cancel
 * request ends any wait early.
 */
#include "library/modReply.h"

#include <QStringList>
#include <algorithm>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "platform/Clock.h"

namespace modReply {

links::Result LastResult = links::Result::None;
QString LastResponse;
QString LastReply;
double DefaultReplyTimeout = 5000;

void Reset() {
    LastResult = links::Result::None;
    LastResponse.clear();
    LastReply.clear();
    DefaultReplyTimeout = 5000;
}

namespace {
// One pump of the message queue: runs what is waiting, or sleeps until the next
// event, but never past the wait's own limit.
void PumpOnce(const platform::Stopwatch& watch, double limitMs) {
    const double left = limitMs - watch.elapsedMs();
    // The sleep is capped at 10 ms and at the time left: with 3 ms left it pumps for at most 3 ms,
    // and once past the limit for 0 ms.
    platform::PumpEvents(std::clamp(static_cast<int>(left), 0, 10));
}
}  // namespace

QString WaitForReply(const QString& startMarker, int startCount, const QString& endMarker, int endCount,
                     double timeoutMs, bool keepMarkers) {
    auto& taskbar = frmTaskbar::instance();
    // Nothing is dropped here: the command went out just before, and characters that
    // reached the port but not yet the buffer may be the start of its reply.
    LastResult = links::Result::Fail;
    const platform::Stopwatch watch;
    const double limit = platform::ScaledTimeoutMs(timeoutMs);
    // A count below 1 counts as 1, so a count of 0 still needs one marker.
    const int needStarts = std::max(startCount, 1);
    const int needEnds = std::max(endCount, 1);
    const qsizetype sLen = startMarker.size();
    const qsizetype eLen = endMarker.size();

    qsizetype p = 0;
    int h = 0;
    int e = 0;
    // A limit already reached, such as a zero time-out, returns empty without pumping.
    if (watch.elapsedMs() >= limit) return QString();
    PumpOnce(watch, limit);

    QString buffer = taskbar.txtCharacterWindow.Text();
    quint64 seen = taskbar.txtCharacterWindow.Revision();
    for (;;) {
        if (watch.elapsedMs() >= limit) return QString();
        // At the end of the buffer, it waits for new text and then rescans from position 0 with
        // both counts reset. Markers are counted afresh in each scan.
        if (p >= buffer.size()) {
            if (modMaintenanceState::CancelRequested) return QString();
            PumpOnce(watch, limit);
            // A buffer that did not change would be scanned to the same end: keep pumping.
            while (taskbar.txtCharacterWindow.Revision() == seen && watch.elapsedMs() < limit &&
                   !modMaintenanceState::CancelRequested)
                PumpOnce(watch, limit);
            seen = taskbar.txtCharacterWindow.Revision();
            buffer = taskbar.txtCharacterWindow.Text();
            p = 0;
            h = 0;
            e = 0;
            continue;
        }
        const qsizetype s = p;
        ++p;
        // Each position is tried as a start marker. Because p has already moved on, the end search
        // below starts one character after the marker's first character.
        if (QStringView(buffer).mid(s, sLen) != startMarker) continue;
        if (++h < needStarts) continue;

        qsizetype passedAt = -1;
        for (qsizetype q = p; q < buffer.size(); ++q) {
            if (QStringView(buffer).mid(q, eLen) == endMarker && ++e >= needEnds) {
                passedAt = q;
                break;
            }
        }
        // When no end marker follows, the next position is tried as a start.
        if (passedAt < 0) continue;

        LastResult = links::Result::Pass;
        QString reply;
        // For buffer "#abc$" with start "#" and end "$", s is 0 and passedAt is 4: keepMarkers
        // gives "#abc$", otherwise mid(1, 3) gives "abc". An end marker that begins inside the
        // start marker gives an empty reply.
        if (keepMarkers) {
            reply = buffer.mid(s, passedAt + eLen - s);
        } else if (passedAt >= s + sLen) {
            reply = buffer.mid(s + sLen, passedAt - (s + sLen));
        }
        LastResponse = reply;
        return reply;
    }
}

void DropUnreadSerialInput() {
    auto& comm = frmTaskbar::instance().MSComm1;
    // Only an open serial port is emptied; a TCP link is left as it is.
    if (comm.PortOpen()) comm.setInBufferCount(0);
}

void SendTest(const QString& command, const QString& startMarker, int startCount, const QString& endMarker,
              int endCount, double timeoutMs) {
    // A time-out of 0 takes DefaultReplyTimeout, 5000 ms unless changed.
    const double timeout = timeoutMs == 0 ? DefaultReplyTimeout : timeoutMs;
    DropUnreadSerialInput();
    modCommand::SendCommand(command);
    LastReply = WaitForReply(startMarker, startCount, endMarker, endCount, timeout, false);
}

std::optional<QString> AnswerLine(const QString& text, const QString& command) {
    // For command "ver" and text "ver\r\nV1.2\r\n", the pieces are "ver", "\nV1.2" and "\n". The
    // first piece is the echo, so the answer is "V1.2"; the last piece is never read.
    const QStringList lines = text.split(QLatin1Char('\r'));
    bool echoPossible = true;
    // The piece after the last CR is a line still coming.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QString line = lines[i];
        line.remove(QLatin1Char('\n'));
        if (line.trimmed().isEmpty()) continue;
        // Only the first non-blank line may be taken as the echo: a later line equal to the
        // command is returned.
        if (echoPossible && line == command) {
            echoPossible = false;
            continue;
        }
        return line;
    }
    return std::nullopt;
}

std::optional<QString> AskAnswerLine(const QString& command) {
    auto& buffer = frmTaskbar::instance().txtCharacterWindow;
    // Emptied before sending so that old text cannot pass as the answer; unread serial input is
    // not dropped, unlike in SendTest.
    buffer.clear();
    modCommand::SendCommand(command);
    const platform::Stopwatch watch;
    const double limit = platform::ScaledTimeoutMs(DefaultReplyTimeout);
    for (;;) {
        if (auto answer = AnswerLine(buffer.Text(), command)) return answer;
        // The buffer is looked at before the limit is checked, so an answer that is already there
        // is returned even after the time-out.
        if (watch.elapsedMs() >= limit || modMaintenanceState::CancelRequested) return std::nullopt;
        platform::PumpEvents(10);
    }
}

QString WaitUntilSent() {
    auto& taskbar = frmTaskbar::instance();
    const int socket = modEthernet::SocketIndex;
    // A null socket is passed when Winsock1 holds no control at SocketIndex.
    return modCommand::WaitUntilSent(taskbar.MSComm1,
                                     taskbar.Winsock1.Exists(socket) ? &taskbar.Winsock1(socket) : nullptr);
}

void Delay(double ms) {
    const platform::Stopwatch watch;
    const double limit = platform::ScaledPauseMs(ms);
    // Events are pumped once before and once after, so even a zero pause runs what is waiting.
    platform::PumpEvents(0);
    while (watch.elapsedMs() < limit) {
        const double left = limit - watch.elapsedMs();
        // The time left is rounded up and kept between 1 and 20 ms: with 0.3 ms left it sleeps 1
        // ms.
        platform::PumpEvents(std::clamp(static_cast<int>(left + 0.999), 1, 20));
    }
    platform::PumpEvents(0);
}

}  // namespace modReply
