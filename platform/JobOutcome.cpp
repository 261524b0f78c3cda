// program-door-file: the launcher's start that waits for the job's outcome, as HoldProgram held it.
#include "platform/JobOutcome.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Clock.h"

namespace platform {
namespace {

const char kPipeVariable[] = "KOHAUL_OUTCOME_FD";
// The started program's end of the pipe, once taken; -1 when it was not started for an outcome.
int gOutcomeChannel = -1;

// Texts as the NULL-ended array of C strings that exec takes.
class CStrings {
public:
    explicit CStrings(const QStringList& texts) {
        for (const QString& text : texts)
            bytes_.push_back(QFile::encodeName(text));
        for (QByteArray& b : bytes_)
            pointers_.push_back(b.data());
        pointers_.push_back(nullptr);
    }
    char* const* data() { return pointers_.data(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> pointers_;
};

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits for the program's end without blocking the events; its exit code, or kJobKilled.
int ExitCodeOf(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) return kJobKilled;
        PumpEvents(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kJobKilled;
}

}  // namespace

JobOutcome RunForOutcome(const Launch& given) {
    JobOutcome outcome;
    Launch launch = given;
    if (const QString refused = HoldProgram(launch); !refused.isEmpty()) {
        outcome.error = refused;
        return outcome;
    }
    if (RecordedLaunch(launch)) {
        outcome.started = true;
        return outcome;
    }
    const HeldWorkingFolder working(launch);
    if (!working.ok()) {
        outcome.error = working.why();
        return outcome;
    }
    // A socket pair rather than a pipe: a program that tells after its starter has gone
    // gets an error, not a signal that ends it.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        outcome.error = SystemError(errno);
        return outcome;
    }
    const int ours = ends[0];
    const int theirs = ends[1];
    // The program's end alone is inherited.
    ::fcntl(theirs, F_SETFD, 0);

    QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    environment << QString::fromLatin1(kPipeVariable) + QLatin1Char('=') + QString::number(theirs);
    CStrings envp(environment);
    CStrings argv(QStringList{StartedPath(launch)} + launch.arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray folder = QFile::encodeName(working.path());
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = 0;
    const PassHeldProgram pass(launch);
    const int spawned = ::posix_spawn(&pid, argv.data()[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (spawned != 0) {
        ::close(ours);
        outcome.error = SystemError(spawned);
        return outcome;
    }
    outcome.started = true;

    QByteArray told;
    for (;;) {
        pollfd ready{ours, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            char buffer[32];
            const ssize_t n = ::read(ours, buffer, sizeof buffer);
            if (n > 0) {
                told.append(buffer, n);
                if (told.contains('\n')) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // its end closed: the program has ended
        }
        PumpEvents(0);
    }
    ::close(ours);
    bool number = false;
    const int code = told.left(told.indexOf('\n')).trimmed().toInt(&number);
    if (told.contains('\n') && number) {
        // It stays open; its end is none of our business.
        outcome.code = code;
        return outcome;
    }
    outcome.code = ExitCodeOf(pid);
    return outcome;
}

void TakeOutcomeChannel() {
    const QByteArray value = qgetenv(kPipeVariable);
    if (value.isNull()) return;
    qunsetenv(kPipeVariable);
    bool number = false;
    const int fd = value.toInt(&number);
    struct stat info {};
    if (!number || fd < 3 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    gOutcomeChannel = fd;
}

void TellOutcome(int code) {
    if (gOutcomeChannel < 0) return;
    const QByteArray line = QByteArray::number(code) + '\n';
    // A starter that has gone hears nothing, and wants nothing.
    (void)::send(gOutcomeChannel, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL);
    ::close(gOutcomeChannel);
    gOutcomeChannel = -1;
}

}  // namespace platform
