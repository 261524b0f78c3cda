/*
 * Simulates the logger's serial dialogue by cutting received bytes into lines, routing each line
 * to flash handling, the password, a program being received or the command table, and queueing
 * answers with a due time. The answers leave later from the event loop through sendTimer_ and
 * sendDue. The schedule store decides whether the logger is silenced, whether answers come late
 * and whether XOFF follows a line. Once dropLink has run, nothing more is heard or queued.
 */
#include "tests/sim/LoggerSim.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "tests/sim/ScheduleStore.h"

namespace sim {
namespace {
// A line longer than any command is noise; the rest of it is dropped.
constexpr qsizetype kMaxLine = 4096;
}  // namespace

LoggerSim::LoggerSim(Scenario scenario, QObject* parent)
    : SimStage(parent), scenario_(std::move(scenario)), jobs_(scenario_) {
    // A logger with a non-empty password starts locked, and only a line equal to the password
    // unlocks it.
    locked_ = !scenario_.password.isEmpty();
    RegisterAllCommands(commands_);
    schedules_ = std::make_unique<ScheduleStore>(*this);
    // Due times in queue_ are measured from this start.
    clock_.start();
    // The single-shot timer is rearmed by scheduleSend for whichever chunk is now first in the
    // queue.
    sendTimer_.setSingleShot(true);
    sendTimer_.setTimerType(Qt::PreciseTimer);
    connect(&sendTimer_, &QTimer::timeout, this, &LoggerSim::sendDue);
    if (!scenario_.logPath.isEmpty()) setLogFile(scenario_.logPath);
}

LoggerSim::~LoggerSim() = default;

void LoggerSim::hostClosed() {
    schedules_->stream().stop();
}

void LoggerSim::feed(const QByteArray& bytes) {
    received_ += bytes;
    if (log_.isOpen()) {
        log_.write(bytes);
        log_.flush();
    }
    if (scenario_.garbageBytes > 0) {
        answerWithGarbage(bytes.size());
        return;
    }
    if (!hearsLine()) return;
    // With singlePrompt set, "\x7f\x7f" draws one "<<", because the second DEL continues the run;
    // without it, each DEL draws its own "<<".
    for (const char c : bytes) {
        if (dropped_) break;
        if (scenario_.echo) enqueue(QByteArray(1, c), 0);
        // Whether the run goes on must be read before inAttentionRun_ is overwritten by this byte.
        const bool runGoesOn = c == kAttention && inAttentionRun_;
        inAttentionRun_ = c == kAttention;
        if (c == kAttention) {
            if (!runGoesOn || !scenario_.singlePrompt) reply("<<");
        } else if (c == '\r') {
            // The buffer is emptied before the line is handled, so the bytes that follow start a
            // fresh line.
            const QByteArray line = line_;
            line_.clear();
            if (!line.isEmpty()) {
                takeLine(line);
                // Behind the answer: the line's flow control stops the program's sending.
                if (schedules_->takeXoffDue()) reply(QByteArray(1, kXoff));
            } else
                TakeFlashLine(*this, line);  // an empty line of a job file
        } else if (c != '\n' && line_.size() < kMaxLine) {
            // Bytes past kMaxLine are dropped, but the CR still ends the line.
            line_ += c;
        }
    }
}

// A silent logger hears nothing; on a serial line bytes sent at another rate than
// the logger's arrive as garbage, which it ignores.
bool LoggerSim::hearsLine() const {
    if (scenario_.silent || schedules_->silenced() || dropped_) return false;
    // A zero on either side accepts any rate; for example, a scenario baud of 9600 with a line
    // baud of 19200 hears nothing.
    return scenario_.baud == 0 || lineBaud_ == 0 || lineBaud_ == scenario_.baud;
}

void LoggerSim::takeLine(const QByteArray& line) {
    commandsReceived_ << line;
    // Flash lines come first, then the password, then a program being received, and only then
    // commands.
    if (TakeFlashLine(*this, line)) return;
    if (!scenario_.password.isEmpty() && line == scenario_.password.toLatin1()) {
        locked_ = false;
        reply("Accepted\r\n");
        return;
    }
    // A program being received takes its lines before any command does.
    if (programs_.takeLine(*this, line)) return;
    const CommandLine cmd = CommandLine::parse(line);
    schedules_->noteLine(cmd);
    if (schedules_->silenced() || dropped_) return;
    const qsizetype records = cmd.switches.lastIndexOf("/H");
    const qsizetype text = cmd.switches.lastIndexOf("/h");
    // For "/H/h" records is 0 and text is 1, so text wins; with neither switch the setting stays
    // as it was.
    if (records >= 0 || text >= 0) recordReplies_ = records > text;
    const CommandTable::Entry* entry = commands_.find(cmd);
    // While locked, only Access::Always entries run; an unknown line gets "Password Incorrect" and
    // is not kept in unknown_.
    if (locked_ && (!entry || entry->access != Access::Always)) {
        reply("Password Incorrect\r\n");
        return;
    }
    if (!entry) {
        unknown_ << line;
        return;
    }
    entry->handler(*this, cmd);
}

void LoggerSim::reply(const QByteArray& bytes) {
    enqueue(bytes, schedules_->late() ? schedules_->data().lateMs : scenario_.replyDelayMs);
}

void LoggerSim::replyAfter(const QByteArray& bytes, double pauseMs) {
    enqueue(bytes, pauseMs);
}

void LoggerSim::enqueue(const QByteArray& sent, double pauseMs) {
    QByteArray bytes = sent;
    // Bytes that become empty once CR and LF are stripped queue nothing.
    if (scenario_.noLineEnds) bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (scenario_.silent || schedules_->silenced() || dropped_ || bytes.isEmpty()) return;
    // With 1000 ms elapsed and a scaled pause of 12.3, the bytes are due at 1013.
    const qint64 due = clock_.elapsed() + static_cast<qint64>(std::ceil(platform::ScaledPauseMs(pauseMs)));
    // Output leaves in order: nothing overtakes what is already queued.
    if (!queue_.empty() && due <= queue_.back().dueMs) {
        // A chunk due at 1013 behind one due at 1050 joins it and leaves at 1050.
        queue_.back().bytes += bytes;
    } else {
        queue_.push_back({bytes, due});
    }
    scheduleSend();
}

void LoggerSim::scheduleSend() {
    if (queue_.empty()) return;
    const qint64 wait = std::max<qint64>(0, queue_.front().dueMs - clock_.elapsed());
    sendTimer_.start(static_cast<int>(wait));
}

void LoggerSim::sendDue() {
    const qint64 now = clock_.elapsed();
    QByteArray out;
    // Every chunk already due goes out in a single output signal.
    while (!queue_.empty() && queue_.front().dueMs <= now) {
        out += queue_.front().bytes;
        queue_.pop_front();
    }
    // The timer is rearmed for the next chunk before the output is emitted.
    scheduleSend();
    if (!out.isEmpty()) Q_EMIT output(out);
}

void LoggerSim::clearReceived() {
    received_.clear();
    commandsReceived_.clear();
    unknown_.clear();
}

bool LoggerSim::setLogFile(const QString& path) {
    log_.close();
    // An empty path only stops the copy, which counts as success.
    if (path.isEmpty()) return true;
    log_.setFileName(path);
    return log_.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// ---- control panel dialogues: garbage on a line, links that drop mid-transfer ----

void LoggerSim::answerWithGarbage(qsizetype received) {
    // Five bytes in with garbageBytes 3 give 15 random bytes, repeatable for a given garbageSeed.
    QByteArray noise(received * scenario_.garbageBytes, Qt::Uninitialized);
    for (char& c : noise)
        c = static_cast<char>(garbage_.bounded(256));
    reply(noise);
}

void LoggerSim::dropLink() {
    if (dropped_) return;
    dropped_ = true;
    // Waiting until the last queued chunk is due, plus 1 ms, lets the queued output leave before
    // linkDropped fires.
    const qint64 after = queue_.empty() ? 0 : std::max<qint64>(0, queue_.back().dueMs - clock_.elapsed());
    QTimer::singleShot(static_cast<int>(after) + 1, this, [this] { Q_EMIT linkDropped(); });
}

}  // namespace sim
