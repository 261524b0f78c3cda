// The whole unload at scale: kohaul unloads one job-based schedule of N records (about 64
// bytes each on the wire) from the logger simulator over loopback TCP, with its fixed
// pauses scaled to a thousandth, into each combination of outputs:
//   CSV                  the CSV file alone
//   CSV+HTML+database    with the HTML page of the last 20 rows and the logger's database
//   CSV+e-mail+FTP       with the CSV file mailed to one recipient and uploaded, both to
//                        the real test servers on loopback (a fresh pair for every run)
// Side by side in the same run: the plain copy of the same stream into a file, and plain
// deliveries of kohaul's own CSV file to the same servers (one message of the file, one
// upload of it). Reported per N and combination: the time (the best of three runs, as the
// machine may be busy with other work), its ratio to the plain copy (for e-mail and FTP:
// to the plain copy plus both plain deliveries), kohaul's peak resident memory (the
// highest of its runs) and what arrived.
//
// Targets, at the largest N: CSV within 2 times the plain copy; CSV+HTML+database within
// 5 times; CSV+e-mail+FTP within 2 times the plain copy and the plain deliveries (bounded
// by the servers). For every combination: every record arrives in every output, the peak
// memory stays under 150 MB and flat (the largest N's peak within 16 MB of the smallest's).
//
//   bench_unload [records ...]      default: 100000 1000000

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "tests/peers/FtpPeer.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/SqliteTool.h"

namespace {

// The dialogue's fixed pauses belong to the logger, not to the stream: a thousandth of them
// is left. Time-outs never go below their floor, and the logger's is set long to match.
constexpr double kTimeScale = 0.001;
constexpr long kMaxPeakKb = 150 * 1024;
constexpr long kMaxGrowthKb = 16 * 1024;
constexpr int kRuns = 3;
constexpr int kTimeoutMs = 120000;
constexpr qint64 kChunk = 1 << 20;
const QString kRecipient = QStringLiteral("bench@site.test");
const QString kSender = QStringLiteral("kohaul@site.test");

enum class Outputs { Csv, CsvHtmlDatabase, CsvEmailFtp };

struct Combination {
    Outputs outputs;
    const char* name;
    const char* logger;  // the logger's kohaul-config keys beside its link
    double maxRatio;
};

const Combination kCombinations[] = {
    {Outputs::Csv, "CSV", "csv=A", 2.0},
    {Outputs::CsvHtmlDatabase, "CSV+HTML+database", "csv=ABCDEFGHIJKX;html=A;ulast=A;htmlrows=20;mdb=1", 5.0},
    {Outputs::CsvEmailFtp, "CSV+e-mail+FTP", "csv=A;email=1;ftp=1;mailto=bench@site.test", 2.0},
};

struct Result {
    double seconds = 0;  // kohaul, the best run
    double floor = 0;    // what it is set against: the plain copy (and deliveries)
    long peakKb = 0;
    bool complete = true;  // every record in every output, in every run
    QString arrived;       // what arrived, as counted in the last run
};

struct Figures {
    qint64 records = 0;
    qint64 bytes = 0;
    double copySeconds = 0;
    double mailSeconds = 0;  // the plain message of kohaul's CSV file
    double ftpSeconds = 0;   // the plain upload of it
    std::vector<Result> results;
};

double Best(double best, double seconds, int run) {
    return run == 0 ? seconds : std::min(best, seconds);
}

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

// A server's dialogue: one command line, then its reply (the last line of a multi-line
// reply, "NNN text") checked for the code.
class Dialogue {
public:
    bool open(quint16 port) {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket_.waitForConnected(5000);
    }
    QTcpSocket& socket() { return socket_; }
    QByteArray reply() {
        while (true) {
            while (!socket_.canReadLine())
                if (!socket_.waitForReadyRead(kTimeoutMs)) return {};
            const QByteArray line = socket_.readLine();
            if (line.size() >= 4 && line[3] == ' ') return line.trimmed();
        }
    }
    bool expect(const char* code) {
        const QByteArray line = reply();
        if (line.startsWith(code)) return true;
        std::fprintf(stderr, "a server answered \"%s\" where %s was due\n", line.constData(), code);
        return false;
    }
    bool command(const QByteArray& line, const char* code) {
        socket_.write(line + "\r\n");
        return expect(code);
    }

private:
    QTcpSocket socket_;
};

// The file written to the socket as it is read, a block at a time; `transform` may change
// each block on its way.
bool SendFile(QTcpSocket& socket, const QString& path,
              const std::function<QByteArray(QByteArray)>& transform) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd()) {
        socket.write(transform(file.read(kChunk)));
        while (socket.bytesToWrite() > 4 * kChunk)
            if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
    }
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
    return true;
}

// The file as the body of one message to the server, logged in as its user: the time
// from the connection to the server's acceptance of the message.
std::optional<double> PlainMail(const peers::SmtpPeer& server, const QString& path) {
    QElapsedTimer watch;
    watch.start();
    Dialogue d;
    if (!d.open(server.port()) || !d.expect("220") || !d.command("EHLO bench", "250") ||
        !d.command("AUTH LOGIN", "334") || !d.command(server.options().user.toUtf8().toBase64(), "334") ||
        !d.command(server.options().password.toUtf8().toBase64(), "235") ||
        !d.command("MAIL FROM:<" + kSender.toUtf8() + ">", "250") ||
        !d.command("RCPT TO:<" + kRecipient.toUtf8() + ">", "250") || !d.command("DATA", "354"))
        return std::nullopt;
    d.socket().write("Subject: bench\r\n\r\n");
    // Transparency: a line that starts with "." gets another; the last block's end is kept.
    char last = '\n';
    const bool sent = SendFile(d.socket(), path, [&last](QByteArray block) {
        QByteArray out;
        out.reserve(block.size() + 64);
        for (const char c : block) {
            if (c == '.' && last == '\n') out += '.';
            out += c;
            last = c;
        }
        return out;
    });
    if (!sent || !d.command(last == '\n' ? "." : "\r\n.", "250")) return std::nullopt;
    d.command("QUIT", "221");
    return watch.nsecsElapsed() / 1e9;
}

// The file uploaded (binary, passive) into the server's login folder: the time from the
// connection to the server's confirmation of the transfer.
std::optional<double> PlainUpload(const peers::FtpPeer& server, const QString& path) {
    QElapsedTimer watch;
    watch.start();
    Dialogue d;
    if (!d.open(server.port()) || !d.expect("220") ||
        !d.command("USER " + server.options().user.toUtf8(), "331") ||
        !d.command("PASS " + server.options().password.toUtf8(), "230") || !d.command("TYPE I", "200"))
        return std::nullopt;
    d.socket().write("PASV\r\n");
    static const QRegularExpression address(
        QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
    const auto m = address.match(QString::fromLatin1(d.reply()));
    if (!m.hasMatch()) return std::nullopt;
    QTcpSocket data;
    data.connectToHost(QStringLiteral("127.0.0.1"),
                       static_cast<quint16>(m.captured(5).toInt() * 256 + m.captured(6).toInt()));
    if (!data.waitForConnected(5000) || !d.command("STOR plain.csv", "1")) return std::nullopt;
    if (!SendFile(data, path, [](QByteArray block) { return block; })) return std::nullopt;
    data.disconnectFromHost();
    if (data.state() != QAbstractSocket::UnconnectedState && !data.waitForDisconnected(kTimeoutMs))
        return std::nullopt;
    if (!d.expect("226")) return std::nullopt;
    d.command("QUIT", "221");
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
    while (!file.atEnd())
        lines += file.read(kChunk).count('\n');
    return lines;
}

// The files of a folder and below with their sizes.
std::vector<std::pair<QString, qint64>> FilesBelow(const QString& root, const QString& pattern) {
    std::vector<std::pair<QString, qint64>> files;
    QDirIterator it(root, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.emplace_back(path, QFileInfo(path).size());
    }
    return files;
}

// The rows of every table of the database file.
qint64 DatabaseRows(const QString& path) {
    if (!QFileInfo::exists(path)) return 0;
    qint64 rows = 0;
    const QString tables =
        peers::Sqlite3(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table';"));
    for (const QString& table : tables.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString quoted = table.trimmed();
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        rows += peers::Sqlite3(path, QStringLiteral("SELECT count(*) FROM \"%1\";").arg(quoted)).toLongLong();
    }
    return rows;
}

// The benchmark's folder for one N: the simulator, the plain copy and kohaul's runs.
class Bench {
public:
    explicit Bench(qint64 records) { f_.records = records; }
    ~Bench() {
        if (sim_.state() == QProcess::NotRunning) return;
        sim_.terminate();
        sim_.waitForFinished(5000);
    }

    bool measure() {
        const QString scenario = root() + QStringLiteral("/logger.scenario");
        {
            QFile file(scenario);
            if (!file.open(QIODevice::WriteOnly)) return false;
            file.write("model = VX422\ncurrent_job = RUN1\nreply_delay_ms = 0\ndata.RUN1.A = " +
                       QByteArray::number(f_.records) + " from 2008-05-05 00:00:00 every 1\n");
        }
        const auto port = StartSimulator(sim_, scenario);
        if (!port) return Fail("logger-sim did not start");
        port_ = *port;
        for (int run = 0; run < kRuns; ++run) {
            const auto copy = PlainCopy(port_, root() + QStringLiteral("/copy.txt"), &f_.bytes);
            if (!copy) return Fail("the plain copy did not end");
            f_.copySeconds = Best(f_.copySeconds, *copy, run);
            QFile::remove(root() + QStringLiteral("/copy.txt"));
        }
        for (const Combination& c : kCombinations) {
            if (!measure(c)) return false;
            if (c.outputs == Outputs::Csv && !plainDeliveries()) return false;
        }
        return true;
    }
    const Figures& figures() const { return f_; }

private:
    static bool Fail(const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return false;
    }
    QString root() const { return dir_.path(); }
    QString install() const { return root() + QStringLiteral("/install"); }
    QString folder() const { return install() + QStringLiteral("/UnloadAll/Bench/"); }
    QString keptCsv() const { return root() + QStringLiteral("/kohaul.csv"); }

    // A fresh install folder for the one logger, and the settings that name it.
    bool configure(const Combination& c, const peers::SmtpPeer* smtp, const peers::FtpPeer* ftp) {
        QDir(install()).removeRecursively();
        const QString start = root() + QStringLiteral("/start");
        QDir().mkpath(start);
        qputenv("HOME", QFile::encodeName(root() + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root() + QStringLiteral("/home/.config")));
        const QString runtime = root() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("KOHAUL_TIME_SCALE", QByteArray::number(kTimeScale));
        qputenv("KOHAUL_DIALOG_LOG", QFile::encodeName(root() + QStringLiteral("/boxes.log")));
        QStringList options{QStringLiteral("ShowKoHaulOnStartup=1"),
                            QStringLiteral("RunKoHaulOnStartup=1"),
                            QStringLiteral("ExitAfterUnload=1"),
                            QStringLiteral("ShowMessages=0"),
                            QStringLiteral("ShowDir=0"),
                            QStringLiteral("SiteID=Bench Site")};
        // The servers' time-outs in seconds, a minute once scaled. The passwords go by the
        // standard input, the only way the tool takes them.
        QByteArray passwords;
        if (smtp)
            options << QStringLiteral("SMTPServerName=") + smtp->host()
                    << QStringLiteral("SMTPPort=") + QString::number(smtp->port())
                    << QStringLiteral("SMTPServerRequiresAuthentication=True")
                    << QStringLiteral("SMTPAuthenticationType=LOGIN")
                    << QStringLiteral("SMTPSender=") + kSender
                    << QStringLiteral("SMTPUserName=") + smtp->options().user
                    << QStringLiteral("SMTPTimeout=60000");
        if (ftp)
            options << QStringLiteral("FTPServername=") + ftp->address()
                    << QStringLiteral("FTPUserName=") + ftp->options().user
                    << QStringLiteral("FTPTimeout=60000");
        QStringList args{QStringLiteral("--install"), install(), QStringLiteral("--register"), start};
        for (const QString& option : options)
            args << QStringLiteral("--option") << option;
        if (smtp) {
            args << QStringLiteral("--option-stdin") << QStringLiteral("SMTPPassword");
            passwords += smtp->options().password.toUtf8() + '\n';
        }
        if (ftp) {
            args << QStringLiteral("--option-stdin") << QStringLiteral("FTPPassword");
            passwords += ftp->options().password.toUtf8() + '\n';
        }
        args << QStringLiteral("--logger")
             << QStringLiteral("link=127.0.0.1:%1;model=VX422;description=Bench;schedules=A;timeout=300;")
                        .arg(port_) +
                    QString::fromLatin1(c.logger);
        QProcess config;
        config.setProcessChannelMode(QProcess::ForwardedChannels);
        config.start(QStringLiteral(KOHAUL_CONFIG_PATH), args);
        if (!config.waitForStarted(kTimeoutMs)) return false;
        config.write(passwords);
        config.closeWriteChannel();
        return config.waitForFinished(kTimeoutMs) && config.exitStatus() == QProcess::NormalExit &&
               config.exitCode() == 0;
    }

    bool measure(const Combination& c) {
        Result r;
        r.floor = f_.copySeconds;
        if (c.outputs == Outputs::CsvEmailFtp) r.floor += f_.mailSeconds + f_.ftpSeconds;
        for (int run = 0; run < kRuns; ++run) {
            // Fresh servers for every run: each holds what this run delivered.
            std::optional<peers::SmtpPeer> smtp;
            std::optional<peers::FtpPeer> ftp;
            if (c.outputs == Outputs::CsvEmailFtp) {
                peers::SmtpPeerOptions mail;
                mail.anySize = true;
                smtp.emplace(mail);
                ftp.emplace();
                if (!smtp->started() || !ftp->started()) return Fail("the test servers did not start");
            }
            if (!configure(c, smtp ? &*smtp : nullptr, ftp ? &*ftp : nullptr))
                return Fail("kohaul-config failed");
            const auto unload = RunMeasured(QStringLiteral(KOHAUL_PATH), root() + QStringLiteral("/start"));
            if (!unload) return Fail("kohaul did not end normally");
            r.seconds = Best(r.seconds, unload->first, run);
            r.peakKb = std::max(r.peakKb, unload->second);

            const auto csv = FilesBelow(folder(), QStringLiteral("*A.csv"));
            qint64 rows = 0;
            for (const auto& [path, size] : csv)
                rows += CountLines(path) - 1;
            r.complete = r.complete && csv.size() == 1 && rows == f_.records;
            r.arrived = QStringLiteral("CSV rows %1").arg(rows);
            if (c.outputs == Outputs::Csv && csv.size() == 1) {
                QFile::remove(keptCsv());
                QFile::copy(csv.front().first, keptCsv());
            }
            if (c.outputs == Outputs::CsvHtmlDatabase) {
                const qint64 stored = DatabaseRows(folder() + QStringLiteral("Bench.mdb"));
                const bool page = !FilesBelow(folder(), QStringLiteral("*.htm*")).empty();
                r.complete = r.complete && stored == f_.records && page;
                r.arrived +=
                    QStringLiteral(", database rows %1, HTML page %2").arg(stored).arg(page ? "yes" : "no");
            }
            if (c.outputs == Outputs::CsvEmailFtp) {
                smtp->stop();
                const qint64 csvSize = csv.empty() ? -1 : csv.front().second;
                const auto mails = smtp->messages();
                const bool mailed = mails.size() == 1 && mails.front().content.size() >= csvSize;
                bool uploaded = false;
                for (const auto& [path, size] : FilesBelow(ftp->root(), QStringLiteral("*A.csv")))
                    uploaded = uploaded || size == csvSize;
                r.complete = r.complete && mailed && uploaded;
                r.arrived += QStringLiteral(", messages %1 (%2 MB), whole upload %3")
                                 .arg(mails.size())
                                 .arg(mails.empty() ? 0.0 : mails.front().content.size() / 1e6, 0, 'f', 1)
                                 .arg(uploaded ? "yes" : "no");
            }
        }
        f_.results.push_back(r);
        return true;
    }

    // kohaul's CSV file of the first combination, mailed and uploaded plainly.
    bool plainDeliveries() {
        for (int run = 0; run < kRuns; ++run) {
            peers::SmtpPeerOptions options;
            options.anySize = true;
            peers::SmtpPeer smtp(options);
            peers::FtpPeer ftp;
            if (!smtp.started() || !ftp.started()) return Fail("the test servers did not start");
            const auto mail = PlainMail(smtp, keptCsv());
            const auto upload = PlainUpload(ftp, keptCsv());
            if (!mail || !upload) return Fail("a plain delivery to the test servers failed");
            f_.mailSeconds = Best(f_.mailSeconds, *mail, run);
            f_.ftpSeconds = Best(f_.ftpSeconds, *upload, run);
        }
        return true;
    }

    QTemporaryDir dir_;
    QProcess sim_;
    quint16 port_ = 0;
    Figures f_;
};

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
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
        Bench bench(n);
        if (!bench.measure()) return 1;
        const Figures& f = bench.figures();
        all.push_back(f);
        std::printf(
            "%lld records, %.1f MB on the wire: plain copy %.2f s; plain deliveries of the CSV file: "
            "e-mail %.2f s, FTP %.2f s\n",
            static_cast<long long>(f.records), f.bytes / 1e6, f.copySeconds, f.mailSeconds, f.ftpSeconds);
        for (size_t i = 0; i < f.results.size(); ++i) {
            const Result& r = f.results[i];
            std::printf("  %-18s kohaul %7.2f s  ratio %5.2f  peak memory %6.1f MB  %s\n",
                        kCombinations[i].name, r.seconds, r.seconds / r.floor, r.peakKb / 1024.0,
                        qPrintable(r.arrived));
        }
    }

    bool allMet = true;
    const auto target = [&allMet](bool met, const QString& text) {
        allMet = allMet && met;
        std::printf("target: %s: %s\n", qPrintable(text), Verdict(met));
    };
    const Figures& largest = all.back();
    const Figures& smallest = all.front();
    for (size_t i = 0; i < std::size(kCombinations); ++i) {
        const Combination& c = kCombinations[i];
        const QString name = QString::fromLatin1(c.name);
        bool complete = true;
        long peak = 0;
        for (const Figures& f : all) {
            complete = complete && f.results[i].complete;
            peak = std::max(peak, f.results[i].peakKb);
        }
        const Result& big = largest.results[i];
        target(complete, name + QStringLiteral(": every record in every output"));
        target(big.seconds <= c.maxRatio * big.floor,
               name + QStringLiteral(": within %1 times the plain copy%2")
                          .arg(c.maxRatio)
                          .arg(c.outputs == Outputs::CsvEmailFtp ? QStringLiteral(" and plain deliveries")
                                                                 : QString()));
        target(peak < kMaxPeakKb, name + QStringLiteral(": peak memory under %1 MB").arg(kMaxPeakKb / 1024));
        target(big.peakKb - smallest.results[i].peakKb < kMaxGrowthKb,
               name + QStringLiteral(": memory flat as the stream grows (under %1 MB more)")
                          .arg(kMaxGrowthKb / 1024));
    }
    return allMet ? 0 : 1;
}
