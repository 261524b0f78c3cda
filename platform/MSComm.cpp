/*
 * The serial-port control. It keeps the port number, line settings, handshaking, RTS and hang-up
 * in fields, and while a port is open it pushes them to a SerialDevice made by MakeSerialDevice.
 * Opening wires the device's readyRead, carrierChanged and lost signals to OnComm, each with a
 * CommEvent code. Received bytes move from the device into input_ when they are read or counted as
 * lost, and Input hands them out whole or InputLen at a time. Closing drops the device, adds its
 * dropped-at-end count and empties input_.
 */
#include "platform/MSComm.h"

#include <QStringList>
#include <algorithm>
#include <limits>

#include "platform/ComPortMap.h"

namespace platform {

MSComm::MSComm(QObject* parent) : QObject(parent) {}
MSComm::~MSComm() {
    // Closing here releases the device even when the caller never closed the port.
    setPortOpen(false);
}

int MSComm::setCommPort(int port) {
    // The port number changes only while closed; errors come back as codes.
    if (PortOpen()) return kErrPortOpen;
    if (port < 1 || port > 255) return kErrInvalidProperty;
    commPort_ = port;
    return 0;
}

int MSComm::setSettings(const QString& text) {
    // The text is "baud,parity,data,stop", as in "9600,N,8,1": parity is one of N O E M S, data
    // bits run from 4 to 8, and stop bits are 1, 1.5 or 2. "9600,N,8" has three parts and gives
    // kErrInvalidProperty.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return kErrInvalidProperty;
    bool okBaud = false, okData = false, okStop = false;
    const int baud = parts[0].trimmed().toInt(&okBaud);
    const QString parity = parts[1].trimmed().toUpper();
    const int dataBits = parts[2].trimmed().toInt(&okData);
    const double stopBits = parts[3].trimmed().toDouble(&okStop);
    if (!okBaud || baud <= 0 || parity.size() != 1 || !QStringLiteral("NOEMS").contains(parity) || !okData ||
        dataBits < 4 || dataBits > 8 || !okStop || (stopBits != 1.0 && stopBits != 1.5 && stopBits != 2.0))
        return kErrInvalidProperty;
    LineSettings next = lineSettings();
    next.baud = baud;
    next.parity = parity.at(0).toLatin1();
    next.dataBits = dataBits;
    next.stopBits = stopBits;
    // The fields and text are stored only after an open device accepts them, so a refused setting
    // leaves the old ones in force.
    if (const int error = applyToDevice(next)) return error;
    baud_ = next.baud;
    parity_ = next.parity;
    dataBits_ = next.dataBits;
    stopBits_ = next.stopBits;
    settingsText_ = text;
    return 0;
}

int MSComm::setHandshaking(int value) {
    if (value < 0 || value > 3) return kErrInvalidProperty;
    LineSettings next = lineSettings();
    // A value of 3 goes to the device as 2, while handshaking_ keeps 3 for reading back;
    // lineSettings maps it the same way.
    next.handshaking = value == 3 ? 2 : value;
    if (const int error = applyToDevice(next)) return error;
    handshaking_ = value;
    return 0;
}

// An open port takes the settings, or keeps those in force before and says why.
int MSComm::applyToDevice(const LineSettings& next) {
    if (!device_) return 0;
    const int error = device_->apply(next);
    // The fields still hold the previous settings at this point, so this puts them back on the
    // device.
    if (error != 0) device_->apply(lineSettings());
    return error;
}

void MSComm::setRTSEnable(bool on) {
    rts_ = on;
    if (device_) device_->setRts(on);
}

void MSComm::setHangUpOnClose(bool on) {
    hangUpOnClose_ = on;
    if (device_) device_->setHangUpOnClose(on);
}

LineSettings MSComm::lineSettings() const {
    LineSettings s;
    s.baud = baud_;
    s.parity = parity_;
    s.dataBits = dataBits_;
    s.stopBits = stopBits_;
    s.handshaking = handshaking_ == 3 ? 2 : handshaking_;
    return s;
}

bool MSComm::PortOpen() const {
    return device_ && device_->isOpen();
}

QString MSComm::DevicePath() const {
    return ComPortDevice(commPort_);
}

int MSComm::setPortOpen(bool open) {
    if (!open) {
        if (device_) {
            device_->close();
            droppedAtEnd_ += device_->droppedAtEnd();
            device_.reset();
        }
        input_.clear();
        return 0;
    }
    if (PortOpen()) return 8005;  // the control reports a second open as "port already open"
    auto device = MakeSerialDevice();
    const int error = device->open(DevicePath(), lineSettings());
    openError_ = error;
    // The busy lock is kept only for a busy-port error and cleared otherwise.
    busyLock_ = error == kCommErrPortBusy ? device->busyLock() : std::nullopt;
    if (error != 0) return error;
    device_ = std::move(device);
    // RTS and hang-up set while the port was closed take effect now.
    device_->setRts(rts_);
    device_->setHangUpOnClose(hangUpOnClose_);
    input_.clear();
    connect(device_.get(), &SerialDevice::readyRead, this, [this] {
        // Fires only when RThreshold is positive and the bytes held plus the bytes pending reach
        // it: a threshold of 8 with 5 held and 3 pending fires.
        if (rThreshold_ > 0 && InBufferCount() >= rThreshold_) {
            commEvent_ = comEvReceive;
            Q_EMIT OnComm();
        }
    });
    connect(device_.get(), &SerialDevice::carrierChanged, this, [this](bool) {
        commEvent_ = comEvCD;
        Q_EMIT OnComm();
    });
    connect(device_.get(), &SerialDevice::lost, this, [this] {
        // What arrived before stays readable; the device itself is closed.
        pullFromDevice();
        // device_ stays but is closed, so PortOpen turns false while input_ stays readable.
        device_->close();
        commEvent_ = comEventDeviceLost;
        Q_EMIT OnComm();
    });
    return 0;
}

void MSComm::pullFromDevice() {
    if (device_ && device_->bytesAvailable() > 0) input_ += device_->readAll();
}

int MSComm::InBufferCount() const {
    return static_cast<int>(input_.size() + (device_ ? device_->bytesAvailable() : 0));
}

void MSComm::setInBufferCount(int n) {
    // Only 0 is acted on, and it discards both the held and the pending input.
    if (n != 0) return;
    input_.clear();
    if (device_) device_->clearInput();
}

int MSComm::OutBufferCount() const {
    if (!device_) return 0;
    return static_cast<int>(std::min<qint64>(device_->bytesToWrite(), std::numeric_limits<int>::max()));
}

void MSComm::setOutBufferCount(int n) {
    if (n == 0 && device_) device_->clearOutput();
}

int MSComm::Output(const QString& text) {
    // toLatin1 turns characters outside Latin-1 into '?'.
    return OutputBytes(text.toLatin1());
}

int MSComm::OutputBytes(const QByteArray& bytes) {
    if (!PortOpen()) return kErrPortNotOpen;
    device_->write(bytes);
    return 0;
}

QByteArray MSComm::InputBytes() {
    pullFromDevice();
    // An InputLen of 0 or less, or not below the bytes held, takes everything. An InputLen of 4
    // with 10 bytes held returns 4 and keeps 6.
    if (inputLen_ <= 0 || inputLen_ >= input_.size()) {
        QByteArray all;
        all.swap(input_);
        return all;
    }
    QByteArray part = input_.left(inputLen_);
    input_.remove(0, inputLen_);
    return part;
}

QString MSComm::Input() {
    return QString::fromLatin1(InputBytes());
}

bool MSComm::CDHolding() const {
    return device_ && device_->carrierDetect();
}

}  // namespace platform
