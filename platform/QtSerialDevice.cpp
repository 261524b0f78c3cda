#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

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
            // A device unplugged while open: report the carrier gone.
            if (e == QSerialPort::ResourceError && lastCarrier_) {
                lastCarrier_ = false;
                Q_EMIT carrierChanged(false);
            }
        });
    }

    int open(const QString& devicePath, const LineSettings& settings) override {
        port_.setPortName(devicePath);
        if (!port_.open(QIODevice::ReadWrite)) {
            const auto error = port_.error();
            port_.clearError();
            switch (error) {
                case QSerialPort::DeviceNotFoundError:
                    return kCommErrPortNotExist;
                // A port we may not open counts as busy, as the platform reports it.
                case QSerialPort::PermissionError:
                case QSerialPort::OpenError:
                    return kCommErrPortBusy;
                default:
                    return kCommErrHardware;
            }
        }
        apply(settings);
        lastCarrier_ = carrierDetect();
        carrierPoll_.start();
        return kCommErrNone;
    }

    void close() override {
        carrierPoll_.stop();
        port_.close();
    }
    bool isOpen() const override { return port_.isOpen(); }

    bool apply(const LineSettings& s) override {
        if (!port_.isOpen()) return true;
        bool ok = port_.setBaudRate(s.baud);
        ok = port_.setParity(ToQtParity(s.parity)) && ok;
        ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) && ok;
        ok = port_.setStopBits(ToQtStopBits(s.stopBits)) && ok;
        ok = port_.setFlowControl(s.handshaking == 1   ? QSerialPort::SoftwareControl
                                  : s.handshaking == 2 ? QSerialPort::HardwareControl
                                                       : QSerialPort::NoFlowControl) &&
             ok;
        port_.clearError();
        return ok;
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

private:
    QSerialPort port_;
    QTimer carrierPoll_;
    bool lastCarrier_ = false;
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
