#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>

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

    // A transport passes on what the program wrote: the stage answers on that line only
    // (a logger answers on the port that addressed it), and another line's backlog no
    // longer holds it back.
    void heardOn(const QObject* transport) {
        if (line_ == transport) return;
        line_ = transport;
        const bool before = backedUp_.isEmpty();
        backedUp_.removeIf([transport](const QObject* t) { return t != transport; });
        if (before != backedUp_.isEmpty()) Q_EMIT backlogChanged(false);
    }
    // Whether output is for this transport: the line last heard on, or any line before
    // the program has said anything.
    bool answersOn(const QObject* transport) const { return !line_ || line_ == transport; }

    // Flow control for long output (an unload stream): a transport whose buffer towards
    // the program is full says so, and says again when it has drained; the stage holds
    // back while any transport is backed up.
    void setBacklog(const QObject* transport, bool backedUp) {
        const bool before = backedUp_.isEmpty();
        if (backedUp)
            backedUp_.insert(transport);
        else
            backedUp_.remove(transport);
        if (before != backedUp_.isEmpty()) Q_EMIT backlogChanged(!backedUp_.isEmpty());
    }
    bool backedUp() const { return !backedUp_.isEmpty(); }

Q_SIGNALS:
    // Bytes for the program. Always emitted from the event loop, never inside feed().
    void output(const QByteArray& bytes);
    void carrierChanged(bool up);
    void backlogChanged(bool backedUp);
    // The far end drops the link: a TCP transport closes its connections, a modem hangs
    // up (the carrier drops). Emitted after the output before it has left.
    void linkDropped();

private:
    const QObject* line_ = nullptr;
    QSet<const QObject*> backedUp_;
};

}  // namespace sim
