#include "tests/common/TestEnv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/ComPortMap.h"
#include "platform/SerialLock.h"

namespace testenv {

// The events go straight to the widget's event handling, not through the window system, and
// nothing checks that the widget is shown.
void Key(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

// False when the window has never had a native window or the control is hidden; otherwise the
// click lands on the control's centre.
bool Click(QWidget* control) {
    QWidget* window = control->window();
    QWindow* handle = window->windowHandle();
    if (!handle || !control->isVisible()) return false;
    // The point is in window coordinates: a 100x30 control at (10,20) in its window has centre
    // (49,14), mapped to (59,34).
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(window, control->rect().center()));
    return true;
}

// Going through window() lets a child widget be passed; the key goes to whatever widget has the
// focus.
bool Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWindow* handle = window->window()->windowHandle();
    if (!handle || !window->isVisible()) return false;
    QTest::keyClick(handle, key, modifiers);
    return true;
}

// With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process; the
// old handler is kept for the destructor.
FileSizeLimit::FileSizeLimit(long long bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes; the hard limit stays as it was.
    oldLimit_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(oldLimit_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The limit goes back before the handler: the other way round, a write past the low limit in
    // between would get the signal's default action.
    std::signal(SIGXFSZ, oldHandler_);
}

CurrentFolder::CurrentFolder(const QString& folder) : old_(QDir::currentPath()) {
    QDir::setCurrent(folder);
}

CurrentFolder::~CurrentFolder() {
    QDir::setCurrent(old_);
}

// Every folder lies under the temporary folder dir_, which goes away with the object.
TempHome::TempHome() {
    oldHome_ = qgetenv("HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    home_ = dir_.path() + QStringLiteral("/home");
    config_ = home_ + QStringLiteral("/.config");
    desktop_ = home_ + QStringLiteral("/Desktop");
    appPath_ = dir_.path() + QStringLiteral("/install/");
    for (const QString& d : {home_, config_, desktop_, appPath_})
        QDir().mkpath(d);
    qputenv("HOME", home_.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config_.toLocal8Bit());
    qputenv("XDG_DESKTOP_DIR", desktop_.toLocal8Bit());
}

TempHome::~TempHome() {
    qputenv("HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
}

// file() puts the name under the install folder; when the file cannot be opened nothing is written
// and nothing is reported.
void TempHome::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// An empty array stands both for a missing file and for an empty one.
QByteArray TempHome::readFile(const QString& name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ComPortPty::ComPortPty(const TempHome& home, int port) {
    // Not handed to a program the test starts, which would keep the line up.
    master_ = platform::OpenPseudoTerminal(O_CLOEXEC, &slave_);
    if (master_ < 0) return;
    // One line "COM<port>=<slave path>": port 3 on a slave "/dev/pts/5" gives
    // "COM3=/dev/pts/5\r\n".
    home.writeFile(QStringLiteral("comports.ini"),
                   QStringLiteral("COM%1=%2\r\n").arg(port).arg(slave_).toLocal8Bit());
    // The port map folder is process-wide, so every later port lookup in this process reads this
    // home's comports.ini.
    platform::SetComPortMapFolder(home.appPath());
}

ComPortPty::~ComPortPty() {
    hangUp();
}

// Setting -1 makes a second call, such as the destructor's after an explicit hang-up, close
// nothing.
void ComPortPty::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

// pty_ is declared before holder_, so the mapping exists before holder_ opens the port; ok_ needs
// the pty and an open that returns 0.
HeldComPort::HeldComPort(const TempHome& home, int port) : pty_(home, port) {
    holder_.setCommPort(port);
    ok_ = pty_.ok() && holder_.setPortOpen(true) == 0;
}

QString HeldComPort::heldBy() const {
    return HeldByThisProcess(pty_.slavePath());
}

QString HeldByThisProcess(const QString& devicePath) {
    const QString lock = platform::SerialLockPath(devicePath);
    // The lock file's owner names the user, as the program's own message would.
    return InUseByThisProcess(QFileInfo(lock).owner()) + QStringLiteral("; its lock file is ") + lock +
           QLatin1Char(')');
}

// For a program "panel_tests" with process 4242 and user "tester": " (in use by panel_tests
// (process 4242) of the user tester".
QString InUseByThisProcess(const QString& user) {
    return QStringLiteral(" (in use by ") + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
           QStringLiteral(" (process ") + QString::number(QCoreApplication::applicationPid()) +
           QStringLiteral(") of the user ") + user;
}

QStringList RemoveSerialLocksOf(qint64 pid) {
    QStringList removed;
    // The lock folder is found by asking for the lock path of one device and taking its folder.
    const QDir folder = QFileInfo(platform::SerialLockPath(QStringLiteral("/dev/ttyS0"))).dir();
    for (const QString& name : folder.entryList({QStringLiteral("LCK..*")}, QDir::Files | QDir::System)) {
        const QString path = folder.filePath(name);
        const auto lock = platform::ReadSerialLockFile(path);
        // A file that cannot be read as a lock, or names another process, stays; a path is listed
        // only when its removal succeeds.
        if (lock && lock->pid == pid && QFile::remove(path)) removed << path;
    }
    return removed;
}

bool Age(const QString& path, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    // Access and change time both become now minus the seconds; flag 0 follows a link to its
    // target.
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

unsigned OtherUser() {
    const passwd* other = ::getpwnam("kohaulother");
    // The fallback 65534 is the same number GiveToOtherUser uses for the group.
    return other ? other->pw_uid : 65534;
}

bool LeftOutWithoutRoot(const char* what) {
    if (::geteuid() == 0) return false;
    std::printf("skipped: %s: giving a file to another user needs root (the root stage runs it)\n", what);
    return true;
}

bool GiveToOtherUser(const QString& path, unsigned mode) {
    const QByteArray name = QFile::encodeName(path);
    const passwd* other = ::getpwnam("kohaulother");
    const gid_t group = other ? other->pw_gid : 65534;
    // lchown changes a link itself, not its target.
    if (::lchown(name.constData(), OtherUser(), group) != 0) return false;
    // The mode after the owner: a change of owner takes the set-id bits away.
    return mode == 0 || ::chmod(name.constData(), mode) == 0;
}

bool AgeBeforeBoot(const QString& path) {
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!uptime.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const double seconds = uptime.readAll().split(' ').value(0).toDouble(&ok);
    // The first field of /proc/uptime is seconds since boot: "12345.67 ..." puts the file back
    // 12345 + 60 = 12405 seconds, so the dropped fraction cannot leave it after boot.
    return ok && Age(path, static_cast<int>(seconds) + 60);
}

QStringList OwnLockFolder(const QString& folder, bool readOnly, bool ownPids) {
    // Under sh -c, "$0" is the folder and "$@" the program with its arguments; /var/lock is bound
    // only when it is a real folder and not a link.
    const QString script =
        QStringLiteral(
            "mount --bind \"$0\" /run/lock && "
            "{ [ -L /var/lock ] || [ ! -d /var/lock ] || mount --bind \"$0\" /var/lock; } && ") +
        (readOnly ? QStringLiteral("mount -o remount,bind,ro /run/lock && "
                                   "{ [ -L /var/lock ] || [ ! -d /var/lock ] || "
                                   "mount -o remount,bind,ro /var/lock; } && ")
                  : QString()) +
        QStringLiteral("exec \"$@\"");
    // With --pid, --fork makes the program the first process of the new namespace, --mount-proc
    // gives it a matching /proc and --kill-child ends it with unshare.
    const QStringList pids = ownPids
                                 ? QStringList{QStringLiteral("--pid"), QStringLiteral("--fork"),
                                               QStringLiteral("--kill-child"), QStringLiteral("--mount-proc")}
                                 : QStringList();
    // A plain mount namespace is tried first, as root needs nothing more; otherwise a user
    // namespace that maps the caller to root.
    for (const QStringList& command :
         {QStringList{QStringLiteral("unshare"), QStringLiteral("--mount")},
          QStringList{QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--mount")}}) {
        const QStringList wrapper =
            command + pids + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script, folder};
        QProcess probe;
        // Each wrapper is tried with "true" as the program and 10 seconds to finish; the first
        // that exits 0 is returned without it.
        probe.start(wrapper.constFirst(), wrapper.mid(1) + QStringList{QStringLiteral("true")});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return wrapper;
    }
    return {};
}

int WriteEndOnceRead(const QString& fifo) {
    // A non-blocking write-only open of a FIFO fails (ENXIO) while no reader has it open, so this
    // returns -1 instead of waiting.
    return ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A zeroed port asks the system for any free one, and getsockname reads which; listen is never
    // called, so a connection is refused.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

// The port stays taken until the socket closes here.
RefusingPort::~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace testenv
