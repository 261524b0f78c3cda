#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The device under the serial control: QSerialPort in the programs, an in-process
// fake in tests. Open results are the serial control's error numbers.
namespace platform {

constexpr int kCommErrNone = 0;
constexpr int kCommErrPortNotExist = 8002;  // no such device
constexpr int kCommErrPortBusy = 8005;      // in use, locked, or not ours to open
constexpr int kCommErrHardware = 8010;      // any other failure to open

struct LineSettings {
    int baud = 9600;
    char parity = 'N';  // N, O, E, M, S
    int dataBits = 8;
    double stopBits = 1;  // 1, 1.5, 2
    int handshaking = 0;  // 0 none, 1 XON/XOFF, 2 RTS/CTS
};

class SerialDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialDevice() override = default;

    virtual int open(const QString& devicePath, const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool apply(const LineSettings& settings) = 0;
    virtual void setRts(bool on) = 0;
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual void clearInput() = 0;
    virtual void clearOutput() = 0;
    virtual bool carrierDetect() const = 0;

Q_SIGNALS:
    void readyRead();
    void carrierChanged(bool up);
};

using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
// The factory every serial control uses for its device; QSerialPort unless a test set another.
void SetSerialDeviceFactory(SerialDeviceFactory factory);
std::unique_ptr<SerialDevice> MakeSerialDevice();
std::unique_ptr<SerialDevice> MakeQtSerialDevice();

}  // namespace platform
