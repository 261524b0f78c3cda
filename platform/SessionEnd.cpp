#include "platform/SessionEnd.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The write end of the socket pair, and the mark that the end has come: what the signal
// handler touches.
volatile std::sig_atomic_t signalFd = -1;
volatile std::sig_atomic_t endCame = 0;

extern "C" void NoteSignal(int signo) {
    const int saved = errno;
    endCame = 1;
    const int fd = signalFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

SessionExit& ExitHandler() {
    static SessionExit handler;
    return handler;
}

constexpr int kSignals[] = {SIGTERM, SIGHUP};

sigset_t SessionSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : kSignals)
        sigaddset(&set, signo);
    return set;
}

// A signal only writes a byte into the pair; the notifier reads it in the event loop.
// The session manager's end reaches the program as the platform's quit request, a
// spontaneous Quit event to the application; it is taken here before Qt would close
// the windows (whose closing writes the settings).
class Watcher : public QObject {
public:
    // A child of the application, so that it goes with it.
    explicit Watcher(std::function<int()> onEnd)
        : QObject(QCoreApplication::instance()), onEnd_(std::move(onEnd)) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
            std::perror("session end: socketpair");
            fds_[0] = fds_[1] = -1;
        } else {
            auto* notifier = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &Watcher::drain);
            signalFd = fds_[1];
            struct sigaction action {};
            action.sa_handler = NoteSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            for (size_t i = 0; i < std::size(kSignals); ++i)
                ::sigaction(kSignals[i], &action, &previous_[i]);
            // A signal deferred while the program started comes now, to the handler.
            sigset_t set = SessionSignals();
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        }
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~Watcher() override {
        if (fds_[0] >= 0) {
            for (size_t i = 0; i < std::size(kSignals); ++i)
                ::sigaction(kSignals[i], &previous_[i], nullptr);
            signalFd = -1;
            ::close(fds_[0]);
            ::close(fds_[1]);
        }
    }

    void hold(bool on) {
        held_ = on;
        if (!held_ && pending_) end();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A box that opens while the end waits for the hold is closed as it shows.
        if (pending_ && held_ && event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QDialog*>(watched); box && box->isModal())
                QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
            return false;
        }
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit || !event->spontaneous())
            return false;
        endCame = 1;
        end();
        return true;
    }

private:
    void drain() {
        unsigned char bytes[64];
        while (::read(fds_[0], bytes, sizeof bytes) > 0) {
        }
        end();
    }

    // Once: a second signal while the callback pauses changes nothing.
    void end() {
        if (ended_) return;
        if (held_) {
            // A box never holds the end: the open ones are closed (as Cancel or the close
            // box would), so that what holds the end comes to its release.
            pending_ = true;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible() && box->isModal())
                    QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        ended_ = true;
        const int code = onEnd_();
        if (ExitHandler()) {
            ExitHandler()(code);
            return;
        }
        std::fflush(nullptr);
        std::exit(code);
    }

    std::function<int()> onEnd_;
    int fds_[2] = {-1, -1};
    struct sigaction previous_[std::size(kSignals)]{};
    bool ended_ = false;
    bool held_ = false;
    bool pending_ = false;
};

QPointer<Watcher>& Current() {
    static QPointer<Watcher> watcher;
    return watcher;
}

}  // namespace

void DeferSessionSignals() {
    sigset_t set = SessionSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchSessionEnd(std::function<int()> onSessionEnd) {
    StopWatchingSessionEnd();
    Current() = new Watcher(std::move(onSessionEnd));
}

void StopWatchingSessionEnd() {
    delete Current().data();
    endCame = 0;
}

bool SessionEnding() {
    return endCame != 0;
}

void HoldSessionEnd(bool hold) {
    if (Current()) Current()->hold(hold);
}

void SetSessionExit(SessionExit exit) {
    ExitHandler() = std::move(exit);
}

}  // namespace platform
