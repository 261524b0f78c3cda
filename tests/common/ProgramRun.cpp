#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include "platform/Clock.h"

namespace testenv {

namespace {

QStringList Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

QString ProgramPath(const QString& name) {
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
    return {};
#else
    return {QStringLiteral("prlimit"), QStringLiteral("--as=2147483648"), QStringLiteral("--")};
#endif
}

QStringList AsScheduled(const TempHome& home, const QStringList& variables) {
    QStringList command{QStringLiteral("env"), QStringLiteral("-i"), QStringLiteral("HOME=") + home.home(),
                        QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
                        QStringLiteral("KOHAUL_TIME_SCALE=") + QString::number(platform::TimeScale())};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            command << QLatin1String(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    return command + variables +
           QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$@\" <&- 1>&2"),
                       QStringLiteral("sh")};
}

QString UnservedDisplay() {
    for (int n = 4000;; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
}

ProgramRun::ProgramRun(const QString& executable, const TempHome& home)
    : dialogLog_(home.root() + QStringLiteral("/dialogs.log")),
      launchLog_(home.root() + QStringLiteral("/launches.log")),
      runtimeFolder_(home.root() + QStringLiteral("/runtime")),
      executable_(executable),
      timeScale_(platform::TimeScale()) {
    QDir().mkpath(runtimeFolder_);
    QFile::setPermissions(runtimeFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramRun::~ProgramRun() {
    if (process_.state() == QProcess::NotRunning) return;
    const qint64 pid = process_.processId();
    process_.kill();
    process_.waitForFinished(5000);
    // A killed program cannot close its port: its lock goes with it.
    RemoveSerialLocksOf(pid);
}

bool ProgramRun::run(const QStringList& arguments, const QString& folder, double timeoutMs) {
    return start(arguments, folder) && finish(timeoutMs);
}

bool ProgramRun::start(const QStringList& arguments, const QString& folder) {
    QFile::remove(dialogLog_);
    QFile::remove(launchLog_);
    // HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR are the test's own already.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOHAUL_TIME_SCALE"), QString::number(timeScale_));
    env.insert(QStringLiteral("KOHAUL_DIALOG_LOG"), dialogLog_);
    env.insert(QStringLiteral("KOHAUL_LAUNCH_LOG"), launchLog_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder_);
    env.insert(variables_);
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder);
    if (wrapper_.isEmpty()) {
        process_.setProgram(executable_);
        process_.setArguments(arguments);
    } else {
        process_.setProgram(wrapper_.constFirst());
        process_.setArguments(wrapper_.mid(1) + QStringList{executable_} + arguments);
    }
    process_.start();
    return process_.waitForStarted(10000);
}

bool ProgramRun::finish(double timeoutMs) {
    const qint64 pid = process_.processId();
    // Events keep flowing while it runs, so loggers in this process can answer it.
    const bool ended = PumpUntil([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    errors_ = QString::fromLocal8Bit(process_.readAllStandardError());
    if (!ended) return false;
    // A program that ends closes its ports; one that was killed leaves their locks, which
    // go with it.
    const QStringList left = RemoveSerialLocksOf(pid);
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
