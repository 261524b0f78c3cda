/*
 * Implements the tests' shared plumbing. WaitUntil polls a condition while pumping events, Between
 * cuts a reply out of received bytes, and Link::ask combines them: clear, write, wait, cut.
 * TcpLink and SerialLink are program-side ends that append whatever arrives to Link::received; Rig
 * picks a transport and one of these ends, and Identify reads identification replies through a
 * link's ask().
 */
#include "tests/sim/test/SimTestSupport.h"

#include <QHostAddress>
#include <QRegularExpression>

#include "platform/Clock.h"
#include "platform/FakeSerial.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/PtyTransport.h"
#include "tests/sim/TcpTransport.h"

namespace simtest {

// The condition is tested before the clock and once more after the timeout, so a reply that lands
// during the last pump still counts; the timeout is checked only between pumps, so a wait can
// overrun it by one pump.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    platform::Stopwatch watch;
    while (!done()) {
        if (watch.elapsedMs() >= timeoutMs) return done();
        platform::PumpEvents(20);
    }
    return true;
}

// Example: in "xxT,abc\rT,d\r" with start "T," and end "\r", s is 2, the end is searched from 4, e
// is 7 and the result is "abc". An end marker before the start is never matched, and adjacent
// markers give an empty but present value.
std::optional<QByteArray> Between(const QByteArray& buffer, const QByteArray& start, const QByteArray& end) {
    const qsizetype s = buffer.indexOf(start);
    if (s < 0) return std::nullopt;
    const qsizetype e = buffer.indexOf(end, s + start.size());
    if (e < 0) return std::nullopt;
    return buffer.mid(s + start.size(), e - s - start.size());
}

// The wait's own result is ignored; Between is taken again, so a timeout yields nullopt.
std::optional<QByteArray> Link::ask(const QByteArray& line, const QByteArray& start, const QByteArray& end) {
    received.clear();
    write(line + "\r\n");
    WaitUntil([&] { return Between(received, start, end).has_value(); });
    return Between(received, start, end);
}

bool Link::waitFor(const QByteArray& text) {
    return WaitUntil([&] { return received.contains(text); });
}

DirectLink::DirectLink(sim::SimStage& stage) : stage_(stage) {
    QObject::connect(&stage, &sim::SimStage::output, [this](const QByteArray& bytes) { received += bytes; });
}

// Waits until the logger has no pending output rather than for a marker, so the result is whatever
// arrived by then, possibly empty.
QByteArray Ask(sim::LoggerSim& logger, DirectLink& link, const QByteArray& line) {
    link.received.clear();
    link.write(line + "\r\n");
    WaitUntil([&] { return !logger.hasPendingOutput(); });
    return link.received;
}

QString ViaName(Via via) {
    switch (via) {
        case Via::Tcp:
            return QStringLiteral("Tcp");
        case Via::Pty:
            return QStringLiteral("Pty");
        case Via::FakeSerial:
            return QStringLiteral("FakeSerial");
    }
    return {};
}

namespace {

class TcpLink : public Link {
public:
    // Blocks until the socket connects or the default wait ends; Rig checks connected() before
    // keeping it.
    explicit TcpLink(quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received += socket_.readAll(); });
        socket_.connectToHost(QHostAddress::LocalHost, port);
        WaitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void write(const QByteArray& bytes) override { socket_.write(bytes); }

private:
    QTcpSocket socket_;
};

class SerialLink : public Link {
public:
    SerialLink(std::unique_ptr<platform::SerialDevice> device, const QString& path, int baud)
        : device_(std::move(device)) {
        QObject::connect(device_.get(), &platform::SerialDevice::readyRead,
                         [this] { received += device_->readAll(); });
        platform::LineSettings settings;
        settings.baud = baud;
        opened_ = device_->open(path, settings) == platform::kCommErrNone;
    }
    ~SerialLink() override { device_->close(); }
    bool opened() const { return opened_; }
    platform::SerialDevice* device() const { return device_.get(); }
    void write(const QByteArray& bytes) override { device_->write(bytes); }

private:
    std::unique_ptr<platform::SerialDevice> device_;
    bool opened_ = false;
};

const QString kFakePath = QStringLiteral("/dev/fake-logger");

}  // namespace

// Any failed step returns early with link left null, which ok() reports. The TCP and pty
// transports are kept only once their link works; the fake serial transport is made before the
// device opens kFakePath and stays even if that open fails.
Rig::Rig(Via via, const sim::Scenario& scenario, int baud) : logger(scenario) {
    switch (via) {
        case Via::Tcp: {
            auto tcp = std::make_unique<sim::TcpTransport>(&logger);
            if (!tcp->listen()) return;
            auto tcpLink = std::make_unique<TcpLink>(tcp->port());
            if (!tcpLink->connected()) return;
            transport = std::move(tcp);
            link = std::move(tcpLink);
            break;
        }
        case Via::Pty: {
            auto pty = std::make_unique<sim::PtyTransport>(&logger);
            if (!pty->open()) return;
            auto serial =
                std::make_unique<SerialLink>(platform::MakeTermiosSerialDevice(), pty->slavePath(), baud);
            if (!serial->opened()) return;
            serial_ = serial->device();
            transport = std::move(pty);
            link = std::move(serial);
            break;
        }
        case Via::FakeSerial: {
            auto* line = platform::FakeSerialHub::instance().addLine(kFakePath);
            transport = std::make_unique<sim::FakeSerialTransport>(&logger, line);
            auto serial =
                std::make_unique<SerialLink>(std::make_unique<platform::FakeSerialDevice>(), kFakePath, baud);
            if (!serial->opened()) return;
            serial_ = serial->device();
            link = std::move(serial);
            break;
        }
    }
}

// The program's end goes before the transport it talks to, and the hub is emptied for every via,
// including those that added no line.
Rig::~Rig() {
    link.reset();
    transport.reset();
    platform::FakeSerialHub::instance().removeAll();
}

// Only the serial vias set serial_, so on TCP this does nothing.
void Rig::setBaud(int baud) {
    platform::LineSettings settings;
    settings.baud = baud;
    if (serial_) serial_->apply(settings);
}

Identity Identify(Link& link) {
    struct Banner {
        const char* text;
        const char* model;
        int serialPosition;
    };
    // The trailing space keeps "veloMiner 42 " from matching a "veloMiner 422 " reply.
    // serialPosition counts from one: for VX422, position 22 reads six characters from index 21 of
    // the CHARAC1 reply.
    static const Banner kBanners[] = {{"veloMiner 42 ", "VX42", 27},
                                      {"veloMiner 43 ", "VX43", 27},
                                      {"veloMiner 47 ", "VX47", 27},
                                      {"veloMiner 422 ", "VX422", 22}};
    Identity id;
    id.test0 = link.ask("TEST0", "T,", "\r").value_or(QByteArray());
    const QString reply = QString::fromLatin1(id.test0);
    for (const Banner& b : kBanners) {
        if (!reply.contains(QLatin1String(b.text), Qt::CaseInsensitive)) continue;
        id.model = QLatin1String(b.model);
        const QByteArray marker = QByteArray(b.text) + "Version ";
        id.version = QString::fromLatin1(link.ask("/h/U/N", marker, "\r").value_or(QByteArray()).left(9));
        const QByteArray charac = link.ask("CHARAC1", "Serial Number", "\r").value_or(QByteArray());
        id.serial = QString::fromLatin1(charac.mid(b.serialPosition - 1, 6));
        return id;
    }
    // No banner matched. For a 30-character window, left(29).right(4) takes indices 25 to 28, the
    // four before the last; the model is the first ":5<digits>,<digit>" code in the window, or
    // empty.
    const QString window = reply.left(30);
    id.version = window.left(window.size() - 1).right(4);
    static const QRegularExpression kCode(QStringLiteral(":5\\d+,\\d"));
    id.model = kCode.match(window).captured();
    return id;
}

}  // namespace simtest
