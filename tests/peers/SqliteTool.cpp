/*
 * Drives the sqlite3 command-line tool as a separate process. It runs one-shot commands given as
 * arguments and scripts fed on standard input, and keeps a long-lived session that holds an
 * exclusive transaction until release() rolls it back. Failures come back as text in angle
 * brackets instead of errors, so a test that compares the output sees them.
 */
#include "tests/peers/SqliteTool.h"

#include "platform/Clock.h"

namespace peers {

QString Sqlite3(const QString& path, const QString& command) {
    QProcess p;
    // The command is passed as an argument, so nothing is written to standard input.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, command});
    if (!p.waitForFinished(10000)) return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

QString Sqlite3Script(const QString& path, const QString& script) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    if (!p.waitForStarted(10000)) return QStringLiteral("<sqlite3 did not start>");
    // The trailing ".quit" ends the session even when the script leaves the tool waiting for more.
    p.write(script.toUtf8() + "\n.quit\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

Sqlite3Lock::Sqlite3Lock(const QString& path) {
    process_.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    if (!process_.waitForStarted(10000)) return;
    // The answer to the query comes only once the exclusive lock is taken.
    process_.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    QByteArray said;
    platform::Stopwatch watch;
    // The loop stops when "locked" arrives, after 10 s in all, or after a second with no output;
    // in the last two cases locked_ stays false.
    while (!said.contains("locked") && watch.elapsedMs() < 10000 && process_.waitForReadyRead(1000))
        said += process_.readAllStandardOutput();
    locked_ = said.contains("locked");
}

Sqlite3Lock::~Sqlite3Lock() {
    release();
}

void Sqlite3Lock::release() {
    if (process_.state() == QProcess::NotRunning) return;
    // ROLLBACK ends the transaction without changing the file.
    process_.write("ROLLBACK;\n.quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    locked_ = false;
}

}  // namespace peers
