#include "tests/sim/ScheduleStore.h"

#include <QStringEncoder>

#include "tests/sim/CommandTable.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

// One character after the "<" of a channel entry: digits, then lower-case letters (the
// upper-case ones are schedule tags).
char ChannelId(qsizetype index) {
    return static_cast<char>(index < 9 ? '1' + index : 'a' + (index - 9));
}

// A name or unit in the logger's code page, Windows-1252: the fixture's "°" is the byte
// 0xB0, its "€" the byte 0x80.
QByteArray CodePage(const QString& text) {
    QStringEncoder encoder("windows-1252");
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
}

// The line's command word is the one named, or the line begins with it.
bool LineIs(const CommandLine& cmd, const QString& word) {
    return !word.isEmpty() && (cmd.word == word.toUpper().toLatin1() || cmd.text.startsWith(word.toLatin1()));
}

}  // namespace

ScheduleStore::ScheduleStore(LoggerSim& logger) : logger_(logger), data_(logger.scenario().data) {
    for (auto job = data_.schedules.cbegin(); job != data_.schedules.cend(); ++job) {
        for (auto s = job->cbegin(); s != job->cend(); ++s)
            records_.emplace(std::make_pair(job.key(), s.key()), *s);
    }
    stream_ = std::make_unique<UnloadStream>(logger, data_);
}

ScheduleStore::~ScheduleStore() = default;

void ScheduleStore::noteLine(const CommandLine& cmd) {
    for (const QByteArray& setting : cmd.settings) {
        const qsizetype eq = setting.indexOf('=');
        bool ok = false;
        const int number = setting.startsWith('P') ? setting.mid(1, eq - 1).toInt(&ok) : 0;
        if (ok) parameters_.insert(number, setting.mid(eq + 1));
    }
    const qsizetype on = cmd.switches.lastIndexOf("/M");
    const qsizetype off = cmd.switches.lastIndexOf("/m");
    if (on >= 0 || off >= 0) summary_ = on > off;
    if (cmd.quit) stream_->stop();

    if (!silenced_ && LineIs(cmd, data_.silentFrom)) {
        silenced_ = true;
        stream_->stop();
    }
    // What was answered before goes out; then the link drops and nothing more is answered.
    if (LineIs(cmd, data_.dropFrom)) {
        stream_->stop();
        logger_.dropLink();
    }
    if (!xoffSent_ && LineIs(cmd, data_.xoffFrom)) xoffDue_ = xoffSent_ = true;
    // ---- faults of the line and the logger during a stream ----
    if (LineIs(cmd, data_.lateFrom)) late_ = true;
}

ScheduleRecords* ScheduleStore::find(const QString& job, char letter) {
    const auto it = records_.find({job, letter});
    return it == records_.end() ? nullptr : &it->second;
}

qint64 ScheduleStore::totalRecords() const {
    qint64 total = 0;
    for (const auto& [key, records] : records_)
        total += records.size();
    return total;
}

qint64 ScheduleStore::dataPoints() const {
    qint64 total = 0;
    for (const auto& [key, records] : records_)
        total += records.size() * (data_.channelsOf(key.second).size() + 1);
    return total;
}

QByteArray ScheduleStore::letters() const {
    return logger_.scenario().jobBased() ? QByteArray("ABCDEFGHIJKX") : QByteArray("ABCDX");
}

QByteArray ScheduleStore::programText() const {
    if (!data_.programText.isEmpty()) return data_.programText.toLatin1();
    QByteArray text;
    for (const char letter : data_.programLetters(letters())) {
        text += '<';
        text += letter;
        const QList<Channel> channels = data_.channelsOf(letter);
        for (qsizetype c = 0; c < channels.size(); ++c) {
            text += '<';
            text += ChannelId(c);
            text += '"' + CodePage(channels[c].name) + "\",\"" + CodePage(channels[c].unit) + "\",>";
        }
        text += '>';
    }
    return text;
}

QByteArray ScheduleStore::parameter(int number) const {
    if (parameters_.contains(number)) return parameters_.value(number);
    // 24-hour clock, no AM/PM, the date order (1 day first, 2 month first).
    if (number == 31) return "24:0:" + QByteArray::number(data_.dateOrder);
    return "0";
}

}  // namespace sim
