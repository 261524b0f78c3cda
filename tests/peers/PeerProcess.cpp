/*
 * Runs a Python test server as a child process and learns its port from the first line it prints.
 * start() stops any earlier run and launches the interpreter with the script's full path. It then
 * reads standard output until the first newline. A "PORT <n>" line with n from 1 to 65535 sets
 * port_; any other line, or silence until the deadline, stops the child and sets error_. stop()
 * escalates from closing standard input to terminate and then kill, and the destructor calls it.
 */
#include "tests/peers/PeerProcess.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace peers {

namespace {
constexpr char kPython[] = "/usr/bin/python3";
}

PeerProcess::~PeerProcess() {
    stop();
}

bool PeerProcess::start(const QString& script, const QStringList& arguments,
                        const QProcessEnvironment& environment, int timeoutMs) {
    // Stopping first lets one PeerProcess be started again; the earlier run's port and error are
    // cleared.
    stop();
    error_.clear();
    port_ = 0;
    process_.setProcessEnvironment(environment);
    // The server's complaints go to the test's own error output; nothing fills a pipe.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromLatin1(kPython), QStringList{ScriptPath(script)} + arguments);
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(script, process_.errorString());
        return false;
    }
    // This deadline starts only after the start wait, so start() can take up to twice timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!deadline.hasExpired()) {
        out += process_.readAllStandardOutput();
        // Output may come in pieces; they are gathered until a whole first line is in.
        const qsizetype end = out.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = out.left(end).trimmed();
            if (line.startsWith("PORT ")) {
                bool ok = false;
                const uint value = line.mid(5).toUInt(&ok);
                // "PORT 0" or "PORT 70000" fails this check and is reported like any other wrong
                // first line.
                if (ok && value > 0 && value < 65536) {
                    port_ = static_cast<quint16>(value);
                    return true;
                }
            }
            error_ = QStringLiteral("%1 printed %2 instead of its port").arg(script, QString::fromUtf8(line));
            stop();
            return false;
        }
        // A child that has exited prints nothing more, so the loop gives up at once instead of
        // waiting out the deadline.
        if (process_.state() == QProcess::NotRunning) break;
        // Blocks on the pipe until output arrives or the deadline: no spinning.
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    }
    error_ = QStringLiteral("%1 gave no port in time").arg(script);
    stop();
    return false;
}

void PeerProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // The scripts end by themselves when their input closes.
    process_.closeWriteChannel();
    // Waits of 5 s, 3 s and 3 s: a child that ignores everything costs about 11 s at most.
    if (process_.waitForFinished(5000)) return;
    process_.terminate();
    if (process_.waitForFinished(3000)) return;
    process_.kill();
    process_.waitForFinished(3000);
}

QProcessEnvironment PeerEnvironment(const QString& user, const QString& password) {
    // Starting from the test's own environment keeps PATH and the rest for the script.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEER_USER"), user);
    env.insert(QStringLiteral("PEER_PASSWORD"), password);
    return env;
}

QString ScriptPath(const QString& name) {
    // The folder is a literal joined at compile time; the name is appended without checking that
    // the file exists.
    return QStringLiteral(KOHAUL_PEERS_DIR "/") + name;
}

}  // namespace peers
