// logger-sim: one simulated logger on loopback TCP and/or a pseudo-terminal.
//
//   logger-sim --scenario FILE [--tcp PORT] [--pty [LINKPATH]] [--log FILE]
//              [--modem LINES [--modem-log FILE]]
//
// Once listening it prints "tcp-port=N" and/or "pty=/dev/pts/N" on stdout, one line
// each, and runs until SIGTERM or SIGINT. With both, the logger answers on the line the
// program last wrote to. The scenario file's keys: Scenario.h and ScheduleData.h.
//
// With --modem the pseudo-terminal is a Hayes modem (ModemStage) that calls the logger.
// Its modem lines are kept in the file LINES (see ModemLines.cpp: a program run with
// LD_PRELOAD of libsim_modem_lines.so and KOHAUL_SIM_MODEM_LINES=LINES,
// KOHAUL_SIM_MODEM_DEVICE=<the pty> reads the carrier and drops DTR through it);
// --modem-log appends each thing the modem hears and does, one line each.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/PtyTransport.h"
#include "tests/sim/Scenario.h"
#include "tests/sim/TcpTransport.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

struct Options {
    QString scenario;
    std::optional<quint16> tcpPort;
    bool pty = false;
    QString ptyLink;
    QString log;
    QString modemLines;
    QString modemLog;
};

std::optional<Options> ParseArguments(const QStringList& args, QString* error) {
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"));
        if (a == QLatin1String("--scenario") && hasValue) {
            o.scenario = args[++i];
        } else if (a == QLatin1String("--log") && hasValue) {
            o.log = args[++i];
        } else if (a == QLatin1String("--modem") && hasValue) {
            o.modemLines = args[++i];
        } else if (a == QLatin1String("--modem-log") && hasValue) {
            o.modemLog = args[++i];
        } else if (a == QLatin1String("--tcp") && hasValue) {
            bool ok = false;
            const uint port = args[++i].toUInt(&ok);
            if (!ok || port > 65535) {
                *error = QStringLiteral("--tcp wants a port number");
                return std::nullopt;
            }
            o.tcpPort = static_cast<quint16>(port);
        } else if (a == QLatin1String("--pty")) {
            o.pty = true;
            if (hasValue) o.ptyLink = args[++i];
        } else {
            *error = QStringLiteral("unexpected argument %1").arg(a);
            return std::nullopt;
        }
    }
    if (o.scenario.isEmpty())
        *error = QStringLiteral("--scenario FILE is required");
    else if (!o.tcpPort && !o.pty)
        *error = QStringLiteral("give --tcp PORT, --pty [LINKPATH] or both");
    else if (!o.modemLines.isEmpty() && (o.tcpPort || !o.pty))
        *error = QStringLiteral("--modem takes --pty alone");
    if (!error->isEmpty()) return std::nullopt;
    return o;
}

int Fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "logger-sim: %s\n", qPrintable(message));
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = ParseArguments(QCoreApplication::arguments(), &error);
    if (!options) {
        return Fail(QStringLiteral("usage: logger-sim --scenario FILE [--tcp PORT] [--pty [LINKPATH]] "
                                   "[--log FILE] [--modem LINES [--modem-log FILE]]\n%1")
                        .arg(error),
                    2);
    }
    auto scenario = sim::Scenario::load(options->scenario, &error);
    if (!scenario) return Fail(error);
    // --log wins over the scenario's log; a log that cannot be written is an error here.
    const QString logPath = options->log.isEmpty() ? scenario->logPath : options->log;
    scenario->logPath.clear();
    sim::LoggerSim logger(*scenario);
    if (!logPath.isEmpty() && !logger.setLogFile(logPath))
        return Fail(QStringLiteral("cannot write the log %1").arg(logPath));

    // SIGTERM and SIGINT end the event loop through a pipe, so the transports are
    // torn down normally (the pty link removed, the log flushed).
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(QStringLiteral("pipe"));
    QSocketNotifier stopNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    // The modem in front of the logger, its lines in their file.
    std::optional<sim::ModemStage> modem;
    QFile lines(options->modemLines);
    QFile modemLog(options->modemLog);
    QTimer dtrWatch;
    if (!options->modemLines.isEmpty()) {
        modem.emplace(&logger);
        if (scenario->modemGuardMs > 0) modem->settings().guardMs = scenario->modemGuardMs;
        if (!scenario->modemDialResult.isEmpty()) {
            modem->settings().answers = false;
            modem->settings().failResult = scenario->modemDialResult.toLatin1();
        }
        if (!lines.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered) ||
            lines.write("01") != 2)
            return Fail(QStringLiteral("cannot write the modem lines %1").arg(options->modemLines));
        QObject::connect(&*modem, &sim::SimStage::carrierChanged, &lines, [&lines](bool up) {
            lines.seek(0);
            lines.write(up ? "1" : "0");
        });
        // The program dropped DTR: the modem hangs up, and DTR is up again for the next open.
        dtrWatch.callOnTimeout([&] {
            lines.seek(1);
            if (lines.read(1) != "0") return;
            lines.seek(1);
            lines.write("1");
            modem->hostClosed();
        });
        dtrWatch.start(5);
        if (!options->modemLog.isEmpty()) {
            if (!modemLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                return Fail(QStringLiteral("cannot write the modem log %1").arg(options->modemLog));
            QObject::connect(&*modem, &sim::ModemStage::noted, &modemLog,
                             [&modemLog](qint64 ms, const QString& what) {
                                 modemLog.write(QByteArray::number(ms) + ' ' + what.toLatin1() + '\n');
                             });
        }
    }
    sim::SimStage& far = modem ? static_cast<sim::SimStage&>(*modem) : logger;

    std::optional<sim::TcpTransport> tcp;
    std::optional<sim::PtyTransport> pty;
    if (options->tcpPort) {
        tcp.emplace(&logger);
        if (!tcp->listen(*options->tcpPort)) return Fail(QStringLiteral("tcp: %1").arg(tcp->errorString()));
        std::printf("tcp-port=%u\n", static_cast<unsigned>(tcp->port()));
    }
    if (options->pty) {
        pty.emplace(&far);
        if (!pty->open(options->ptyLink)) return Fail(QStringLiteral("pty: %1").arg(pty->errorString()));
        std::printf("pty=%s\n", qPrintable(pty->slavePath()));
    }
    std::fflush(stdout);
    return app.exec();
}
