#pragma once

#include <QByteArray>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>

#include "tests/sim/SimStage.h"

// The stage on a pseudo-terminal, as a logger on a serial cable: the program opens
// the slave device (/dev/pts/N, or a symbolic link to it) as its serial port. The
// rate the program set on the slave is read from the master before each chunk is
// handed on, so a logger listening at another rate does not hear it. A
// pseudo-terminal has no modem lines; carrier tests use the fake serial line.
namespace sim {

class PtyTransport : public QObject {
    Q_OBJECT
public:
    explicit PtyTransport(SimStage* stage, QObject* parent = nullptr);
    ~PtyTransport() override;

    // Makes the pseudo-terminal; with a link path also a symbolic link to its slave
    // (an existing link there is replaced). The link is removed again on destruction.
    bool open(const QString& linkPath = {});
    QString slavePath() const { return slavePath_; }
    QString linkPath() const { return linkPath_; }
    QString errorString() const { return error_; }
    // The rate the program set on its end; 0 when it cannot be read.
    int lineBaud() const;

private:
    void readMaster();
    // The far end hangs up: the master is closed, so the program's end reads an error.
    // Closing the master discards what the program has not read yet, which a line
    // that drops after its last bytes never does: the close waits until the program
    // has read every byte sent, for at most a while.
    void hangUp();
    void closeWhenRead();
    void send(const QByteArray& bytes);
    void writePending();
    bool fail(const QString& what);

    QPointer<SimStage> stage_;
    int master_ = -1;
    // Our own descriptor of the slave: while the program has the port closed the
    // master would otherwise report a hang-up on every poll.
    int slaveHold_ = -1;
    QString slavePath_;
    QString linkPath_;
    QString error_;
    QByteArray pending_;
    bool hangingUp_ = false;
    int hangUpChecks_ = 0;
    int hangUpWaitedMs_ = 0;
    QTimer hangUpTimer_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
};

// The output rate of the terminal behind fd (for a pseudo-terminal master: its
// slave's), non-standard rates included; 0 when it cannot be read.
int ReadTerminalBaud(int fd);

}  // namespace sim
