// Unload speed and memory: kohaul unloads one job-based CSV schedule of N records (about
// 64 bytes each) from the logger simulator over loopback TCP, with its fixed pauses
// scaled small; the same stream is also copied plainly from the same simulator into a
// file. Reported per N: the stream's size, both times (the best of three runs each, as the
// machine may be busy with other work), their ratio and kohaul's peak resident memory
// (the highest of its runs).
//
// Targets: at the largest N kohaul takes at most 3 times the plain copy; its peak memory
// stays under 150 MB and does not grow with the stream (the largest N's peak is within
// 16 MB of the smallest's).
//
//   bench_unload [records ...]      default: 100000 1000000

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr double kTimeScale = 0.01;
constexpr double kMaxRatio = 3.0;
constexpr long kMaxPeakKb = 150 * 1024;
constexpr long kMaxGrowthKb = 16 * 1024;
constexpr int kRuns = 3;

struct Figures {
    qint64 records = 0;
    qint64 bytes = 0;
    double copySeconds = 0;
    double unloadSeconds = 0;
    long peakKb = 0;
    qint64 rowsWritten = 0;
};

// logger-sim on the scenario, and the TCP port it announced.
std::optional<quint16> StartSimulator(QProcess& sim, const QString& scenario) {
    sim.start(QStringLiteral(LOGGER_SIM_PATH),
              {QStringLiteral("--scenario"), scenario, QStringLiteral("--tcp"), QStringLiteral("0")});
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 10000) {
        if (!sim.canReadLine() && !sim.waitForReadyRead(1000)) continue;
        const QByteArray line = sim.readLine().trimmed();
        if (line.startsWith("tcp-port=")) return static_cast<quint16>(line.mid(9).toUInt());
    }
    return std::nullopt;
}

// The unload stream of schedule A copied into the file as it comes, until its end record.
std::optional<double> PlainCopy(quint16 port, const QString& path, qint64* bytes) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000)) return std::nullopt;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    QElapsedTimer watch;
    watch.start();
    socket.write("U\"RUN1\"A\r\n");
    QByteArray tail;
    *bytes = 0;
    while (true) {
        if (!socket.waitForReadyRead(10000)) return std::nullopt;
        const QByteArray chunk = socket.readAll();
        out.write(chunk);
        *bytes += chunk.size();
        tail = (tail + chunk).right(256);
        const qsizetype end = tail.indexOf(",ABCDEF01;");
        if (end >= 0 && tail.indexOf("\r\n", end) >= 0) break;
    }
    out.flush();
    return watch.nsecsElapsed() / 1e9;
}

// Runs the program in the folder and waits for it: its wall time and peak resident
// memory (kB), or nullopt when it did not end normally.
std::optional<std::pair<double, long>> RunMeasured(const QString& program, const QString& folder) {
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(folder);
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    QElapsedTimer watch;
    watch.start();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        if (chdir(dir.constData()) == 0) execv(path.constData(), argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    const double seconds = watch.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::make_pair(seconds, usage.ru_maxrss);
}

qint64 CountLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    qint64 lines = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        lines += block.count('\n');
    }
    return lines;
}

std::optional<Figures> Measure(qint64 records) {
    Figures f;
    f.records = records;
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString scenario = root + QStringLiteral("/logger.scenario");
    {
        QFile file(scenario);
        if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
        file.write("model = VX422\ncurrent_job = RUN1\nreply_delay_ms = 0\ndata.RUN1.A = " +
                   QByteArray::number(records) + " from 2008-05-05 00:00:00 every 1\n");
    }
    QProcess sim;
    const auto port = StartSimulator(sim, scenario);
    if (!port) {
        std::fprintf(stderr, "logger-sim did not start\n");
        return std::nullopt;
    }

    for (int run = 0; run < kRuns; ++run) {
        const auto copy = PlainCopy(*port, root + QStringLiteral("/copy.txt"), &f.bytes);
        if (!copy) {
            std::fprintf(stderr, "the plain copy did not end\n");
            return std::nullopt;
        }
        f.copySeconds = run == 0 ? *copy : std::min(f.copySeconds, *copy);
        QFile::remove(root + QStringLiteral("/copy.txt"));
    }

    // A fresh install folder for the one logger, and the setting that names it.
    const QString install = root + QStringLiteral("/install");
    const QString start = root + QStringLiteral("/start");
    QDir().mkpath(start);
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/.config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KOHAUL_TIME_SCALE", QByteArray::number(kTimeScale));
    qputenv("KOHAUL_DIALOG_LOG", QFile::encodeName(root + QStringLiteral("/boxes.log")));
    const int configured = QProcess::execute(
        QStringLiteral(KOHAUL_CONFIG_PATH),
        {QStringLiteral("--install"), install, QStringLiteral("--register"), start,
         QStringLiteral("--option"), QStringLiteral("ShowKoHaulOnStartup=1"), QStringLiteral("--option"),
         QStringLiteral("RunKoHaulOnStartup=1"), QStringLiteral("--option"),
         QStringLiteral("ExitAfterUnload=1"), QStringLiteral("--option"), QStringLiteral("ShowMessages=0"),
         QStringLiteral("--option"), QStringLiteral("ShowDir=0"), QStringLiteral("--logger"),
         QStringLiteral("link=127.0.0.1:%1;model=VX422;description=Bench;schedules=A;csv=A;timeout=30")
             .arg(*port)});
    if (configured != 0) {
        std::fprintf(stderr, "kohaul-config failed\n");
        return std::nullopt;
    }

    const QString folder = install + QStringLiteral("/UnloadAll/Bench/");
    for (int run = 0; run < kRuns; ++run) {
        // Every run unloads the whole schedule into a folder of its own.
        QDir(install + QStringLiteral("/UnloadAll")).removeRecursively();
        const auto unload = RunMeasured(QStringLiteral(KOHAUL_PATH), start);
        if (!unload) {
            std::fprintf(stderr, "kohaul did not end normally\n");
            return std::nullopt;
        }
        f.unloadSeconds = run == 0 ? unload->first : std::min(f.unloadSeconds, unload->first);
        f.peakKb = std::max(f.peakKb, unload->second);
        qint64 rows = 0;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*A.csv")}, QDir::Files))
            rows += CountLines(folder + name) - 1;
        f.rowsWritten = run == 0 ? rows : std::min(f.rowsWritten, rows);
    }
    sim.terminate();
    sim.waitForFinished(5000);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<qint64> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(QByteArray(argv[i]).toLongLong());
    if (counts.empty()) counts = {100000, 1000000};

    std::vector<Figures> all;
    for (const qint64 n : counts) {
        const auto f = Measure(n);
        if (!f) return 1;
        all.push_back(*f);
        std::printf(
            "%8lld records  %6.1f MB  plain copy %6.2f s  kohaul %6.2f s  ratio %4.2f  peak memory %6.1f MB  "
            "CSV rows %lld\n",
            static_cast<long long>(f->records), f->bytes / 1e6, f->copySeconds, f->unloadSeconds,
            f->unloadSeconds / f->copySeconds, f->peakKb / 1024.0, static_cast<long long>(f->rowsWritten));
    }
    const Figures& largest = all.back();
    const Figures& smallest = all.front();
    const bool complete = largest.rowsWritten == largest.records && smallest.rowsWritten == smallest.records;
    const bool fast = largest.unloadSeconds <= kMaxRatio * largest.copySeconds;
    long peak = 0;
    for (const Figures& f : all)
        peak = std::max(peak, f.peakKb);
    const bool small = peak < kMaxPeakKb;
    const bool flat = largest.peakKb - smallest.peakKb < kMaxGrowthKb;
    std::printf("target: every record in the CSV file: %s\n", complete ? "met" : "MISSED");
    std::printf("target: within %.0f times the plain copy: %s\n", kMaxRatio, fast ? "met" : "MISSED");
    std::printf("target: peak memory under %ld MB: %s\n", kMaxPeakKb / 1024, small ? "met" : "MISSED");
    std::printf("target: memory flat as the stream grows (under %ld MB more): %s\n", kMaxGrowthKb / 1024,
                flat ? "met" : "MISSED");
    return complete && fast && small && flat ? 0 : 1;
}
