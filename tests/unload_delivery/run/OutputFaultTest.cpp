// Faults on the output side of an unload, with the kohaul executable run to its end
// against a simulated logger and the real servers: a mail server that breaks the
// connection after DATA, an FTP server that refuses or stalls an upload, folders and
// files that cannot be written, a disk that fills up. Each time the user gets a clear
// message, the run ends within its time-outs, every record already received stays, and
// the next run fetches exactly what is missing.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/peers/FtpPeer.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/SqliteTool.h"
#include "tests/sim/ScheduleStore.h"
#include "tests/unload_data/DataTestSupport.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using datatest::CsvRows;
using datatest::FilesIn;
using unloadtest::TcpLogger;

QString At(const TcpLogger& logger) {
    return QStringLiteral("127.0.0.1:") + logger.port();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The loggers: schedule A logged every `step` seconds from `start`, `grow` more records
// after each complete unload.
struct Series {
    QString model;
    QString job;  // the running job of a job-based logger; empty for the older series
    QDateTime start;
    int step = 0;
};
const Series kJobBased{QStringLiteral("VX422"), QStringLiteral("RIVER"),
                       QDateTime(QDate(2026, 1, 5), QTime(0, 0)), 60};
const Series kOlder{QStringLiteral("VX722"), QString(), QDateTime(QDate(2026, 1, 4), QTime(0, 0)), 300};

sim::Scenario ScenarioOf(const Series& series, int records, int grow) {
    const QString from = series.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString text = series.job.isEmpty() ? QStringLiteral(
                                                    "model = %1\n"
                                                    "ident = :526,5\n"
                                                    "channels.A = Temp:degC, Humidity:%RH\n"
                                                    "data.A = %2 from %3 every %4 grow %5\n")
                                                    .arg(series.model)
                                                    .arg(records)
                                                    .arg(from)
                                                    .arg(series.step)
                                                    .arg(grow)
                                              : QStringLiteral(
                                                    "model = %1\n"
                                                    "serial = 004711\n"
                                                    "jobs = %6\n"
                                                    "current_job = %6\n"
                                                    "channels.A = Temp:degC, Flow:l/s\n"
                                                    "data.%6.A = %2 from %3 every %4 grow %5\n")
                                                    .arg(series.model)
                                                    .arg(records)
                                                    .arg(from)
                                                    .arg(series.step)
                                                    .arg(grow)
                                                    .arg(series.job);
    QString error;
    const auto scenario = sim::Scenario::parse(text, &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(sim::Scenario());
}

// The records of schedule A the logger has handed out when its last unload was complete:
// those logged before that unload's growth.
qint64 RecordsUnloaded(TcpLogger& logger, const Series& series) {
    const sim::ScheduleRecords* records = logger.logger.schedules().find(series.job, 'A');
    return records ? records->size() - records->growBy : -1;
}

// The time of a CSV record: its date ("yyyy/MM/dd" on the job-based series, "dd/MM/yyyy"
// on the older one) and time; invalid for any other line.
QDateTime RecordTime(const QString& line) {
    const QString stamp = line.section(QLatin1Char(','), 0, 1);
    for (const char* format : {"yyyy/MM/dd,HH:mm:ss", "dd/MM/yyyy,HH:mm:ss"}) {
        const QDateTime time = QDateTime::fromString(stamp, QLatin1String(format));
        if (time.isValid()) return time;
    }
    return {};
}

// Record lines of a schedule logged every `step` seconds from `start`: each a whole record,
// each record of the logger at most once, and together the records from the logger's first
// on without a gap. Returns how many there are.
qsizetype ExpectEachRecordOnce(const QStringList& rows, const QDateTime& start, int step) {
    QList<QDateTime> times;
    for (const QString& row : rows) {
        const QDateTime time = RecordTime(row);
        EXPECT_TRUE(time.isValid() && row.count(QLatin1Char(',')) >= 3)
            << "not a whole record: " << row.toStdString();
        if (time.isValid()) times << time;
    }
    std::sort(times.begin(), times.end());
    for (qsizetype k = 0; k < times.size(); ++k) {
        const QDateTime expected = start.addSecs(k * step);
        if (times[k] != expected) {
            ADD_FAILURE() << "record " << k << " is from " << times[k].toString().toStdString() << ", not "
                          << expected.toString().toStdString() << " (a gap or a record twice)";
            break;
        }
    }
    return times.size();
}

// The same for the record lines of the data files of schedule A in the folder.
qsizetype ExpectEachRecordOnce(const QString& folder, const Series& series) {
    return ExpectEachRecordOnce(CsvRows(folder, QStringLiteral("*A.csv")), series.start, series.step);
}

// The lines of a data file's bytes.
QStringList LinesOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Lines of the log that begin with the text.
qsizetype CountStarting(const QStringList& lines, const QString& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&text](const QString& l) { return l.startsWith(text); });
}

// The install folder and the kohaul executable of one test, and the settings it writes.
// Pauses run at a tenth of their length: long enough for a loopback connection to come
// up inside the mail dialogue's fixed pause.
class OutputFault : public ::testing::Test {
protected:
    OutputFault() : scale_(0.1) {}

    void Settings(const QList<Record>& records, const QStringList& options) {
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(BaseOptions() +
                                  QStringList{QStringLiteral("RunKoHaulOnStartup=True"),
                                              QStringLiteral("ExitAfterUnload=True")} +
                                  options));
        home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
    }
    // The logger with schedule A as CSV, only new data at each unload, an after-unload
    // command, and the outputs the test asks for.
    Record LoggerRecord(const TcpLogger& logger, const Series& series) const {
        QList<int> a(12, 0);
        a[0] = 1;
        return TcpRecord(At(logger), series.model, QStringLiteral("North Tank"))
            .row(20, a)
            .row(32, a)
            .set(76, QStringLiteral("::7"))
            .set(78, QStringLiteral("LOGOFF"));
    }
    // The mail and FTP servers of the options.
    static QStringList ServerOptions(const peers::SmtpPeer& smtp, const peers::FtpPeer& ftp) {
        return {QStringLiteral("SiteID=North Site"), QStringLiteral("SMTPServerName=") + smtp.host(),
                QStringLiteral("SMTPPort=") + QString::number(smtp.port()),
                QStringLiteral("SMTPServerRequiresAuthentication=True"),
                QStringLiteral("SMTPAuthenticationType=LOGIN"), QStringLiteral("SMTPSender=kohaul@site.test"),
                QStringLiteral("SMTPUserName=") + smtp.options().user,
                QStringLiteral("SMTPPassword=") + smtp.options().password, QStringLiteral("SMTPTimeout=20"),
                QStringLiteral("FTPServername=") + ftp.address(),
                QStringLiteral("FTPUserName=") + ftp.options().user,
                QStringLiteral("FTPPassword=") + ftp.options().password,
                // Real seconds: a stalled transfer is given up after two.
                QStringLiteral("FTPTimeout=2")};
    }
    void WriteEmailList(const QString& model, const QStringList& items) {
        QProcess writer;
        writer.start(QStringLiteral(EMAILLIST_WRITER_PATH),
                     QStringList{home.appPath(), QStringLiteral("::7"), model} + items);
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    QStringList MountNamespace() const { return datatest::MountNamespace(home.root()); }
    // Runs kohaul with the faults in place; false when it did not end in time.
    bool RunWithFaults(const QStringList& mountNamespace, const QStringList& faults) {
        kohaul.setWrapper(mountNamespace +
                          QStringList{QStringLiteral("bash"), QStringLiteral(FAULTY_DISK_SCRIPT)} + faults +
                          QStringList{QStringLiteral("--")});
        const bool ended = kohaul.run({}, 120000);
        kohaul.setWrapper({});
        return ended;
    }
    QStringList Messages() const { return LogMessages(home); }
    QString Log() const { return Messages().join(QLatin1Char('\n')); }
    QString Boxes() const { return kohaul.boxes().join(QLatin1Char('\n')); }
    QStringList CriticalBoxes() const { return kohaul.boxes().filter(QStringLiteral("|critical")); }

    QString base() const { return home.file(QStringLiteral("UnloadAll")); }
    QString folder() const { return base() + QStringLiteral("/North Tank/"); }

    unloadtest::TimeScaleScope scale_;
    testenv::TempHome home;
    Kohaul kohaul{home};
};

// ---- Servers that break off: the failure is reported once, the rest of the delivery
// goes on, and the next run with sound servers delivers its own new records.

struct ServerCase {
    const char* name;
    peers::SmtpPeerOptions smtp;
    peers::FtpPeerOptions ftp;
    int records;          // in the logger at the first unload
    const char* failure;  // the start of the one critical message
    int mailsDelivered;   // of the two addresses
    bool ftpDelivered;
};

void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerFault : public OutputFault, public ::testing::WithParamInterface<ServerCase> {
protected:
    void UseServers(const peers::SmtpPeer& smtp, const peers::FtpPeer& ftp, const TcpLogger& logger) {
        Settings({LoggerRecord(logger, kJobBased).set(69, QStringLiteral("1")).set(70, QStringLiteral("1"))},
                 ServerOptions(smtp, ftp));
    }
    QString served() const { return QStringLiteral("/NorthSite/North Tank/"); }
};

TEST_P(ServerFault, IsReportedAndTheNextRunDeliversItsNewRecords) {
    const ServerCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteEmailList(
        kJobBased.model, {QStringLiteral("A0=first@site.test"), QStringLiteral("A0=second@site.test")}));
    TcpLogger logger(ScenarioOf(kJobBased, c.records, 10));
    QString firstFile;
    {
        peers::SmtpPeer smtp(c.smtp);
        peers::FtpPeer ftp(c.ftp);
        ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
        ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
        UseServers(smtp, ftp, logger);

        // Well past every time-out of the run, well short of the transfer library's own
        // minute for a reply that never comes.
        ASSERT_TRUE(kohaul.run({}, 40000)) << "no hang; " << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 4) << "the unload itself is complete, its delivery not";
        const QStringList log = Messages();
        EXPECT_EQ(CountStarting(log, QLatin1String(c.failure)), 1) << Log().toStdString();
        const QStringList critical = CriticalBoxes();
        ASSERT_EQ(critical.size(), 1) << Boxes().toStdString();
        EXPECT_TRUE(critical[0].contains(QStringLiteral("|") + QLatin1String(c.failure)))
            << critical[0].toStdString();
        EXPECT_EQ(log.value(log.size() - 1),
                  QStringLiteral("Unload completed : not all of the Data was Delivered"));

        // The records stay, every one; the logger was let go as usual.
        const QStringList files = FilesIn(folder(), QStringLiteral("*A.csv"));
        ASSERT_EQ(files.size(), 1);
        firstFile = files[0];
        EXPECT_EQ(ExpectEachRecordOnce(folder(), kJobBased), c.records);
        EXPECT_EQ(logger.logger.commandsReceived().last(), QByteArray("LOGOFF"));
        const QByteArray data = ReadAll(folder() + firstFile);

        // What reached the recipients is whole: the data file, byte for byte.
        const auto mails = smtp.messages();
        EXPECT_EQ(static_cast<int>(mails.size()), c.mailsDelivered);
        for (const auto& mail : mails)
            EXPECT_EQ(mail.attachments()[firstFile], data)
                << mail.rcptTos.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Email Sent")), c.mailsDelivered);
        if (c.smtp.dropDataAfter >= 0) {
            // The connection broke where the case says, in the first message.
            EXPECT_TRUE(
                smtp.events().contains(QStringLiteral("dropped DATA after %1").arg(c.smtp.dropDataAfter)))
                << smtp.events().join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(mails.size(), 1u);
            EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("second@site.test")});
        }

        const QByteArray uploaded = ReadAll(ftp.root() + served() + firstFile);
        EXPECT_EQ(log.contains(QStringLiteral("Data Sent to FTP Server")), c.ftpDelivered);
        if (c.ftpDelivered) {
            EXPECT_EQ(uploaded, data);
        }
        // The server that stopped reading mid-transfer has part of the file.
        if (c.ftp.stallStorAfter > 0) {
            EXPECT_LT(uploaded.size(), data.size());
        }
    }

    // The next run, the servers sound again: the logger's new records, once, delivered.
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    peers::SmtpPeer smtp;
    peers::FtpPeer ftp;
    ASSERT_TRUE(smtp.started() && ftp.started());
    UseServers(smtp, ftp, logger);
    ASSERT_TRUE(kohaul.run({}, 120000)) << kohaul.errors().toStdString();
    EXPECT_EQ(CriticalBoxes(), QStringList());
    EXPECT_EQ(ExpectEachRecordOnce(folder(), kJobBased), RecordsUnloaded(logger, kJobBased));
    QStringList files = FilesIn(folder(), QStringLiteral("*A.csv"));
    files.removeAll(firstFile);
    ASSERT_EQ(files.size(), 1) << "a file of the new records";
    EXPECT_EQ(CsvRows(folder(), files[0]).size(), 10);
    const QByteArray data = ReadAll(folder() + files[0]);
    ASSERT_EQ(smtp.messages().size(), 2u) << Log().toStdString();
    for (const auto& mail : smtp.messages())
        EXPECT_EQ(mail.attachments()[files[0]], data);
    EXPECT_EQ(ReadAll(ftp.root() + served() + files[0]), data);
}

INSTANTIATE_TEST_SUITE_P(
    OutputFaults, ServerFault,
    ::testing::Values(
        // The second address's connection is served: one broken connection costs one message.
        ServerCase{"MailDroppedRightAfterItsGoAhead",
                   {.dropDataAfter = 0, .drops = 1},
                   {},
                   120,
                   "Could Not Send Email",
                   1,
                   true},
        ServerCase{"MailDroppedMidMessage",
                   {.dropDataAfter = 2048, .drops = 1},
                   {},
                   300,
                   "Could Not Send Email",
                   1,
                   true},
        ServerCase{"FtpStoreRefused",
                   {},
                   {.refuseStor = QStringLiteral("552 Exceeded storage allocation.")},
                   120,
                   "Error Sending Data to FTP Server : ",
                   2,
                   false},
        // A small file goes into the connection whole; the server's final reply never comes.
        ServerCase{"FtpSilentAfterTheData",
                   {},
                   {.stallStorAfter = 0},
                   120,
                   "Error Sending Data to FTP Server : ",
                   2,
                   false},
        // A larger file: the server stops reading part of the way through.
        ServerCase{"FtpStallsMidTransfer",
                   {},
                   {.stallStorAfter = 16 * 1024},
                   12000,
                   "Error Sending Data to FTP Server : ",
                   2,
                   false}),
    [](const ::testing::TestParamInfo<ServerCase>& p) { return std::string(p.param.name); });

// ---- Folders and files that cannot be written, a disk that fills up: kohaul runs in a
// mount namespace of its own (faulty-disk.sh) where part of the install folder is
// read-only or lies on a small file system.

struct Paths {
    QString base;      // the output folder of every logger: the install folder's UnloadAll
    QString folder;    // the logger's own folder below it
    QString oneFile;   // schedule A's data file when every unload appends to one file
    QString database;  // the logger's database
};

struct DiskCase {
    const char* name;
    const Series* series;
    bool oneFileAndDatabase;  // one data file per schedule, and the database
    bool goodRunFirst;        // the fault comes at the second unload
    QString Paths::*target;   // what is made faulty
    const char* size;         // read-only when null; else on a file system of this size,
                              // its own size when empty
    const char* message;      // the critical message as a pattern: %1 the target, %2 the
                              // logger's folder, %3 the system's reason for a read-only file
                              // system (in the user's language)
    bool loggerLetGo;         // the data could not be kept: the logger is stopped, not sent
                              // its command
};

void PrintTo(const DiskCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFault : public OutputFault, public ::testing::WithParamInterface<DiskCase> {
protected:
    Paths paths() const {
        return {base() + QLatin1Char('/'), folder(), folder() + QStringLiteral("schedA.csv"),
                folder() + QStringLiteral("North Tank.mdb")};
    }
    // The rows of schedule A's table; 0 without a database.
    int Rows() const {
        if (!QFileInfo::exists(paths().database)) return 0;
        return peers::Sqlite3(paths().database, QStringLiteral("SELECT count(*) FROM \"Schedule A\""))
            .toInt();
    }
};

TEST_P(DiskFault, IsReportedAndTheNextRunFetchesWhatIsMissing) {
    const QStringList mountNamespace = MountNamespace();
    if (mountNamespace.isEmpty())
        GTEST_SKIP() << "this machine refuses a mount namespace with a small file system, to root and in a "
                        "user namespace";
    const DiskCase& c = GetParam();
    const Series& series = *c.series;
    TcpLogger logger(ScenarioOf(series, 600, 300));
    Record record = LoggerRecord(logger, series);
    QStringList options;
    if (c.oneFileAndDatabase) {
        record.set(79, QStringLiteral("1"));
        options << QStringLiteral("SaveToOneFile=True");
    }
    Settings({record}, options);
    if (c.goodRunFirst) {
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        ASSERT_EQ(CriticalBoxes(), QStringList());
        ASSERT_EQ(ExpectEachRecordOnce(folder(), series), 600);
    } else {
        ASSERT_TRUE(QDir().mkpath(base()));
    }
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    logger.logger.clearReceived();
    const int rowsBefore = Rows();

    const QString target = paths().*c.target;
    QStringList faults{c.size ? QStringLiteral("full") : QStringLiteral("ro"), target};
    if (c.size) faults << (*c.size ? QString::fromLatin1(c.size) : QString::number(QFileInfo(target).size()));
    ASSERT_TRUE(RunWithFaults(mountNamespace, faults)) << "no hang; " << kohaul.errors().toStdString();
    ASSERT_NE(kohaul.exitCode(), 125) << "the faults could not be set up: " << kohaul.errors().toStdString();
    // Data not kept, or kept and not delivered (the rows wait for the database).
    EXPECT_EQ(kohaul.exitCode(), c.loggerLetGo ? 1 : 4) << kohaul.errors().toStdString();
    const QString readOnly = QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(EROFS)));
    const QString message =
        QLatin1Char('^') + QString::fromLatin1(c.message)
                               .replace(QStringLiteral("%3"), readOnly)
                               .arg(QRegularExpression::escape(target), QRegularExpression::escape(folder()));
    const QRegularExpression logged(message + QLatin1Char('$'));
    EXPECT_EQ(Messages().filter(logged).size(), 1) << message.toStdString() << "\n" << Log().toStdString();
    const QStringList critical = CriticalBoxes();
    ASSERT_EQ(critical.size(), 1) << Boxes().toStdString();
    EXPECT_TRUE(QRegularExpression(message).match(critical[0].section(QLatin1Char('|'), 1, 1)).hasMatch())
        << critical[0].toStdString();
    // What reached the files is whole records, none twice.
    const qsizetype kept = ExpectEachRecordOnce(folder(), series);
    const int rowsAfterFault = Rows();
    // A logger whose data could not be kept is stopped and signed off, and not sent the
    // command that could clear what was not saved.
    const QList<QByteArray> told = logger.logger.commandsReceived();
    EXPECT_EQ(told.contains("LOGOFF"), !c.loggerLetGo);
    if (c.loggerLetGo) {
        EXPECT_EQ(told.value(told.size() - 1), QByteArray("SIGNOFF"));
    }

    // The next run on a sound disk: the logger's records, each once, none missing.
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(CriticalBoxes(), QStringList()) << Boxes().toStdString();
    const qsizetype all = ExpectEachRecordOnce(folder(), series);
    EXPECT_EQ(all, RecordsUnloaded(logger, series));
    EXPECT_GE(all, kept);
    if (c.oneFileAndDatabase) {
        // The database took no part of the refused append; the rows it refused come with
        // the next unload, and every row is there once.
        EXPECT_EQ(rowsAfterFault, rowsBefore);
        EXPECT_EQ(Rows(), all);
        EXPECT_EQ(FilesIn(folder(), QStringLiteral("temp*")), QStringList()) << "the work file went";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutputFaults, DiskFault,
    ::testing::Values(DiskCase{"ReadOnlyOutputFolder", &kJobBased, false, true, &Paths::base, nullptr,
                               "The Output Folder cannot be Written : %1 \\(%3\\)", true},
                      DiskCase{"ReadOnlyDataFile", &kOlder, true, true, &Paths::oneFile, nullptr,
                               "%3 when creating %1", true},
                      DiskCase{"ReadOnlyDatabase", &kJobBased, true, true, &Paths::database, nullptr,
                               "attempt to write a readonly database.* when writing to %1", false},
                      // The older series writes its CSV file as the data comes; the job-based series its
                      // raw stream, converted to CSV after the stream.
                      DiskCase{"DiskFullWhileTheCsvIsWritten", &kOlder, false, false, &Paths::base, "16k",
                               "No space left on device when writing to %2.*", true},
                      DiskCase{"DiskFullWhileTheStreamIsWritten", &kJobBased, false, false, &Paths::base,
                               "16k", "No space left on device when writing to %2.*", true},
                      DiskCase{"DiskFullWhileTheStreamIsConverted", &kJobBased, false, false, &Paths::base,
                               "64k", "No space left on device when writing to %2.*", true},
                      DiskCase{"DiskFullAtTheDatabase", &kJobBased, true, true, &Paths::database, "",
                               "database or disk is full.* when writing to %1", false}),
    [](const ::testing::TestParamInfo<DiskCase>& p) { return std::string(p.param.name); });

// ---- A data file that the disk could not take whole is neither mailed nor uploaded: its
// records go out of the logger's files again and stay in the logger, and the next run, with
// room again, delivers them whole, once. A schedule written whole before it still goes.

struct CutCase {
    const char* name;
    const char* model;
    const char* scenario;  // the logger, model first
    char cut;              // the schedule whose data file the fault cuts; the one before it is whole
    const char* job;       // its job on the job-based series
    QDateTime start;       // its first record, and the seconds between its records
    int step;
    const char* limit;  // the file-size limit of the run (prlimit --fsize), or
    const char* disk;   // the size of the small file system the output base lies on
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutDataFile : public OutputFault, public ::testing::WithParamInterface<CutCase> {
protected:
    // The data rows of a data file's bytes.
    static QStringList DataRows(const QByteArray& bytes) {
        const QStringList lines = LinesOf(bytes);
        return lines.mid(lines.value(0).startsWith(QLatin1String("Date,Time,")) ? 1 : 0);
    }
    // Every file mailed or on the FTP server is, byte for byte, the data file of its name in
    // the logger's folder; the rows of those of the cut schedule are added to the lists.
    void ExpectDeliveredAsWritten(const peers::SmtpPeer& smtp, const peers::FtpPeer& ftp, qsizetype mailsSeen,
                                  QStringList& mailedRows, QStringList& uploadedRows) {
        const QString cutName = QLatin1Char(GetParam().cut) + QStringLiteral(".csv");
        const auto mails = smtp.messages();
        for (size_t k = static_cast<size_t>(mailsSeen); k < mails.size(); ++k)
            for (const auto& [name, bytes] : mails[k].attachments()) {
                EXPECT_EQ(bytes, ReadAll(folder() + name)) << "mailed " << name.toStdString();
                if (name.endsWith(cutName)) mailedRows += DataRows(bytes);
            }
        const QString served = ftp.root() + QStringLiteral("/NorthSite/North Tank/");
        for (const QString& name : FilesIn(served, QStringLiteral("*.csv"))) {
            EXPECT_EQ(ReadAll(served + name), ReadAll(folder() + name)) << "uploaded " << name.toStdString();
            if (name.endsWith(cutName) && !uploaded_.contains(name)) {
                uploaded_ << name;
                uploadedRows += DataRows(ReadAll(served + name));
            }
        }
    }
    QStringList uploaded_;
};

TEST_P(CutDataFile, IsNeitherMailedNorUploadedAndTheNextRunDeliversItOnce) {
    const CutCase& c = GetParam();
    QStringList mountNamespace;
    if (c.disk) {
        mountNamespace = MountNamespace();
        if (mountNamespace.isEmpty())
            GTEST_SKIP()
                << "this machine refuses a mount namespace with a small file system, to root and in a "
                   "user namespace";
    }
    QString error;
    const auto scenario = sim::Scenario::parse(QString::fromLatin1(c.scenario), &error);
    ASSERT_TRUE(scenario.has_value()) << error.toStdString();
    TcpLogger logger(*scenario);
    peers::SmtpPeer smtp;
    peers::FtpPeer ftp;
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    const QString model = QLatin1String(c.model);
    ASSERT_NO_FATAL_FAILURE(WriteEmailList(model, {QStringLiteral("A0=all@site.test")}));
    // Every schedule up to the cut one, only new data at each unload, mailed and uploaded.
    QList<int> selected(12, 0);
    for (int i = 0; i <= c.cut - 'A'; ++i)
        selected[i] = 1;
    Settings({TcpRecord(At(logger), model, QStringLiteral("North Tank"))
                  .row(8, selected)
                  .row(20, selected)
                  .row(32, selected)
                  .set(69, QStringLiteral("1"))
                  .set(70, QStringLiteral("1"))
                  .set(76, QStringLiteral("::7"))},
             ServerOptions(smtp, ftp));
    const QString cut = QString(QLatin1Char(c.cut));
    const QString cutFiles = QStringLiteral("*") + cut + QStringLiteral(".csv");

    // ---- The run whose disk fills.
    bool ended = false;
    if (c.disk) {
        ASSERT_TRUE(QDir().mkpath(base()));
        ended = RunWithFaults(mountNamespace, {QStringLiteral("full"), base(), QLatin1String(c.disk)});
    } else {
        kohaul.setWrapper({QStringLiteral("prlimit"), QStringLiteral("--fsize=") + QLatin1String(c.limit),
                           QStringLiteral("--")});
        ended = kohaul.run({}, 120000);
        kohaul.setWrapper({});
    }
    ASSERT_TRUE(ended) << "no hang; " << kohaul.errors().toStdString();
    ASSERT_NE(kohaul.exitCode(), 125) << "the faults could not be set up: " << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
    const QStringList log = Messages();
    const QString prefix = QStringLiteral("Schedule ") + cut;
    EXPECT_EQ(
        log.count(prefix + QStringLiteral(" could not be Written whole : none of its Records of this Unload "
                                          "are Kept, they come with the next Unload, which Mails and "
                                          "Uploads them")),
        1)
        << Log().toStdString();
    // Where the logger's delivery runs (as it does once some record of the logger reached a
    // file), each step says so too.
    const bool delivering = log.contains(QStringLiteral("Connecting to FTP Server ..."));
    for (const QString& said :
         {QStringLiteral(" is not Sent to the FTP Server : its Data File could not be Written whole"),
          QStringLiteral(" is not Mailed : its Data File could not be Written whole")})
        EXPECT_EQ(log.count(prefix + said), delivering ? 1 : 0) << said.toStdString() << "\n"
                                                                << Log().toStdString();
    EXPECT_EQ(FilesIn(folder(), cutFiles), QStringList()) << "none of its records is kept";
    QStringList mailedRows;
    QStringList uploadedRows;
    ExpectDeliveredAsWritten(smtp, ftp, 0, mailedRows, uploadedRows);
    EXPECT_EQ(mailedRows, QStringList());
    EXPECT_EQ(uploadedRows, QStringList());
    // The schedule before it was written whole, and is delivered.
    const bool earlier = c.cut > 'A';
    EXPECT_EQ(smtp.messages().size(), earlier ? 1u : 0u);
    EXPECT_EQ(log.contains(QStringLiteral("Data Sent to FTP Server")), false);
    if (earlier) {
        const QStringList files = FilesIn(folder(), QStringLiteral("*A.csv"));
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(smtp.messages()[0].attachments(),
                  (std::map<QString, QByteArray>{{files[0], ReadAll(folder() + files[0])}}));
        EXPECT_EQ(FilesIn(ftp.root() + QStringLiteral("/NorthSite/North Tank/"), QStringLiteral("*.csv")),
                  files);
    }

    // ---- The next run, with room again: every record of the cut schedule delivered once.
    const qsizetype mailsBefore = static_cast<qsizetype>(smtp.messages().size());
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    ASSERT_TRUE(kohaul.run({}, 120000)) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
    EXPECT_EQ(CriticalBoxes(), QStringList()) << Boxes().toStdString();
    ExpectDeliveredAsWritten(smtp, ftp, mailsBefore, mailedRows, uploadedRows);
    const sim::ScheduleRecords* records = logger.logger.schedules().find(QLatin1String(c.job), c.cut);
    ASSERT_NE(records, nullptr);
    const qsizetype handedOut = records->size() - records->growBy;
    EXPECT_EQ(ExpectEachRecordOnce(CsvRows(folder(), cutFiles), c.start, c.step), handedOut) << "on the disk";
    EXPECT_EQ(ExpectEachRecordOnce(mailedRows, c.start, c.step), handedOut) << "mailed";
    EXPECT_EQ(ExpectEachRecordOnce(uploadedRows, c.start, c.step), handedOut) << "uploaded";
    EXPECT_EQ(ftp.events().filter(QStringLiteral("STOR")).size(), uploaded_.size() + (earlier ? 2 : 0))
        << "no file uploaded twice";
}

// A job-based logger whose running job logs schedule A every minute.
constexpr const char* kRiverA =
    "model = VX422\n"
    "serial = 004711\n"
    "jobs = RIVER\n"
    "current_job = RIVER\n"
    "channels.A = Temp:degC, Flow:l/s\n"
    "data.RIVER.A = 600 from 2026-01-05 00:00:00 every 60 grow 30\n";

INSTANTIATE_TEST_SUITE_P(
    OutputFaults, CutDataFile,
    ::testing::Values(
        // The older series writes its CSV files as the data comes: A's is whole, B's passes the
        // limit on the size of a file.
        CutCase{"OlderSeriesCsvPastTheFileSizeLimit", "VX722",
                "model = VX722\n"
                "ident = :526,5\n"
                "channels.A = Temp:degC\n"
                "channels.B = Rain:mm, Wind:m/s\n"
                "data.A = 20 from 2026-01-04 00:00:00 every 300 grow 3\n"
                "data.B = 10000 from 2026-01-04 00:00:00 every 60 grow 7\n",
                'B', "", QDateTime(QDate(2026, 1, 4), QTime(0, 0)), 60, "200000", nullptr},
        // The job-based series writes its stream, then converts it to CSV: the disk fills with
        // the stream, or with the CSV file.
        CutCase{"JobBasedStreamOnAFullDisk", "VX422", kRiverA, 'A', "RIVER",
                QDateTime(QDate(2026, 1, 5), QTime(0, 0)), 60, nullptr, "16k"},
        CutCase{"JobBasedCsvOnAFullDisk", "VX422", kRiverA, 'A', "RIVER",
                QDateTime(QDate(2026, 1, 5), QTime(0, 0)), 60, nullptr, "64k"}),
    [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

}  // namespace
