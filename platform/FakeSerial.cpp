/*
 * Pairs each test line with the fake device attached to it. Bytes a test sends go into the
 * device's input buffer and are announced later by a queued readyRead. The device's writes and
 * settings land on the line and come out as its signals. open checks the line's staged failures in
 * order: missing path, denied, busy or already open, refused baud. The hub maps paths to lines,
 * and install makes the serial factory build fake devices.
 */
#include "platform/FakeSerial.h"

#include <QMetaObject>

namespace platform {

void FakeSerialLine::sendToHost(const QByteArray& bytes) {
    if (device_) device_->deliver(bytes);
}

void FakeSerialLine::setCarrier(bool up) {
    // An unchanged state sends nothing. The change reaches the device through the event loop, and
    // the guarded pointer drops it if the device is gone by then.
    if (carrier_ == up) return;
    carrier_ = up;
    if (device_) {
        QPointer<FakeSerialDevice> d = device_;
        QMetaObject::invokeMethod(
            d,
            [d, up] {
                if (d) d->carrier(up);
            },
            Qt::QueuedConnection);
    }
}

void FakeSerialLine::attach(FakeSerialDevice* device) {
    device_ = device;
    hostOpen_ = true;
    Q_EMIT hostOpened();
}

void FakeSerialLine::detach(FakeSerialDevice* device) {
    // Only the attached device may detach, so a close from any other device leaves the line open.
    if (device_ != device) return;
    device_ = nullptr;
    hostOpen_ = false;
    Q_EMIT hostClosed();
}

void FakeSerialLine::hostWrite(const QByteArray& bytes) {
    written_ += bytes;
    Q_EMIT hostWrote(bytes);
}

void FakeSerialLine::hostSettings(const LineSettings& s) {
    settings_ = s;
    Q_EMIT settingsChanged(s);
}

FakeSerialDevice::~FakeSerialDevice() {
    close();
}

int FakeSerialDevice::open(const QString& devicePath, const LineSettings& settings) {
    FakeSerialLine* line = FakeSerialHub::instance().line(devicePath);
    if (!line) return kCommErrPortNotExist;
    if (line->denied()) return kCommErrPermission;
    if (line->busy() || line->hostOpen()) return kCommErrPortBusy;
    // With refuseBaud(9600), an open at 9600 returns kCommErrBaudRate and the line stays
    // unattached.
    if (settings.baud == line->refusedBaud()) return kCommErrBaudRate;
    line_ = line;
    // Bytes left from an earlier open are dropped.
    input_.clear();
    line->attach(this);
    line->hostSettings(settings);
    return kCommErrNone;
}

void FakeSerialDevice::close() {
    if (line_) line_->detach(this);
    line_ = nullptr;
    input_.clear();
}

int FakeSerialDevice::apply(const LineSettings& settings) {
    // On a closed device, settings are accepted and have no effect.
    if (!line_) return kCommErrNone;
    if (settings.baud == line_->refusedBaud()) return kCommErrBaudRate;
    line_->hostSettings(settings);
    return kCommErrNone;
}

void FakeSerialDevice::setRts(bool on) {
    if (line_) line_->hostRts(on);
}

qint64 FakeSerialDevice::write(const QByteArray& bytes) {
    if (!line_) return -1;
    line_->hostWrite(bytes);
    return bytes.size();
}

QByteArray FakeSerialDevice::readAll() {
    QByteArray out;
    // The swap hands over every buffered byte and leaves the input empty.
    out.swap(input_);
    return out;
}

bool FakeSerialDevice::carrierDetect() const {
    return line_ && line_->carrier();
}

void FakeSerialDevice::deliver(const QByteArray& bytes) {
    input_ += bytes;
    // Like a real port, arrival is reported from the event loop, never inside the write.
    if (notifyPending_) return;
    // Three deliveries before the event loop runs give one readyRead for all their bytes. The flag
    // is cleared before the emit, so bytes delivered from a handler schedule another call.
    notifyPending_ = true;
    QPointer<FakeSerialDevice> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->notifyPending_ = false;
            // Nothing is emitted if the input was read or cleared before the queued call ran.
            if (!self->input_.isEmpty()) Q_EMIT self->readyRead();
        },
        Qt::QueuedConnection);
}

FakeSerialHub& FakeSerialHub::instance() {
    static FakeSerialHub hub;
    return hub;
}

void FakeSerialHub::install() {
    SetSerialDeviceFactory([] { return std::make_unique<FakeSerialDevice>(); });
}

void FakeSerialHub::uninstall() {
    SetSerialDeviceFactory(nullptr);
}

FakeSerialLine* FakeSerialHub::addLine(const QString& path) {
    // A path already present returns its line, with its carrier, busy and written state kept.
    if (auto* existing = line(path)) return existing;
    auto* line = new FakeSerialLine(path);
    lines_.insert(path, line);
    return line;
}

FakeSerialLine* FakeSerialHub::line(const QString& path) const {
    return lines_.value(path, nullptr);
}

void FakeSerialHub::removeAll() {
    // The hub owns the lines; deleting one nulls the guarded pointer of any device attached to it.
    for (auto* line : std::as_const(lines_))
        delete line;
    lines_.clear();
}

}  // namespace platform
