#include "platform/Screen.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QStringList>
#include <cstring>
#include <vector>

namespace platform {
namespace {

QtMessageHandler gQtHandler = nullptr;
QString gNoDisplay;

// Qt's notes that say nothing about the program: what only a screen gives, asked of the
// offscreen platform ("This plugin does not support propagateSizeHints()"), and the runtime
// folder Qt looks into for itself, which a scheduled job is not given.
bool SaysNothing(const QString& message) {
    return message.startsWith(QLatin1String("This plugin does not support ")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void KeepNoiseOut(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && SaysNothing(message)) return;
    gQtHandler(type, context, message);
}

// The X display opens as Qt's xcb platform opens it, with the user's authority.
bool XDisplayOpens(const QByteArray& display) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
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
