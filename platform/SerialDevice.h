#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/SerialLock.h"

// The device under the serial control: the system's terminal device in the programs (its
// lock taken by TakeSerialLock, never by a step that waits on what stands at the lock's
// path), an in-process fake in tests. Open results are the serial control's error numbers.
namespace platform {

constexpr int kCommErrNone = 0;
constexpr int kCommErrPortNotExist = 8002;  // no such device
constexpr int kCommErrPortBusy = 8005;      // in use or locked by another program
constexpr int kCommErrBaudRate = 8007;      // the device does not take the baud rate
constexpr int kCommErrHardware = 8010;      // any other failure to open
constexpr int kCommErrCommState = 8015;     // the device does not take the other line settings
constexpr int kCommErrPermission = 70;      // the user may not open the device ("Permission denied")
constexpr int kCommErrNotSerial = 8021;     // ours: the path opens but is no serial line (a file, say)

struct LineSettings {
    int baud = 9600;
    char parity = 'N';  // N, O, E, M, S
    int dataBits = 8;
    double stopBits = 1;  // 1, 1.5, 2
    int handshaking = 0;  // 0 none, 1 XON/XOFF, 2 RTS/CTS
};

// How long closing a line waits at most for the bytes still queued on it: twice their time at
// the line's rate (start, data, parity and stop bits each), and a second more.
std::chrono::milliseconds QueuedBytesTime(qint64 bytes, const LineSettings& line);

// Waits while a line sends what it still has queued (queued() counts it, looked at again after
// each pause()), no longer than QueuedBytesTime of what was queued when it began, however
// slowly the far end takes it, and not at all once ending() says the program is ending (a
// signal came): true when all has left, false when what is left is to be dropped. now() is
// the clock that measures it.
bool WaitForQueuedBytes(const LineSettings& line, const std::function<qint64()>& queued,
                        const std::function<void()>& pause, const std::function<bool()>& ending,
                        const std::function<std::chrono::steady_clock::time_point()>& now);

class SerialDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialDevice() override = default;

    // Opens the device with the settings; a device that refuses them is not left open.
    virtual int open(const QString& devicePath, const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // 0, or kCommErrBaudRate / kCommErrCommState when the device refused the settings; the
    // caller puts the settings in force before back.
    virtual int apply(const LineSettings& settings) = 0;
    virtual void setRts(bool on) = 0;
    // A modem's line: closing the device drops DTR, whatever the line's own settings say
    // about it (a modem set to hang up on DTR ends its call). Off by default.
    virtual void setHangUpOnClose(bool /*on*/) {}
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Bytes written but not yet sent down the line (queued here and in the system).
    virtual qint64 bytesToWrite() const { return 0; }
    virtual void clearInput() = 0;
    virtual void clearOutput() = 0;
    virtual bool carrierDetect() const = 0;
    // After an open that found the port busy: the lock file that holds it, when one does.
    virtual std::optional<SerialLock> busyLock() const { return std::nullopt; }
    // What the last close dropped unsent because the program was ending (the end of the
    // session came), in bytes.
    virtual qint64 droppedAtEnd() const { return 0; }

Q_SIGNALS:
    void readyRead();
    void carrierChanged(bool up);
    // The device went away while open: unplugged, or the far end of a pseudo-terminal hung
    // up. Nothing more can be read or written.
    void lost();
};

using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
// The factory every serial control uses for its device; the terminal device unless a test
// set another.
void SetSerialDeviceFactory(SerialDeviceFactory factory);
std::unique_ptr<SerialDevice> MakeSerialDevice();
std::unique_ptr<SerialDevice> MakeTermiosSerialDevice();

}  // namespace platform
