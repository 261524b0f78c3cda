#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>

#include "platform/SerialDevice.h"
#include "platform/SessionEnd.h"

// The serial port as a termios line on the event loop: the port's lock is taken here (never
// by a step that opens what another user put at its path), the device is opened without
// waiting and held locked for this process alone, and reading and writing run on the event
// loop.
namespace platform {
namespace {

// The kernel's own settings block, which takes any baud rate (the C library's takes only
// the listed ones); its layout is the kernel's.
struct KernelTermios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
constexpr unsigned long kGetTermios2 = _IOR('T', 0x2A, KernelTermios2);
constexpr unsigned long kSetTermios2 = _IOW('T', 0x2B, KernelTermios2);
constexpr tcflag_t kOtherBaud = 0010000;  // the kernel's BOTHER: the speed fields give the rate

// The rates the terminal settings name, and their codes; 0 for any other rate.
speed_t StandardSpeed(int baud) {
    static const std::pair<int, speed_t> kRates[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& [rate, code] : kRates)
        if (rate == baud) return code;
    return 0;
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

// Why the device did not open, from the system's reason.
int FailedOpenError(int error) {
    switch (error) {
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
        case EBUSY:  // another program holds the terminal for itself alone
        case EAGAIN:
            return kCommErrPortBusy;
        default:
            return kCommErrHardware;
    }
}

// The locks of the ports this process holds open. A process that exits with a port still
// open (the desktop session ended while the terminal held it, say) would leave its lock
// behind, and in the system's lock folder no other user may remove it: they go when the
// process exits, however it exits.
std::map<QString, int>& HeldLocks() {
    static auto* locks = new std::map<QString, int>;
    return *locks;
}

void RemoveHeldLocks() {
    for (const auto& [path, fd] : HeldLocks())
        ReleaseSerialLock(fd, path);
    HeldLocks().clear();
}

void HoldLock(const QString& path, int fd) {
    [[maybe_unused]] static const bool registered = std::atexit(RemoveHeldLocks) == 0;
    HeldLocks()[path] = fd;
}

void LetLockGo(const QString& path) {
    const auto held = HeldLocks().find(path);
    if (held == HeldLocks().end()) return;
    ReleaseSerialLock(held->second, path);
    HeldLocks().erase(held);
}

class TermiosSerialDevice final : public SerialDevice {
public:
    TermiosSerialDevice() {
        // The port has no pin-change notification: poll the carrier while open.
        carrierPoll_.setInterval(250);
        connect(&carrierPoll_, &QTimer::timeout, this, [this] {
            const bool cd = carrierDetect();
            if (cd != lastCarrier_) {
                lastCarrier_ = cd;
                Q_EMIT carrierChanged(cd);
            }
        });
    }

    int open(const QString& devicePath, const LineSettings& settings) override {
        close();
        busyLock_.reset();
        // One device, one lock, whatever name it was given: its own path names the lock, and
        // that path is what is opened.
        const QString own = DeviceOwnPath(devicePath);
        // The port's lock first: anything but a lock file at its path (a pipe, a link to an
        // endless device, a huge file) keeps the port closed and is named; nothing there is
        // ever opened in a way that waits.
        SerialLockTaking lock = TakeSerialLock(own);
        if (lock.fd < 0) {
            busyLock_ = std::move(lock.holder);
            return kCommErrPortBusy;
        }
        // file-door: the serial device itself, opened to talk over the line; no file is made or written.
        const int fd = ::open(QFile::encodeName(own).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            ReleaseSerialLock(lock.fd, lock.path);
            // The kernel refuses a line another program made its own alone.
            if (error == EBUSY) busyLock_ = HeldDevice(-1, devicePath);
            return FailedOpenError(error);
        }
        // A program that holds the device locked for itself has it, with a lock file or
        // without, whoever it runs as; the lock is held until the device closes, so that such
        // programs see this one. So has one that made the line its own alone (TIOCEXCL), which
        // the kernel lets root open all the same: its line is never made anyone's again from
        // here. Nothing of the line is changed before.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        int exclusive = 0;
        if (locked || (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)) {
            busyLock_ = HeldDevice(fd, devicePath);
            ::close(fd);
            ReleaseSerialLock(lock.fd, lock.path);
            return kCommErrPortBusy;
        }
        // So has any other program that has the line open, lock or none (its far end, the
        // master of a pseudo-terminal, is no user of the line). Only a terminal is a line: a
        // file or /dev/null, open everywhere, is said to be no serial port below.
        std::optional<SerialLock> user = ::isatty(fd) == 1 ? DeviceInUse(fd, devicePath) : std::nullopt;
        if (user) {
            busyLock_ = std::move(user);
            ::close(fd);
            ReleaseSerialLock(lock.fd, lock.path);
            return kCommErrPortBusy;
        }
        const int refused = prepare(fd, settings);
        if (refused != kCommErrNone) {
            ::close(fd);
            ReleaseSerialLock(lock.fd, lock.path);
            return refused;
        }
        fd_ = fd;
        lockPath_ = lock.path;
        HoldLock(lockPath_, lock.fd);
        reader_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(reader_, &QSocketNotifier::activated, this, &TermiosSerialDevice::readReady);
        writer_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
        writer_->setEnabled(false);
        connect(writer_, &QSocketNotifier::activated, this, &TermiosSerialDevice::writeWaiting);
        lastCarrier_ = carrierDetect();
        lost_ = false;
        carrierPoll_.start();
        return kCommErrNone;
    }

    ~TermiosSerialDevice() override { close(); }

    void close() override {
        carrierPoll_.stop();
        // A notifier may be the one whose signal runs now: it goes once that has returned.
        for (QSocketNotifier* notifier : {reader_, writer_}) {
            if (!notifier) continue;
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        reader_ = writer_ = nullptr;
        droppedAtEnd_ = 0;
        if (fd_ >= 0) {
            // What is still to be written, here and in the system, goes with the line when the
            // program is ending.
            qint64 dropped = output_.size();
            if (restore_) dropped += restoreSettings();
            if (SessionEnding()) droppedAtEnd_ = dropped;
            // A modem's call ends with DTR, also where the line's own settings keep it up.
            if (hangUpOnClose_) {
                int dtr = TIOCM_DTR;
                ::ioctl(fd_, TIOCMBIC, &dtr);
            }
            if (exclusive_) ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);
        }
        fd_ = -1;
        exclusive_ = false;
        restore_.reset();
        input_.clear();
        output_.clear();
        if (!lockPath_.isEmpty()) LetLockGo(lockPath_);
        lockPath_.clear();
    }
    bool isOpen() const override { return fd_ >= 0; }

    int apply(const LineSettings& s) override {
        if (fd_ < 0) return kCommErrNone;
        return apply(fd_, s);
    }

    void setHangUpOnClose(bool on) override { hangUpOnClose_ = on; }

    void setRts(bool on) override {
        if (fd_ < 0 || hardwareFlow_) return;
        int rts = TIOCM_RTS;
        ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &rts);
    }

    qint64 write(const QByteArray& bytes) override {
        if (fd_ < 0) return -1;
        output_ += bytes;
        sendWaiting();
        return bytes.size();
    }

    qint64 bytesToWrite() const override {
        if (fd_ < 0) return 0;
        qint64 pending = output_.size();
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) pending += queued;
        return pending;
    }

    QByteArray readAll() override {
        QByteArray all;
        all.swap(input_);
        return all;
    }
    qint64 bytesAvailable() const override { return input_.size(); }
    void clearInput() override {
        if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
        input_.clear();
    }
    void clearOutput() override {
        if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
        output_.clear();
        if (writer_) writer_->setEnabled(false);
    }

    bool carrierDetect() const override {
        int lines = 0;
        return fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) != 0;
    }
    std::optional<SerialLock> busyLock() const override { return busyLock_; }
    qint64 droppedAtEnd() const override { return droppedAtEnd_; }

private:
    // The line's own settings back, once what it still has queued has left at the rate it was
    // written for. A far end that takes it slowly, or not at all (its flow control holds the
    // line up), keeps the program from closing it no longer than that takes, and a program
    // that is ending (a logout, a shutdown) not at all: what is left then is dropped.
    qint64 restoreSettings() {
        const auto queued = [this]() -> qint64 {
            int bytes = 0;
            return ::ioctl(fd_, TIOCOUTQ, &bytes) == 0 ? bytes : 0;
        };
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
        qint64 dropped = 0;
        if (!WaitForQueuedBytes(line_, queued, pause, SessionEnding, std::chrono::steady_clock::now)) {
            dropped = queued();
            ::tcflush(fd_, TCOFLUSH);
        }
        ::tcsetattr(fd_, TCSADRAIN, &*restore_);
        return dropped;
    }

    // The terminal made a raw line of the settings, held by this process alone; its own
    // settings come back when it closes.
    int prepare(int fd, const LineSettings& settings) {
        if (::isatty(fd) != 1) return kCommErrNotSerial;  // a file, /dev/null or the like
        if (NoPortBehind(fd)) return kCommErrPortNotExist;
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) return FailedOpenError(errno);
        restore_ = tio;
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cc[VTIME] = 0;
        tio.c_cc[VMIN] = 0;
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) return FailedOpenError(errno);
        if (const int error = apply(fd, settings)) {
            ::tcsetattr(fd, TCSANOW, &*restore_);
            restore_.reset();
            return error;
        }
        ::tcflush(fd, TCIOFLUSH);
        // The line is this process's alone until it closes: the kernel refuses it to others
        // but root, and the open above refuses it to root.
        exclusive_ = ::ioctl(fd, TIOCEXCL) == 0;
        return kCommErrNone;
    }

    int apply(int fd, const LineSettings& s) {
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) return kCommErrCommState;
        bool ok = true;
        tio.c_cflag &= ~CSIZE;
        switch (s.dataBits) {
            case 5:
                tio.c_cflag |= CS5;
                break;
            case 6:
                tio.c_cflag |= CS6;
                break;
            case 7:
                tio.c_cflag |= CS7;
                break;
            case 8:
                tio.c_cflag |= CS8;
                break;
            default:
                tio.c_cflag |= CS8;
                ok = false;
        }
        tio.c_iflag &= ~(PARMRK | INPCK);
        tio.c_iflag |= IGNPAR;
        tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (s.parity) {
            case 'O':
            case 'o':
                tio.c_cflag |= PARENB | PARODD;
                break;
            case 'E':
            case 'e':
                tio.c_cflag |= PARENB;
                break;
            case 'M':
            case 'm':
                tio.c_cflag |= PARENB | CMSPAR | PARODD;
                break;
            case 'S':
            case 's':
                tio.c_cflag |= PARENB | CMSPAR;
                break;
            default:
                break;
        }
        // One and a half stop bits are not to be had on this system's lines.
        if (s.stopBits >= 2.0)
            tio.c_cflag |= CSTOPB;
        else
            tio.c_cflag &= ~CSTOPB;
        if (s.stopBits > 1.0 && s.stopBits < 2.0) ok = false;
        tio.c_cflag &= ~CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (s.handshaking == 1) tio.c_iflag |= IXON | IXOFF | IXANY;
        if (s.handshaking == 2) tio.c_cflag |= CRTSCTS;
        const speed_t standard = StandardSpeed(s.baud);
        if (standard != 0) {
            ::cfsetispeed(&tio, standard);
            ::cfsetospeed(&tio, standard);
        }
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) return kCommErrCommState;
        hardwareFlow_ = s.handshaking == 2;
        line_ = s;
        bool baudTaken = standard != 0;
        if (standard == 0 && s.baud > 0) {
            // Any other rate goes to the kernel as the number it is.
            KernelTermios2 tio2{};
            if (::ioctl(fd, kGetTermios2, &tio2) == 0) {
                tio2.c_cflag &= ~CBAUD;
                tio2.c_cflag |= kOtherBaud;
                tio2.c_ispeed = static_cast<speed_t>(s.baud);
                tio2.c_ospeed = static_cast<speed_t>(s.baud);
                baudTaken = ::ioctl(fd, kSetTermios2, &tio2) == 0;
            }
        }
        if (!baudTaken) return kCommErrBaudRate;
        return ok ? kCommErrNone : kCommErrCommState;
    }

    // Everything waiting is read. A raw line reads nothing once it has given all it had; the
    // line hung up, or a read that fails, ends the device.
    void readReady() {
        if (fd_ < 0) return;
        const qsizetype before = input_.size();
        bool ended = false;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                input_.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            ended = n < 0 ? errno != EAGAIN : HungUp(fd_);
            break;
        }
        if (ended) deviceLost();
        if (input_.size() > before) Q_EMIT readyRead();
    }

    void writeWaiting() { sendWaiting(); }

    // As much as the line takes now; the rest when it takes more.
    void sendWaiting() {
        while (fd_ >= 0 && !output_.isEmpty()) {
            const ssize_t n = ::write(fd_, output_.constData(), static_cast<size_t>(output_.size()));
            if (n > 0) {
                output_.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A write that fails for any other reason than a full line ends the device.
            if (n < 0 && errno != EAGAIN) {
                output_.clear();
                deviceLost();
            }
            break;
        }
        if (writer_) writer_->setEnabled(fd_ >= 0 && !output_.isEmpty());
    }

    // A device unplugged, hung up or failing while open: the carrier is gone, and so is the
    // device. Told from
    // the event loop, as the caller may be inside its own read or write here; the notifiers
    // rest meanwhile, so a line that stays hung up does not keep them busy.
    void deviceLost() {
        if (lost_) return;
        lost_ = true;
        if (reader_) reader_->setEnabled(false);
        if (writer_) writer_->setEnabled(false);
        QTimer::singleShot(0, this, [this] {
            if (fd_ < 0) return;
            if (lastCarrier_) {
                lastCarrier_ = false;
                Q_EMIT carrierChanged(false);
            }
            Q_EMIT lost();
        });
    }

    int fd_ = -1;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QByteArray input_;
    QByteArray output_;
    std::optional<termios> restore_;
    bool exclusive_ = false;  // this process made the line its own alone
    LineSettings line_;       // the settings last put on the line
    bool hardwareFlow_ = false;
    bool hangUpOnClose_ = false;
    QTimer carrierPoll_;
    bool lastCarrier_ = false;
    bool lost_ = false;
    std::optional<SerialLock> busyLock_;
    QString lockPath_;
    qint64 droppedAtEnd_ = 0;
};

SerialDeviceFactory& Factory() {
    static SerialDeviceFactory factory;
    return factory;
}
}  // namespace

std::chrono::milliseconds QueuedBytesTime(qint64 bytes, const LineSettings& line) {
    const double bitsPerByte =
        1 + line.dataBits + (line.parity == 'N' || line.parity == 'n' ? 0 : 1) + (line.stopBits > 1 ? 2 : 1);
    // The slowest rate a line is given, for a rate of none.
    const double rate = std::max(line.baud, 50);
    return std::chrono::milliseconds(
        1000 +
        static_cast<qint64>(2000.0 * static_cast<double>(std::max<qint64>(bytes, 0)) * bitsPerByte / rate));
}

bool WaitForQueuedBytes(const LineSettings& line, const std::function<qint64()>& queued,
                        const std::function<void()>& pause, const std::function<bool()>& ending,
                        const std::function<std::chrono::steady_clock::time_point()>& now) {
    qint64 left = queued();
    if (left <= 0) return true;
    const auto end = now() + QueuedBytesTime(left, line);
    for (;;) {
        if (ending() || now() >= end) return false;
        pause();
        left = queued();
        if (left <= 0) return true;
    }
}

std::unique_ptr<SerialDevice> MakeTermiosSerialDevice() {
    return std::make_unique<TermiosSerialDevice>();
}

void SetSerialDeviceFactory(SerialDeviceFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<SerialDevice> MakeSerialDevice() {
    if (Factory()) return Factory()();
    return MakeTermiosSerialDevice();
}

}  // namespace platform
