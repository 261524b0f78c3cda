#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/SerialDevice.h"
#include "tests/sim/LoggerSim.h"

// What the simulator's tests share: bounded waits that pump the event loop, a
// program-side end of each kind of link, and a logger wired to one of them.
namespace simtest {

// Pumps events (sleeping until the next one) until done() holds or timeoutMs of real
// time have passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The text between the first start marker and the next end marker after it, as a
// program's reply wait cuts it; empty when the reply is not complete.
std::optional<QByteArray> Between(const QByteArray& buffer, const QByteArray& start, const QByteArray& end);

// The program's end of a link: what it sent and everything it received.
class Link {
public:
    virtual ~Link() = default;
    virtual void write(const QByteArray& bytes) = 0;
    QByteArray received;

    // Empties the received bytes, sends the line with CR LF, and waits for a reply
    // between the two markers.
    std::optional<QByteArray> ask(const QByteArray& line, const QByteArray& start, const QByteArray& end);
    // Waits until the received bytes contain the text.
    bool waitFor(const QByteArray& text);
};

// Collects a stage's output directly, without a transport.
class DirectLink : public Link {
public:
    explicit DirectLink(sim::SimStage& stage);
    void write(const QByteArray& bytes) override { stage_.feed(bytes); }

private:
    sim::SimStage& stage_;
};

// Sends the line to the logger and returns everything it answered (not for unload
// streams, which go on after the answer).
QByteArray Ask(sim::LoggerSim& logger, DirectLink& link, const QByteArray& line);

enum class Via { Tcp, Pty, FakeSerial };
QString ViaName(Via via);
inline void PrintTo(Via via, std::ostream* os) {
    *os << ViaName(via).toStdString();
}
// The name of a test instantiated per transport.
inline std::string ViaTestName(const ::testing::TestParamInfo<Via>& test) {
    return ViaName(test.param).toStdString();
}

// A logger behind one transport, with the program's end of the link connected and
// (on serial lines) running at baud.
class Rig {
public:
    Rig(Via via, const sim::Scenario& scenario, int baud = 9600);
    ~Rig();
    sim::LoggerSim logger;
    std::unique_ptr<QObject> transport;
    std::unique_ptr<Link> link;
    // Changes the rate of the program's end of a serial line.
    void setBaud(int baud);
    bool ok() const { return link != nullptr; }

private:
    platform::SerialDevice* serial_ = nullptr;
};

// Decodes the identification texts the way the control panel reads them: the
// job-based banners in their order, the version line, the serial number at the
// model's position; for the older series the code and the version in the first
// 30 characters of the test reply.
struct Identity {
    QString model;  // job-based model, or the older series' code such as ":526,5"
    QString version;
    QString serial;
    QByteArray test0;  // the text between "T," and CR
};
Identity Identify(Link& link);

}  // namespace simtest
