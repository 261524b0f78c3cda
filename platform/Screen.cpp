#include "platform/Screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace platform {
namespace {

QtMessageHandler gQtHandler = nullptr;
QString gNoDisplay;
// Wayland was chosen with the offscreen platform to fall back on.
bool gWaylandTried = false;

// How long an X display may take to answer the connection before the program runs without
// it (a display that never answers would hold the program for ever).
constexpr int kDisplayAnswerMs = 5000;

// Qt's notes that say nothing about the program: what only a screen gives, asked of the
// offscreen platform ("This plugin does not support propagateSizeHints()"); the runtime
// folder Qt looks into for itself, which a scheduled job is not given or is given another
// user's (missing, not the user's own, open to others); and the Wayland platform tried
// where Qt lacks it, with the offscreen one to fall back on.
bool SaysNothing(const QString& message) {
    return message.startsWith(QLatin1String("This plugin does not support ")) ||
           (message.startsWith(QLatin1String("QStandardPaths: ")) &&
            (message.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
             message.contains(QLatin1String("runtime directory")))) ||
           (gWaylandTried && message.contains(QLatin1String("Qt platform plugin \"wayland\"")));
}

void KeepNoiseOut(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && SaysNothing(message)) return;
    gQtHandler(type, context, message);
}

// The X display opens as Qt's xcb platform opens it, with the user's authority, and answers
// within kDisplayAnswerMs. Asked in a child process: the library writes a refusal's reason
// on standard error itself, and waits for an answer without end.
bool XDisplayOpens(const QByteArray& display) {
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return false;
    }
    if (child == 0) {
        // Ends by itself should this program end first, without waiting on it.
        ::alarm(kDisplayAnswerMs / 1000 + 1);
        // file-door: the null device, where the library's own lines go; no file is made or written.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
        const char opened = xcb_connection_has_error(connection) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(answer[1], &opened, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    pollfd watch{answer[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watch, 1, kDisplayAnswerMs);
    } while (ready < 0 && errno == EINTR);
    char opened = 0;
    const bool answered = ready > 0 && ::read(answer[0], &opened, 1) == 1;
    ::close(answer[0]);
    if (!answered) ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered && opened == 1;
}

// The Wayland display's socket takes a connection (it asks no authority).
bool WaylandDisplayOpens(const QByteArray& name) {
    QByteArray path = name;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool opened = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return opened;
}

}  // namespace

void ChooseWindowSystem(int& argc, char**& argv, Windows windows) {
    gQtHandler = qInstallMessageHandler(KeepNoiseOut);
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const QByteArray x = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    static QByteArray platform = "offscreen";
    QStringList why;
    if (windows == Windows::None) {
        why << QStringLiteral("the program shows no windows");
    } else if (!x.isEmpty() && XDisplayOpens(x)) {
        return;
    } else if (x.isEmpty() && wayland.isEmpty()) {
        why << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    } else if (!x.isEmpty()) {
        why << QStringLiteral("the display ") + QString::fromLocal8Bit(x) +
                   QStringLiteral(" could not be opened");
    }
    // Wayland where Qt has its platform for it; the offscreen one where it has none.
    if (windows == Windows::Shown && !wayland.isEmpty()) {
        const QString name = QStringLiteral("the Wayland display ") + QString::fromLocal8Bit(wayland);
        if (WaylandDisplayOpens(wayland)) {
            platform = "wayland;offscreen";
            gWaylandTried = true;
            why << name + QStringLiteral(" could not be used (Qt has no platform for it here)");
        } else {
            why << name + QStringLiteral(" could not be opened");
        }
    }
    gNoDisplay = why.join(QStringLiteral("; "));
    // The choice goes to this program alone, as an argument the application object takes
    // out: a variable would reach every program this one starts.
    static QByteArray option = "-platform";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.push_back(option.data());
    arguments.push_back(platform.data());
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
}

bool HasScreen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal") &&
           name != QLatin1String("minimalegl");
}

QString NoScreenReason() {
    if (!gNoDisplay.isEmpty()) return gNoDisplay;
    return QStringLiteral("QT_QPA_PLATFORM=") + QGuiApplication::platformName() +
           QStringLiteral(" shows no windows");
}

}  // namespace platform
