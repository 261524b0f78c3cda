#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A test server run as a child process: started with /usr/bin/python3 and one of the
// scripts beside this file, its port read from the "PORT <n>" line it prints once it
// listens, stopped (standard input closed, then terminated) when the object goes.
namespace peers {

// Every peer listens here and nowhere else.
inline constexpr char kLoopbackHost[] = "127.0.0.1";

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the script and waits (at most timeoutMs) for its port. False with error()
    // set when it did not come up; the process is then already gone.
    bool start(const QString& script, const QStringList& arguments, const QProcessEnvironment& environment,
               int timeoutMs = 15000);
    void stop();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    quint16 port() const { return port_; }
    QString error() const { return error_; }

private:
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

// The environment a peer gets: the test's own plus the one user and password it accepts.
QProcessEnvironment PeerEnvironment(const QString& user, const QString& password);

// The full path of a script of this folder.
QString ScriptPath(const QString& name);

}  // namespace peers
