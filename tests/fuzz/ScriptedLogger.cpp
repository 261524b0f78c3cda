/*
 * The fake logger end of a serial line: received splits what the host writes into CR LF lines,
 * records each and queues its echo and scripted chunks in pending_. A chain of zero-delay timers
 * in sendNext then hands over one chunk per event; sending_ keeps one chain alive at a time. An
 * answerAtOnce reply instead goes out inside the host's write, after everything still pending.
 */
#include "tests/fuzz/ScriptedLogger.h"

#include <QTimer>
#include <algorithm>

#include "platform/FakeSerial.h"

namespace fuzzline {

ScriptedLogger::ScriptedLogger(platform::FakeSerialLine* line, bool echo) : line_(line), echo_(echo) {
    connect(line, &platform::FakeSerialLine::hostWrote, this, &ScriptedLogger::received);
}

void ScriptedLogger::answer(const QByteArray& command, const QList<QByteArray>& chunks) {
    replies_[command].append(chunks);
}

void ScriptedLogger::answerAtOnce(const QByteArray& command, const QByteArray& reply) {
    atOnce_[command].append(reply);
}

void ScriptedLogger::received(const QByteArray& bytes) {
    partial_ += bytes;
    // partial_ keeps an unfinished line across writes: "AB\r" then "\nCD" gives the command "AB",
    // and "CD" waits.
    for (qsizetype end; (end = partial_.indexOf("\r\n")) >= 0;) {
        const QByteArray command = partial_.left(end);
        partial_.remove(0, end + 2);
        commands_ << command;
        const QByteArray echo = echo_ ? command + "\r\n" : QByteArray();
        auto now = atOnce_.find(command);
        if (now != atOnce_.end() && !now->isEmpty() && line_) {
            // What the logger said before goes first, all of it now.
            QByteArray all;
            for (const QByteArray& chunk : std::as_const(pending_))
                all += chunk;
            pending_.clear();
            line_->sendToHost(all + echo + now->takeFirst());
            continue;
        }
        if (echo_) pending_ << echo;
        auto it = replies_.find(command);
        if (it != replies_.end() && !it->isEmpty()) pending_ += it->takeFirst();
    }
    // The reply comes after the command has gone, never inside the write that sent it.
    if (!pending_.isEmpty() && !sending_) {
        sending_ = true;
        QTimer::singleShot(0, this, [this] { sendNext(); });
    }
}

void ScriptedLogger::sendNext() {
    // Clearing sending_ lets the next received start a new chain; line_ is null once the line is
    // gone.
    if (pending_.isEmpty() || !line_) {
        sending_ = false;
        return;
    }
    line_->sendToHost(pending_.takeFirst());
    QTimer::singleShot(0, this, [this] { sendNext(); });
}

// With "abcdef" and sizes {2,0,9}: "ab", then "c" (0 counts as 1), then "def", as mid clips at the
// end.
QList<QByteArray> Cut(const QByteArray& text, const QList<int>& sizes) {
    QList<QByteArray> chunks;
    qsizetype at = 0;
    for (const int size : sizes) {
        if (at >= text.size()) break;
        const qsizetype n = std::max(1, size);
        chunks << text.mid(at, n);
        at += n;
    }
    if (at < text.size()) chunks << text.mid(at);
    return chunks;
}

}  // namespace fuzzline
