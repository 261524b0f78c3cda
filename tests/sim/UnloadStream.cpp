#include "tests/sim/UnloadStream.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

UnloadStream::UnloadStream(LoggerSim& logger, const DataScenario& data) : logger_(logger), data_(data) {
    timer_.setSingleShot(true);
    timer_.callOnTimeout([this] { step(); });
    QObject::connect(&logger, &SimStage::backlogChanged, &timer_, [this](bool backedUp) {
        if (!backedUp && state_ == State::Streaming) timer_.start(0);
    });
}

void UnloadStream::start(Plan plan) {
    plan_ = std::move(plan);
    state_ = State::Streaming;
    next_ = 0;
    first_ = true;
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

    // Where this stream ends: at its last record, or earlier by a fault.
    enum class End { Complete, Cut, Drop };
    End end = End::Complete;
    qint64 stopAt = plan_.records;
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

    QByteArray chunk;
    if (first_) chunk = plan_.head;
    const qint64 last = std::min(stopAt, next_ + data_.chunkRecords);
    for (; next_ < last; ++next_)
        plan_.line(chunk, next_, plan_.lengthFaults && data_.badLength.contains(next_ + 1));
    if (next_ < stopAt) {
        send(chunk);
        timer_.start(Scaled(data_.pauseMs));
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
