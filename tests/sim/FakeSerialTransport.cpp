/*
 * Joins a stage to the far end of a fake serial line. Host writes reach the stage with the line's
 * baud, and stage output goes back to the host only while the stage answers on this transport.
 */
#include "tests/sim/FakeSerialTransport.h"

namespace sim {

FakeSerialTransport::FakeSerialTransport(SimStage* stage, platform::FakeSerialLine* line, QObject* parent)
    : QObject(parent), stage_(stage), line_(line) {
    connect(line, &platform::FakeSerialLine::hostWrote, this, [this](const QByteArray& bytes) {
        if (!stage_ || !line_) return;
        stage_->heardOn(this);
        stage_->setLineBaud(line_->settings().baud);
        stage_->feed(bytes);
    });
    connect(line, &platform::FakeSerialLine::hostOpened, this, [this] {
        if (stage_) stage_->hostOpened();
    });
    connect(line, &platform::FakeSerialLine::hostClosed, this, [this] {
        if (stage_) stage_->hostClosed();
    });
    connect(stage, &SimStage::output, this, [this](const QByteArray& bytes) {
        if (line_ && stage_ && stage_->answersOn(this)) line_->sendToHost(bytes);
    });
    connect(stage, &SimStage::carrierChanged, this, [this](bool up) {
        if (line_) line_->setCarrier(up);
    });
    // The line starts with the stage's present carrier; later changes arrive through
    // carrierChanged.
    line->setCarrier(stage->carrier());
}

}  // namespace sim
