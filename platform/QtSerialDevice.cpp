#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>
#include <cstdlib>
#include <set>

#include "platform/SerialDevice.h"

namespace platform {
namespace {

QSerialPort::Parity ToQtParity(char p) {
    switch (p) {
        case 'O':
        case 'o':
            return QSerialPort::OddParity;
        case 'E':
        case 'e':
            return QSerialPort::EvenParity;
        case 'M':
        case 'm':
            return QSerialPort::MarkParity;
        case 'S':
        case 's':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits ToQtStopBits(double s) {
    if (s >= 2.0) return QSerialPort::TwoStop;
    if (s > 1.0) return QSerialPort::OneAndHalfStop;
    return QSerialPort::OneStop;
}

// The serial driver makes a device node for every port it might have (ttyS0 to ttyS31 on a
// PC) whether or not a UART is there; the kernel reports such a port's type as unknown.
bool NoPortBehind(int fd) {
    serial_struct info{};
    return fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

// The line behind fd has hung up: the device is gone, or the far end of a terminal closed.
bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Why the port did not open, told from the system's own answer: the port's error alone
// does not tell a node without a port, or one the user may not open, from a busy port.
int FailedOpenError(const QString& devicePath, QSerialPort::SerialPortError error) {
    if (error == QSerialPort::DeviceNotFoundError) return kCommErrPortNotExist;
    const int fd =
        ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const bool terminal = ::isatty(fd) == 1;
        const bool noPort = NoPortBehind(fd);
        ::close(fd);
        // A file, /dev/null or the like: no serial line at all.
        if (!terminal) return kCommErrNotSerial;
        // It opens here but not for the port: another program holds its lock.
        return noPort ? kCommErrPortNotExist : kCommErrPortBusy;
    }
    switch (errno) {
        case EISDIR:
            return kCommErrNotSerial;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EIO:  // a node without a port, or a terminal with nothing behind it
            return kCommErrPortNotExist;
        case EACCES:
        case EPERM:
            return kCommErrPermission;
        case EBUSY:
        case EAGAIN:
            return kCommErrPortBusy;
        default:
            return kCommErrHardware;
    }
}

// The lock files of the ports this process holds open. A process that exits with a port
// still open (the desktop session ended while the terminal held it, say) would leave its
// lock behind, and in the system's lock folder no other user may remove it: they go when
// the process exits, however it exits.
std::set<QString>& HeldLocks() {
    static auto* locks = new std::set<QString>;
    return *locks;
}

void RemoveHeldLocks() {
    for (const QString& path : HeldLocks()) {
        const auto lock = ReadSerialLockFile(path);
        if (lock && lock->pid == ::getpid()) QFile::remove(path);
    }
}

void HoldLock(const QString& path) {
    [[maybe_unused]] static const bool registered = std::atexit(RemoveHeldLocks) == 0;
    HeldLocks().insert(path);
}

class QtSerialDevice final : public SerialDevice {
public:
    QtSerialDevice() {
        connect(&port_, &QSerialPort::readyRead, this, &SerialDevice::readyRead);
        // The port has no pin-change notification: poll the carrier while open.
        carrierPoll_.setInterval(250);
        connect(&carrierPoll_, &QTimer::timeout, this, [this] {
            const bool cd = carrierDetect();
            if (cd != lastCarrier_) {
                lastCarrier_ = cd;
                Q_EMIT carrierChanged(cd);
            }
        });
        connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            if (e != QSerialPort::ResourceError || !port_.isOpen() || lost_) return;
            // A device unplugged while open: the carrier is gone, and so is the device. Told
            // from the event loop, since the port is still inside its own read or write here.
            lost_ = true;
            QTimer::singleShot(0, this, [this] {
                if (!port_.isOpen()) return;
                // A resource error that leaves the line up (a busy moment) loses nothing.
                if (!HungUp(static_cast<int>(port_.handle()))) {
                    lost_ = false;
                    return;
                }
                if (lastCarrier_) {
                    lastCarrier_ = false;
                    Q_EMIT carrierChanged(false);
                }
                Q_EMIT lost();
            });
        });
    }

    int open(const QString& devicePath, const LineSettings& settings) override {
        port_.setPortName(devicePath);
        busyLock_.reset();
        // The port reads a lock file it finds at its lock path as it opens, waiting on a pipe
        // for ever and reading a link to an endless device without end: anything but a
        // small plain file there keeps the port closed, and is named.
        if (auto lock = ReadSerialLock(devicePath); lock && !lock->fault.isEmpty()) {
            busyLock_ = std::move(lock);
            return kCommErrPortBusy;
        }
        if (!port_.open(QIODevice::ReadWrite)) {
            const auto error = port_.error();
            port_.clearError();
            const int result = FailedOpenError(devicePath, error);
            if (result == kCommErrPortBusy) busyLock_ = ReadSerialLock(devicePath);
            return result;
        }
        if (NoPortBehind(port_.handle())) {
            port_.close();
            return kCommErrPortNotExist;
        }
        if (const int error = apply(settings)) {
            port_.close();
            return error;
        }
        lastCarrier_ = carrierDetect();
        lost_ = false;
        carrierPoll_.start();
        lockPath_ = SerialLockPath(devicePath);
        HoldLock(lockPath_);
        return kCommErrNone;
    }

    ~QtSerialDevice() override { close(); }

    void close() override {
        carrierPoll_.stop();
        port_.close();
        if (!lockPath_.isEmpty()) HeldLocks().erase(lockPath_);
        lockPath_.clear();
    }
    bool isOpen() const override { return port_.isOpen(); }

    int apply(const LineSettings& s) override {
        if (!port_.isOpen()) return kCommErrNone;
        const bool baudTaken = port_.setBaudRate(s.baud);
        bool ok = port_.setParity(ToQtParity(s.parity));
        ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) && ok;
        ok = port_.setStopBits(ToQtStopBits(s.stopBits)) && ok;
        ok = port_.setFlowControl(s.handshaking == 1   ? QSerialPort::SoftwareControl
                                  : s.handshaking == 2 ? QSerialPort::HardwareControl
                                                       : QSerialPort::NoFlowControl) &&
             ok;
        port_.clearError();
        if (!baudTaken) return kCommErrBaudRate;
        return ok ? kCommErrNone : kCommErrCommState;
    }

    void setRts(bool on) override {
        if (port_.isOpen() && port_.flowControl() != QSerialPort::HardwareControl) port_.setRequestToSend(on);
        port_.clearError();
    }

    qint64 write(const QByteArray& bytes) override {
        if (!port_.isOpen()) return -1;
        const qint64 n = port_.write(bytes);
        port_.flush();
        return n;
    }

    qint64 bytesToWrite() const override {
        if (!port_.isOpen()) return 0;
        qint64 pending = port_.bytesToWrite();
        int queued = 0;
        if (::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &queued) == 0 && queued > 0)
            pending += queued;
        return pending;
    }

    QByteArray readAll() override { return port_.isOpen() ? port_.readAll() : QByteArray(); }
    qint64 bytesAvailable() const override { return port_.isOpen() ? port_.bytesAvailable() : 0; }
    void clearInput() override {
        if (port_.isOpen()) {
            port_.clear(QSerialPort::Input);
            port_.readAll();
        }
    }
    void clearOutput() override {
        if (port_.isOpen()) port_.clear(QSerialPort::Output);
    }

    bool carrierDetect() const override {
        if (!port_.isOpen()) return false;
        auto& port = const_cast<QSerialPort&>(port_);
        const bool cd = port.pinoutSignals().testFlag(QSerialPort::DataCarrierDetectSignal);
        port.clearError();
        return cd;
    }
    std::optional<SerialLock> busyLock() const override { return busyLock_; }

private:
    QSerialPort port_;
    QTimer carrierPoll_;
    bool lastCarrier_ = false;
    bool lost_ = false;
    std::optional<SerialLock> busyLock_;
    QString lockPath_;
};

SerialDeviceFactory& Factory() {
    static SerialDeviceFactory factory;
    return factory;
}
}  // namespace

std::unique_ptr<SerialDevice> MakeQtSerialDevice() {
    return std::make_unique<QtSerialDevice>();
}

void SetSerialDeviceFactory(SerialDeviceFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<SerialDevice> MakeSerialDevice() {
    if (Factory()) return Factory()();
    return MakeQtSerialDevice();
}

}  // namespace platform
