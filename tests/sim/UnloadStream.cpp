#include "tests/sim/UnloadStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "platform/Clock.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

int Scaled(double ms) {
    return static_cast<int>(std::ceil(platform::ScaledPauseMs(ms)));
}

// How long a dropped link waits after the last record was handed out, so that the
// records reach the program before the line goes.
constexpr double kDropAfterMs = 100;
// The line without end leaves in pieces of this size, as the line takes them.
constexpr qint64 kLongPiece = 64 * 1024;

}  // namespace

UnloadStream::UnloadStream(LoggerSim& logger, const DataScenario& data) : logger_(logger), data_(data) {
    timer_.setSingleShot(true);
    timer_.callOnTimeout([this] { step(); });
    QObject::connect(&logger, &SimStage::backlogChanged, &timer_, [this](bool backedUp) {
        if (!backedUp && (state_ == State::Streaming || state_ == State::LongLine)) timer_.start(0);
    });
}

void UnloadStream::start(Plan plan) {
    plan_ = std::move(plan);
    state_ = State::Streaming;
    next_ = 0;
    first_ = true;
    garbageSent_ = false;
    longLeft_ = 0;
    endless_ = data_.endless && !(data_.endlessOnce && endlessUsed_);
    endlessUsed_ = endlessUsed_ || endless_;
    timer_.start(0);
}

void UnloadStream::stop() {
    state_ = State::Idle;
    timer_.stop();
}

void UnloadStream::send(const QByteArray& chunk) {
    if (first_) {
        logger_.reply(chunk);
    } else if (!chunk.isEmpty()) {
        // Nothing else is queued (step waits for that), so the chunk may leave at once.
        Q_EMIT logger_.output(chunk);
    }
    first_ = false;
}

void UnloadStream::step() {
    if (state_ == State::Idle) return;
    // Whatever the logger queued before (the first chunk, an answer) leaves first.
    if (logger_.hasPendingOutput()) {
        timer_.start(1);
        return;
    }
    if (state_ == State::Dropping) {
        state_ = State::Idle;
        Q_EMIT logger_.linkDropped();
        return;
    }
    if (!first_ && logger_.backedUp()) return;  // backlogChanged starts the next step
    if (state_ == State::LongLine) {
        sendLongLine();
        return;
    }

    // Where this stream ends: at its last record, or earlier by a fault.
    enum class End { Complete, Cut, Drop };
    End end = End::Complete;
    qint64 stopAt = endless_ ? std::numeric_limits<qint64>::max() : plan_.records;
    auto bites = [&](const StreamFault& fault, bool used) {
        return fault.set() && !(fault.once && used) && fault.afterRecords < stopAt;
    };
    if (bites(data_.cutAfter, cutUsed_)) {
        stopAt = data_.cutAfter.afterRecords;
        end = End::Cut;
    }
    if (bites(data_.dropAfter, dropUsed_)) {
        stopAt = data_.dropAfter.afterRecords;
        end = End::Drop;
    }
    // The faults of the line stop the records where they act; lineFaults decides the rest.
    bool lineFault = false;
    for (const qint64 at : {bites(data_.dropMidRecord, midDropUsed_) ? data_.dropMidRecord.afterRecords : -1,
                            data_.longLineAfter, garbageSent_ ? -1 : data_.garbageAfter}) {
        if (at >= 0 && at <= stopAt && at >= next_) {
            stopAt = at;
            lineFault = true;
        }
    }

    QByteArray chunk;
    if (first_) chunk = plan_.head;
    const qint64 last = std::min(stopAt, next_ + data_.chunkRecords);
    for (; next_ < last; ++next_) {
        const bool badLength = plan_.lengthFaults && data_.badLength.contains(next_ + 1);
        if (next_ != data_.noiseAfter) {
            plan_.line(chunk, next_, badLength);
            continue;
        }
        // The noise lands in the middle of the record.
        QByteArray record;
        plan_.line(record, next_, badLength);
        const qsizetype half = (record.size() - 2) / 2;
        chunk += record.first(half) + data_.noise + record.sliced(half);
    }
    if (next_ < stopAt || (lineFault && !lineFaults(chunk))) {
        send(chunk);
        timer_.start(Scaled(data_.pauseMs));
        return;
    }
    if (lineFault) {
        send(chunk);
        return;
    }

    if (end == End::Complete && plan_.tail) plan_.tail(chunk, next_);
    send(chunk);
    cutUsed_ = cutUsed_ || end == End::Cut;
    dropUsed_ = dropUsed_ || end == End::Drop;
    state_ = end == End::Drop ? State::Dropping : State::Idle;
    if (state_ == State::Dropping) timer_.start(Scaled(kDropAfterMs));
    if (end == End::Complete && plan_.completed) plan_.completed();
}

}  // namespace sim

namespace sim {

bool UnloadStream::lineFaults(QByteArray& chunk) {
    if (data_.dropMidRecord.afterRecords == next_ && !(data_.dropMidRecord.once && midDropUsed_)) {
        QByteArray record;
        plan_.line(record, next_, false);
        chunk += record.first(record.size() / 2);
        midDropUsed_ = true;
        state_ = State::Dropping;
        timer_.start(Scaled(kDropAfterMs));
        return true;
    }
    if (data_.longLineAfter == next_) {
        longLeft_ = data_.longLineBytes;
        state_ = State::LongLine;
        timer_.start(0);
        return true;
    }
    // Random bytes of every value with a fixed seed, so a run can be repeated.
    std::mt19937 random(static_cast<unsigned>(next_ + 1));
    std::uniform_int_distribution<int> byte(0, 255);
    for (qint64 k = 0; k < data_.garbageBytes; ++k)
        chunk += static_cast<char>(byte(random));
    chunk += "\r\n";
    garbageSent_ = true;
    if (!data_.garbageOnly) return false;
    state_ = State::Idle;
    return true;
}

void UnloadStream::sendLongLine() {
    // Digits and commas, as values look, never a line end or an end mark.
    QByteArray piece;
    const qint64 size = std::min(longLeft_, kLongPiece);
    piece.reserve(size);
    for (qint64 k = 0; k < size; ++k)
        piece += "1234567.8,"[k % 10];
    longLeft_ -= size;
    send(piece);
    if (longLeft_ > 0)
        timer_.start(Scaled(data_.pauseMs));
    else
        state_ = State::Idle;
}

}  // namespace sim
