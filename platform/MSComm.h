#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/SerialDevice.h"

// The serial-port control: the properties and events the programs use, over a device
// backend. Setters that can fail return the control's error number (0 when done),
// which callers that skip errors simply ignore; line settings that the device refuses
// leave those in force before, and an open that the device refuses them fails.
namespace platform {

class MSComm : public QObject {
    Q_OBJECT
public:
    static constexpr int comEvReceive = 2;
    static constexpr int comEvCD = 5;
    // Not one of the original control's codes: the device went away while open (unplugged,
    // or the far end of a pseudo-terminal hung up). The port counts as closed from then on.
    static constexpr int comEventDeviceLost = 1100;
    static constexpr int kErrInvalidProperty = 380;
    static constexpr int kErrPortOpen = 8000;
    static constexpr int kErrPortNotOpen = 8018;

    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    int CommPort() const { return commPort_; }
    int setCommPort(int port);
    QString Settings() const { return settingsText_; }
    int setSettings(const QString& text);
    int Handshaking() const { return handshaking_; }
    int setHandshaking(int value);
    bool RTSEnable() const { return rts_; }
    void setRTSEnable(bool on);
    // Closing the port drops DTR (SerialDevice::setHangUpOnClose): set for a modem's port
    // before it opens.
    bool HangUpOnClose() const { return hangUpOnClose_; }
    void setHangUpOnClose(bool on);
    int InBufferSize() const { return inBufferSize_; }
    void setInBufferSize(int size) { inBufferSize_ = size; }
    int OutBufferSize() const { return outBufferSize_; }
    void setOutBufferSize(int size) { outBufferSize_ = size; }
    int InputLen() const { return inputLen_; }
    void setInputLen(int n) { inputLen_ = n; }
    int RThreshold() const { return rThreshold_; }
    void setRThreshold(int n) { rThreshold_ = n; }

    bool PortOpen() const;
    int setPortOpen(bool open);
    // The device path the port number maps to.
    QString DevicePath() const;
    // The error number of the last open the device was asked for; 0 after one that worked.
    int OpenError() const { return openError_; }
    // After an open that found the port busy (8005): the lock file that holds it, when one does.
    std::optional<SerialLock> BusyLock() const { return busyLock_; }
    // Bytes a close dropped unsent because the program was ending (the end of the session).
    qint64 DroppedAtEnd() const { return droppedAtEnd_; }

    int InBufferCount() const;
    // Setting the count to 0 empties the input queue.
    void setInBufferCount(int n);
    // Bytes written but not yet sent down the line.
    int OutBufferCount() const;
    void setOutBufferCount(int n);

    // Writes the text as bytes, one per character (Latin-1).
    int Output(const QString& text);
    int OutputBytes(const QByteArray& bytes);
    // Everything waiting (InputLen 0), or at most InputLen characters.
    QString Input();
    QByteArray InputBytes();

    bool CDHolding() const;
    int CommEvent() const { return commEvent_; }

Q_SIGNALS:
    // The receive event (CommEvent 2), the carrier change (CommEvent 5) and the device lost
    // (comEventDeviceLost).
    void OnComm();

private:
    void pullFromDevice();
    LineSettings lineSettings() const;
    int applyToDevice(const LineSettings& next);

    std::unique_ptr<SerialDevice> device_;
    std::optional<SerialLock> busyLock_;
    int openError_ = 0;
    qint64 droppedAtEnd_ = 0;
    QByteArray input_;
    QString settingsText_ = QStringLiteral("9600,N,8,1");
    int baud_ = 9600;
    char parity_ = 'N';
    int dataBits_ = 8;
    double stopBits_ = 1;
    int commPort_ = 1;
    int handshaking_ = 0;
    bool rts_ = false;
    bool hangUpOnClose_ = false;
    int inBufferSize_ = 1024;
    int outBufferSize_ = 512;
    int inputLen_ = 0;
    int rThreshold_ = 0;
    int commEvent_ = 0;
};

}  // namespace platform
