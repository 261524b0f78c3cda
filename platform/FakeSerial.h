#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/SerialDevice.h"

// An in-process serial backend for tests: each device path is a line whose far end a
// test (or the logger simulator) drives. It can report a port absent or busy and
// raise and drop the carrier, which a pseudo-terminal cannot.
namespace platform {

class FakeSerialLine : public QObject {
    Q_OBJECT
public:
    explicit FakeSerialLine(const QString& path, QObject* parent = nullptr) : QObject(parent), path_(path) {}

    QString path() const { return path_; }
    // Far end: bytes for the host. They arrive through the host's receive event.
    void sendToHost(const QByteArray& bytes);
    void setCarrier(bool up);
    bool carrier() const { return carrier_; }
    void setBusy(bool busy) { busy_ = busy; }
    bool busy() const { return busy_; }
    // The device node exists but the user may not open it.
    void setDenied(bool denied) { denied_ = denied; }
    bool denied() const { return denied_; }
    // A rate the device's driver does not take.
    void refuseBaud(int baud) { refusedBaud_ = baud; }
    int refusedBaud() const { return refusedBaud_; }

    // Host side, as the far end sees it.
    bool hostOpen() const { return hostOpen_; }
    LineSettings settings() const { return settings_; }
    bool rts() const { return rts_; }
    QByteArray written() const { return written_; }
    void clearWritten() { written_.clear(); }

    // Used by the fake device.
    void attach(class FakeSerialDevice* device);
    void detach(class FakeSerialDevice* device);
    void hostWrite(const QByteArray& bytes);
    void hostSettings(const LineSettings& s);
    void hostRts(bool on) { rts_ = on; }

Q_SIGNALS:
    void hostWrote(const QByteArray& bytes);
    void hostOpened();
    void hostClosed();
    void settingsChanged(const platform::LineSettings& settings);

private:
    QString path_;
    QPointer<class FakeSerialDevice> device_;
    QByteArray written_;
    LineSettings settings_;
    bool carrier_ = false;
    bool busy_ = false;
    bool denied_ = false;
    int refusedBaud_ = 0;
    bool rts_ = false;
    bool hostOpen_ = false;
};

class FakeSerialDevice final : public SerialDevice {
    Q_OBJECT
public:
    ~FakeSerialDevice() override;
    int open(const QString& devicePath, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override { return line_ != nullptr; }
    int apply(const LineSettings& settings) override;
    void setRts(bool on) override;
    qint64 write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override { return input_.size(); }
    void clearInput() override { input_.clear(); }
    void clearOutput() override {}
    bool carrierDetect() const override;

    // Called by the line.
    void deliver(const QByteArray& bytes);
    void carrier(bool up) { Q_EMIT carrierChanged(up); }

private:
    QPointer<FakeSerialLine> line_;
    QByteArray input_;
    bool notifyPending_ = false;
};

// The set of fake lines. While installed, every serial control opens fake devices; a
// path without a line does not exist (8002).
class FakeSerialHub {
public:
    static FakeSerialHub& instance();
    void install();
    void uninstall();
    FakeSerialLine* addLine(const QString& path);
    FakeSerialLine* line(const QString& path) const;
    void removeAll();

private:
    QMap<QString, FakeSerialLine*> lines_;
};

}  // namespace platform
