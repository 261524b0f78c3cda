#pragma once

#include <QPointer>

#include "platform/FakeSerial.h"
#include "tests/sim/SimStage.h"

// The stage on the far end of an in-process fake serial line, for tests that need
// the modem lines: the stage's carrier drives the line's carrier detect.
namespace sim {

class FakeSerialTransport : public QObject {
    Q_OBJECT
public:
    FakeSerialTransport(SimStage* stage, platform::FakeSerialLine* line, QObject* parent = nullptr);

private:
    QPointer<SimStage> stage_;
    QPointer<platform::FakeSerialLine> line_;
};

}  // namespace sim
