#include "tests/sim/PtyTransport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/SerialLock.h"

namespace sim {
namespace {
// Output waits while more than this waits for the terminal, and goes on once it is
// down to the low mark.
constexpr qsizetype kBacklogHigh = 256 * 1024;
constexpr qsizetype kBacklogLow = 64 * 1024;
// A hang-up waits for the program to read what was sent: checked this often (real
// time, the program's own pace), for at most this long.
constexpr int kHangUpCheckMs = 5;
constexpr int kHangUpWaitMs = 20000;
}  // namespace

PtyTransport::PtyTransport(SimStage* stage, QObject* parent) : QObject(parent), stage_(stage) {
    connect(stage, &SimStage::output, this, &PtyTransport::send);
    connect(stage, &SimStage::linkDropped, this, &PtyTransport::hangUp);
    hangUpTimer_.setSingleShot(true);
    connect(&hangUpTimer_, &QTimer::timeout, this, &PtyTransport::closeWhenRead);
}

void PtyTransport::hangUp() {
    if (master_ < 0 || hangingUp_) return;
    // Nothing more is said or heard on a line that is going down.
    hangingUp_ = true;
    hangUpChecks_ = 0;
    hangUpWaitedMs_ = 0;
    if (readNotifier_) readNotifier_->setEnabled(false);
    closeWhenRead();
}

void PtyTransport::closeWhenRead() {
    if (master_ < 0) return;
    // Unread bytes are those still to be written and those waiting on the program's
    // end; the count is asked twice in a row so bytes on their way between are seen.
    int waiting = 0;
    if (slaveHold_ >= 0 && ::ioctl(slaveHold_, FIONREAD, &waiting) != 0) waiting = 0;
    const bool read = pending_.isEmpty() && waiting == 0;
    hangUpChecks_ = read ? hangUpChecks_ + 1 : 0;
    if (hangUpChecks_ < 2 && hangUpWaitedMs_ < kHangUpWaitMs) {
        hangUpWaitedMs_ += kHangUpCheckMs;
        hangUpTimer_.start(kHangUpCheckMs);
        return;
    }
    hangingUp_ = false;
    if (stage_) stage_->setBacklog(this, false);
    readNotifier_.reset();
    writeNotifier_.reset();
    pending_.clear();
    if (slaveHold_ >= 0) ::close(slaveHold_);
    ::close(master_);
    slaveHold_ = -1;
    master_ = -1;
}

PtyTransport::~PtyTransport() {
    if (stage_) stage_->setBacklog(this, false);
    readNotifier_.reset();
    writeNotifier_.reset();
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).isSymLink()) QFile::remove(linkPath_);
    if (slaveHold_ >= 0) ::close(slaveHold_);
    if (master_ >= 0) ::close(master_);
}

bool PtyTransport::fail(const QString& what) {
    error_ = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool PtyTransport::open(const QString& linkPath) {
    master_ = platform::OpenPseudoTerminal(0, &slavePath_);
    if (master_ < 0) return fail(QStringLiteral("a pseudo-terminal"));
    slaveHold_ = ::open(QFile::encodeName(slavePath_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slaveHold_ < 0) return fail(slavePath_);

    // A raw line until the program sets its own mode: no echo, no line editing.
    termios t{};
    if (::tcgetattr(master_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(master_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    if (!linkPath.isEmpty()) {
        if (QFileInfo(linkPath).isSymLink()) QFile::remove(linkPath);
        if (!QFile::link(slavePath_, linkPath)) {
            error_ = QStringLiteral("cannot make the link %1").arg(linkPath);
            return false;
        }
        linkPath_ = linkPath;
    }

    readNotifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &PtyTransport::readMaster);
    writeNotifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &PtyTransport::writePending);
    return true;
}

int PtyTransport::lineBaud() const {
    return master_ >= 0 ? ReadTerminalBaud(master_) : 0;
}

void PtyTransport::readMaster() {
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Cannot happen while we hold the slave open; stop rather than spin.
            fail(QStringLiteral("read"));
            readNotifier_->setEnabled(false);
        }
        break;
    }
    if (bytes.isEmpty() || !stage_) return;
    stage_->heardOn(this);
    stage_->setLineBaud(lineBaud());
    stage_->feed(bytes);
}

void PtyTransport::send(const QByteArray& bytes) {
    if (master_ < 0 || hangingUp_ || !stage_ || !stage_->answersOn(this)) return;
    pending_ += bytes;
    writePending();
}

void PtyTransport::writePending() {
    while (!pending_.isEmpty()) {
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            fail(QStringLiteral("write"));
            pending_.clear();
        }
    }
    // A full line buffer: go on when the program has read some.
    writeNotifier_->setEnabled(!pending_.isEmpty());
    if (stage_ && pending_.size() > kBacklogHigh) stage_->setBacklog(this, true);
    if (stage_ && pending_.size() <= kBacklogLow) stage_->setBacklog(this, false);
}

}  // namespace sim
