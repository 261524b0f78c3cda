#pragma once

#include <QByteArray>
#include <QObject>

// One piece of the far end of a link, seen from the program: bytes the program sends
// go in through feed(), bytes for the program come out through output(). The logger
// is one stage; a modem in front of it is another that owns the logger and passes the
// data through once a call stands. Transports (TCP, pseudo-terminal, fake serial
// line) talk only to this interface, so any stack of stages can sit behind any of them.
namespace sim {

class SimStage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SimStage() override = default;

    // Bytes the program wrote.
    virtual void feed(const QByteArray& bytes) = 0;
    // The rate the program runs its end of the line at, 0 when the transport cannot
    // tell (TCP). Called before each feed, so a change of rate is seen at once.
    virtual void setLineBaud(int baud) = 0;
    // The program opened or closed its end (serial port opened, TCP connection made).
    virtual void hostOpened() {}
    virtual void hostClosed() {}
    // Data carrier detect as this stage drives it towards the program.
    virtual bool carrier() const { return false; }

Q_SIGNALS:
    // Bytes for the program. Always emitted from the event loop, never inside feed().
    void output(const QByteArray& bytes);
    void carrierChanged(bool up);
};

}  // namespace sim
