/*
 * Gives tests the tools to run the build's programs under set conditions. Wrapper commands
 * (AddressSpaceLimit, AsScheduled) are placed in front of the program through
 * ProgramRun::setWrapper. UnixSocketServer answers or holds connections on its own thread, and
 * FakeXDisplay uses it to serve an X display that refuses or hangs. ProgramRun builds the
 * environment, starts the process, pumps events until it ends, clears the port locks it left, and
 * reads back the dialog and launch logs it wrote.
 */
#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include "platform/Clock.h"

namespace testenv {

namespace {

// A log that was never written gives no lines, so boxes() and launches() are then empty.
QStringList Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

QString ProgramPath(const QString& name) {
    // The folder is a string literal macro joined to the slash at compile time.
    return QStringLiteral(KOHAUL_PROGRAM_DIR "/") + name;
}

// The address sanitizer reserves terabytes of address space for its shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define KOHAUL_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOHAUL_ADDRESS_SANITIZED 1
#endif
#endif

QStringList AddressSpaceLimit() {
#ifdef KOHAUL_ADDRESS_SANITIZED
    // An empty wrapper runs the program itself.
    return {};
#else
    // The command ends in "--" so the program and its arguments follow it.
    return {QStringLiteral("prlimit"), QStringLiteral("--as=2147483648"), QStringLiteral("--")};
#endif
}

QStringList AsScheduled(const TempHome& home, const QStringList& variables, Streams streams) {
    // env -i clears the inherited environment, so only the variables listed here reach the
    // program.
    QStringList command{QStringLiteral("env"), QStringLiteral("-i"), QStringLiteral("HOME=") + home.home(),
                        QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
                        QStringLiteral("KOHAUL_TIME_SCALE=") + QString::number(platform::TimeScale())};
    // Sanitizer options are carried over so that a sanitized build keeps its settings.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            command << QLatin1String(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    command += variables;
    // The script closes the pipe's reader and standard input, points standard output and error at
    // the writer, and replaces itself with the program.
    if (streams == Streams::ErrorToGone)
        // A pipe whose read end is closed before the program starts, with SIGPIPE at its
        // default (Python ignores it, and an ignored signal stays so across exec).
        return command + QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                                     QStringLiteral("import os, signal, sys\n"
                                                    "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                                                    "read, write = os.pipe()\n"
                                                    "os.close(read)\n"
                                                    "os.close(0)\n"
                                                    "os.dup2(write, 1)\n"
                                                    "os.dup2(write, 2)\n"
                                                    "os.execv(sys.argv[1], sys.argv[1:])\n")};
    // "<&-" closes input; "1>&2" joins output to error; the trailing "sh" becomes $0, so the
    // program and its arguments appended after it become "$@".
    const QString redirections =
        streams == Streams::AllClosed ? QStringLiteral("<&- >&- 2>&-") : QStringLiteral("<&- 1>&2");
    return command + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("exec \"$@\" ") + redirections, QStringLiteral("sh")};
}

QString UnservedDisplay() {
    // Tries display numbers from 4000 upward and returns the first with neither a socket nor a
    // lock file.
    for (int n = 4000;; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
}

UnixSocketServer::UnixSocketServer(const QByteArray& address, const QByteArray& reply, bool hold)
    : reply_(reply), hold_(hold) {
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    // An empty address, or one with no room left for a terminator, leaves the server not
    // listening.
    if (address.isEmpty() || static_cast<size_t>(address.size()) >= sizeof(name.sun_path)) return;
    std::memcpy(name.sun_path, address.constData(), static_cast<size_t>(address.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // An abstract name's length is exactly its bytes; a path name also counts its terminating NUL,
    // which the zeroed struct supplies.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                               (address.startsWith('\0') ? 0 : 1));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&name), length) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    // The thread accepts until the destructor's shutdown makes accept fail.
    thread_ = std::thread([this] {
        for (;;) {
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR) continue;
                return;  // shut down
            }
            if (hold_) {
                // Held connections stay open, so their clients wait for a reply that never comes;
                // the destructor closes them.
                held_.push_back(connection);
                continue;
            }
            // A single write; its result is not checked before the connection closes.
            [[maybe_unused]] const ssize_t written = ::write(connection, reply_.constData(), reply_.size());
            ::close(connection);
        }
    });
}

UnixSocketServer::~UnixSocketServer() {
    // A server that never listened started no thread, so there is nothing to stop.
    if (fd_ < 0) return;
    // Wakes the waiting accept, which then ends the thread.
    ::shutdown(fd_, SHUT_RDWR);
    // Joining before closing the socket and the held connections means the thread no longer
    // touches either.
    thread_.join();
    ::close(fd_);
    for (const int connection : held_)
        ::close(connection);
}

FakeXDisplay::FakeXDisplay(Kind kind) {
    // The X server's refusal of a connection (in the byte order of a client that sent
    // 'l'): status 0, the reason's length, protocol 11.0, the words that follow, the
    // reason padded to whole words.
    const QByteArray reason = "No protocol specified\n";
    QByteArray reply(8, '\0');
    reply[1] = static_cast<char>(reason.size());
    reply[2] = 11;
    // The 22-byte reason gives (22 + 3) / 4 = 6 words and 2 padding bytes, so the reply is 8 + 24
    // = 32 bytes.
    const qsizetype words = (reason.size() + 3) / 4;
    reply[6] = static_cast<char>(words);
    reply += reason + QByteArray(words * 4 - reason.size(), '\0');
    // If every number in the range is taken or fails to bind, name_ stays empty.
    for (int n = 4100; n < 4200; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        // Dropping the last byte removes the literal's terminator but keeps the leading NUL that
        // puts the name in the abstract namespace.
        static constexpr char kSocket[] = "\0/tmp/.X11-unix/X";
        auto server = std::make_unique<UnixSocketServer>(
            QByteArray(kSocket, sizeof kSocket - 1) + QByteArray::number(n), reply, kind == Silent);
        // A name already bound by another process fails here, and the next number is tried.
        if (!server->listening()) continue;
        server_ = std::move(server);
        name_ = QStringLiteral(":%1").arg(n);
        return;
    }
}

ProgramRun::ProgramRun(const QString& executable, const TempHome& home)
    : dialogLog_(home.root() + QStringLiteral("/dialogs.log")),
      launchLog_(home.root() + QStringLiteral("/launches.log")),
      runtimeFolder_(home.root() + QStringLiteral("/runtime")),
      executable_(executable),
      timeScale_(platform::TimeScale()) {
    QDir().mkpath(runtimeFolder_);
    // The runtime folder is made readable, writable and searchable by its owner alone.
    QFile::setPermissions(runtimeFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramRun::~ProgramRun() {
    if (process_.state() == QProcess::NotRunning) return;
    const qint64 pid = process_.processId();
    process_.kill();
    // Waits up to 5 s for the killed program to be reaped.
    process_.waitForFinished(5000);
    // A killed program cannot close its port: its lock goes with it.
    RemoveSerialLocksOf(pid);
}

bool ProgramRun::run(const QStringList& arguments, const QString& folder, double timeoutMs) {
    // When start fails, finish is not called.
    return start(arguments, folder) && finish(timeoutMs);
}

bool ProgramRun::start(const QStringList& arguments, const QString& folder) {
    // Old logs are removed so boxes() and launches() show this run alone.
    QFile::remove(dialogLog_);
    QFile::remove(launchLog_);
    // HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR are the test's own already.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOHAUL_TIME_SCALE"), QString::number(timeScale_));
    env.insert(QStringLiteral("KOHAUL_DIALOG_LOG"), dialogLog_);
    env.insert(QStringLiteral("KOHAUL_LAUNCH_LOG"), launchLog_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder_);
    // The test's variables go in last and so override any set above.
    env.insert(variables_);
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder);
    if (wrapper_.isEmpty()) {
        process_.setProgram(executable_);
        process_.setArguments(arguments);
    } else {
        process_.setProgram(wrapper_.constFirst());
        // The wrapper's first word is run, followed by its other words, the executable and its
        // arguments: prlimit, --as=..., --, program, arguments.
        process_.setArguments(wrapper_.mid(1) + QStringList{executable_} + arguments);
    }
    process_.start();
    return process_.waitForStarted(10000);
}

bool ProgramRun::finish(double timeoutMs) {
    // The id is taken first, since QProcess reports 0 once the process has ended.
    const qint64 pid = process_.processId();
    // Events keep flowing while it runs, so loggers in this process can answer it.
    const bool ended = PumpUntil([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    // Standard error is collected even on a timeout, so errors() shows what the program printed.
    errors_ = QString::fromLocal8Bit(process_.readAllStandardError());
    if (!ended) return false;
    // A program that ends closes its ports; one that was killed leaves their locks, which
    // go with it.
    const QStringList left = RemoveSerialLocksOf(pid);
    // A crashed or killed run returns false after its locks have been removed.
    if (process_.exitStatus() != QProcess::NormalExit) return false;
    EXPECT_TRUE(left.isEmpty()) << "the program left the lock of its port: " << left.join(u' ').toStdString();
    return true;
}

QStringList ProgramRun::boxes() const {
    QStringList boxes;
    for (const QString& line : Lines(dialogLog_))
        if (line.startsWith(QLatin1String("MsgBox|"))) boxes << line.mid(7);
    return boxes;
}

QList<QJsonObject> ProgramRun::launches() const {
    QList<QJsonObject> launches;
    for (const QString& line : Lines(launchLog_))
        launches << QJsonDocument::fromJson(line.toUtf8()).object();
    return launches;
}

}  // namespace testenv
