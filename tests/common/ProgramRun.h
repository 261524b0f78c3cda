#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <thread>
#include <vector>

#include "tests/common/TestEnv.h"

namespace testenv {

// A program of the build (kohaul, kohaulop, imgbuild, srecalign): the one folder the
// build puts them in, where each finds the others.
QString ProgramPath(const QString& name);

// A wrapper (ProgramRun::setWrapper) that holds the program's address space to a size no
// sound run comes near, so that a program that would take a huge file into memory fails
// there instead of taking the machine's. None in a build whose sanitizer reserves address
// space of its own.
QStringList AddressSpaceLimit();

// How a scheduled program's standard streams are left.
enum class Streams {
    InputClosed,  // standard input closed, standard output joined to standard error
    AllClosed,    // all three closed: nothing it prints is seen
    ErrorToGone,  // standard input closed, standard output and error a pipe whose reader has gone
};
// A wrapper (ProgramRun::setWrapper) that runs the program as a scheduler (cron, a systemd
// timer) starts it: in an environment of HOME and PATH alone (with the test's time scale and
// the sanitizers' options), so with no display, platform, runtime folder or dialog log, and
// with its standard input closed and its standard output joined to its standard error. The
// variables given ("NAME=value") are added.
QStringList AsScheduled(const TempHome& home, const QStringList& variables = {},
                        Streams streams = Streams::InputClosed);
// An X display (":4000") that no X server of this machine serves.
QString UnservedDisplay();

// A server on a Unix socket of its own, for as long as it lives: it answers each connection
// with the reply and closes it, or, held, takes it and never answers. An address that starts
// with a NUL byte is in the abstract namespace.
class UnixSocketServer {
public:
    UnixSocketServer(const QByteArray& address, const QByteArray& reply, bool hold);
    ~UnixSocketServer();
    UnixSocketServer(const UnixSocketServer&) = delete;
    UnixSocketServer& operator=(const UnixSocketServer&) = delete;
    bool listening() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    QByteArray reply_;
    bool hold_;
    std::thread thread_;
    std::vector<int> held_;
};

// An X display of its own (":N", served on its abstract socket as no real server serves it)
// whose server refuses every connection with a reason, as one that asks an authority the
// user lacks, or takes it and never answers, as one that hangs.
class FakeXDisplay {
public:
    enum Kind { Refusing, Silent };
    explicit FakeXDisplay(Kind kind);
    QString name() const { return name_; }  // "" when none could be served

private:
    QString name_;
    std::unique_ptr<UnixSocketServer> server_;
};

// One of the programs run as its executable, to its end, from a folder, in the test's
// home and configuration folders: every box goes to a dialog log and every program it
// would start to a launch log instead.
class ProgramRun {
public:
    ProgramRun(const QString& executable, const TempHome& home);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Runs the program with the arguments (each one argv element) in the folder, pumping
    // events meanwhile so that loggers of this process answer it. False when it did not
    // end by itself in time.
    bool run(const QStringList& arguments, const QString& folder, double timeoutMs = 60000);
    // The same in two halves, for a test that acts on the program while it runs: start()
    // returns once it runs, finish() waits for its end as run() does.
    bool start(const QStringList& arguments, const QString& folder);
    bool finish(double timeoutMs = 60000);
    qint64 processId() const { return process_.processId(); }
    // Started and not yet seen to end (the end is seen while events are pumped).
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // The program's own time scale (KOHAUL_TIME_SCALE); the test's by default. A program
    // whose replies must come within a scaled wait over a busy machine gets a larger one.
    void setTimeScale(double scale) { timeScale_ = scale; }
    double timeScale() const { return timeScale_; }
    // Runs the program through a command that takes the program and its arguments last
    // (a mount namespace with faulty folders, say); empty: the program itself.
    void setWrapper(const QStringList& command) { wrapper_ = command; }
    // A variable of the program's environment for the runs that follow (a locale, say).
    void setVariable(const QString& name, const QString& value) { variables_.insert(name, value); }
    int exitCode() const { return process_.exitCode(); }
    QString errors() const { return errors_; }

    QStringList boxes() const;  // "title|text|buttons|icon" per box
    QList<QJsonObject> launches() const;

private:
    QString dialogLog_;
    QString launchLog_;
    QString runtimeFolder_;
    QProcess process_;
    QString executable_;
    QStringList wrapper_;
    QProcessEnvironment variables_;
    QString errors_;
    double timeScale_;
};

}  // namespace testenv
