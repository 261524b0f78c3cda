// The kohaul executable run to its end against simulated loggers, a real mail server and
// a real FTP server, checked by what a user would check: the messages received, the
// files on the FTP server, the database file, the boxes and kohaul.log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>

#include "platform/Clock.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/FtpPeer.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/SqliteTool.h"
#include "tests/peers/TestCertificates.h"
#include "tests/sim/ScheduleStore.h"
#include "tests/unload_delivery/run/RunSeries.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using peers::Sqlite3;
using unloadtest::TcpLogger;

QString At(const TcpLogger& logger) {
    return QStringLiteral("127.0.0.1:") + logger.port();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a text, without their CR LF.
QStringList LinesOf(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    return lines;
}

// The files of a folder that match the pattern, by name.
QStringList FilesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// Every file below the folder, as "relative path" -> bytes.
std::map<QString, QByteArray> Tree(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(root.size() + 1)] = ReadAll(path);
    }
    return files;
}

// The install folder, the two servers and the kohaul executable of one test. Pauses run
// at a tenth of their length: long enough for a loopback connection to come up inside
// the mail dialogue's fixed pause.
class DeliveryRun : public ::testing::Test {
protected:
    DeliveryRun() : scale_(0.1) {}

    void WriteEmailList(const QString& key, const QString& model, const QStringList& items) {
        QProcess writer;
        writer.start(QStringLiteral(EMAILLIST_WRITER_PATH), QStringList{home.appPath(), key, model} + items);
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    QStringList ServerOptions(const QString& smtpPassword, const QString& smtpHost, quint16 smtpPort,
                              const QString& ftpAddress, const QString& ftpPassword) const {
        return {QStringLiteral("RunKoHaulOnStartup=True"),
                QStringLiteral("ExitAfterUnload=True"),
                QStringLiteral("SiteID=North Site"),
                QStringLiteral("SMTPServerName=") + smtpHost,
                QStringLiteral("SMTPPort=") + QString::number(smtpPort),
                QStringLiteral("SMTPServerRequiresAuthentication=True"),
                QStringLiteral("SMTPAuthenticationType=LOGIN"),
                QStringLiteral("SMTPSender=kohaul@site.test"),
                QStringLiteral("SMTPUserName=") + smtp.options().user,
                QStringLiteral("SMTPPassword=") + smtpPassword,
                QStringLiteral("SMTPTimeout=20"),
                QStringLiteral("FTPServername=") + ftpAddress,
                QStringLiteral("FTPUserName=") + ftp.options().user,
                QStringLiteral("FTPPassword=") + ftpPassword,
                QStringLiteral("FTPTimeout=20")};
    }
    QStringList GoodServers() const {
        return ServerOptions(smtp.options().password, smtp.host(), smtp.port(), ftp.address(),
                             ftp.options().password);
    }
    void Settings(const QList<Record>& records, const QStringList& options) {
        home.writeFile(QStringLiteral("options.ini"), OptionsIni(BaseOptions() + options));
        home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
    }
    QStringList Messages() const { return LogMessages(home); }

    unloadtest::TimeScaleScope scale_;
    testenv::TempHome home;
    Kohaul kohaul{home};
    peers::SmtpPeer smtp;
    peers::FtpPeer ftp;
};

// A job-based logger on TCP whose job logs schedule A every minute (ten more records
// after each unload) and holds three records of B.
QString JobScenario(const QString& channelsA, int recordsA) {
    return QStringLiteral(
               "model = VX422\n"
               "serial = 004711\n"
               "jobs = RIVER\n"
               "current_job = RIVER\n"
               "channels.A = %1\n"
               "channels.B = Level:m\n"
               "data.RIVER.A = %2 from 2026-01-05 00:00:00 every 60 grow 10\n"
               "record.RIVER.B = 2026-01-05 06:00:00.250000; 1.25\n"
               "record.RIVER.B = 2026-01-05 12:00:00.250000; 1.50\n"
               "record.RIVER.B = 2026-01-05 18:00:00.250000; 1.75\n")
        .arg(channelsA)
        .arg(recordsA);
}

sim::Scenario Parsed(const QString& text) {
    QString error;
    const auto scenario = sim::Scenario::parse(text, &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(sim::Scenario());
}

// Schedules A and B, CSV, only new data at each unload, B also as an HTML page and with
// a table name of its own; e-mail, FTP and the database on (or the database alone).
Record DeliveringRecord(const QString& address, bool mailAndFtp = true) {
    QList<int> ab(12, 0);
    ab[0] = ab[1] = 1;
    QList<int> onlyB(12, 0);
    onlyB[1] = 1;
    QList<int> rows(12, 0);
    rows[1] = 10;
    return TcpRecord(address, QStringLiteral("VX422"), QStringLiteral("North Tank"))
        .row(8, ab)
        .row(20, ab)
        .row(32, QList<int>(12, 1))
        .row(44, onlyB)
        .row(56, rows)
        .set(69, mailAndFtp ? QStringLiteral("1") : QStringLiteral("0"))
        .set(70, mailAndFtp ? QStringLiteral("1") : QStringLiteral("0"))
        .set(76, QStringLiteral("::7"))
        .set(79, QStringLiteral("1"))
        .set(81, QStringLiteral("Levels"));
}

// The older-series logger "Hill": schedule A in a CSV file and the database.
Record HillRecord(const QString& address) {
    return TcpRecord(address, QStringLiteral("VX722"), QStringLiteral("Hill"))
        .row(20, QList<int>(12, 1))
        .row(32, QList<int>(12, 1))
        .set(76, QStringLiteral("::8"))
        .set(79, QStringLiteral("1"));
}

// "Hill"'s two records of schedule A, of the channels given.
sim::Scenario HillScenario(const QString& channels) {
    return Parsed(QStringLiteral("model = VX722\n"
                                 "ident = :526,5\n"
                                 "channels.A = %1\n"
                                 "data.A = 2 from 2026-01-04 00:00:00 every 300 grow 2\n")
                      .arg(channels));
}

}  // namespace

// Three unloads of one logger with e-mail, FTP and the database on: the first delivers
// everything, the second only the new records, and after the logger's program changed a
// channel the database is put aside and a new one made.
TEST_F(DeliveryRun, EmailFtpAndDatabaseOfEachUnload) {
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    WriteEmailList(
        QStringLiteral("::7"), QStringLiteral("VX422"),
        {QStringLiteral("D1=Temps"), QStringLiteral("D2=Levels"), QStringLiteral("A0=all@site.test"),
         QStringLiteral("A1=ops@site.test"), QStringLiteral("A2=levels@site.test")});
    auto logger =
        std::make_unique<TcpLogger>(Parsed(JobScenario(QStringLiteral("Temp:degC, Flow:l/s"), 120)));
    Settings({DeliveringRecord(At(*logger))}, GoodServers());
    const QString folder = home.file(QStringLiteral("UnloadAll/North Tank/"));
    const QString database = folder + QStringLiteral("North Tank.mdb");
    const QString served = ftp.root() + QStringLiteral("/NorthSite/North Tank/");

    // ---- The first unload: everything the logger holds.
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
    const QStringList firstA = FilesIn(folder, QStringLiteral("*A.csv"));
    const QStringList firstB = FilesIn(folder, QStringLiteral("*B.csv"));
    ASSERT_EQ(firstA.size(), 1) << Messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(firstB.size(), 1);
    const QByteArray dataA = ReadAll(folder + firstA[0]);
    const QByteArray dataB = ReadAll(folder + firstB[0]);
    const QStringList linesA = LinesOf(dataA);
    ASSERT_EQ(linesA.size(), 121) << "the header and every record";
    EXPECT_EQ(LinesOf(dataB).size(), 4);

    // The FTP server holds A's data file and B's page, under the site and the logger.
    const auto uploaded = Tree(ftp.root());
    EXPECT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(ReadAll(served + firstA[0]), dataA);
    EXPECT_EQ(ReadAll(served + QStringLiteral("B.htm")), ReadAll(folder + QStringLiteral("html/B.htm")));
    EXPECT_FALSE(ReadAll(served + QStringLiteral("B.htm")).isEmpty());

    // Three addresses, three messages, each with the schedules it asked for.
    auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 3u) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("all@site.test")});
    EXPECT_EQ(mails[1].rcptTos, QStringList{QStringLiteral("ops@site.test")});
    EXPECT_EQ(mails[2].rcptTos, QStringList{QStringLiteral("levels@site.test")});
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.mailFrom, QStringLiteral("kohaul@site.test"));
        EXPECT_EQ(mail.login, smtp.options().user);
    }
    const QStringList opsLines = LinesOf(mails[1].content);
    ASSERT_GE(opsLines.size(), 3);
    // The site as the FTP upload named its folder.
    EXPECT_TRUE(opsLines[2].startsWith(QStringLiteral("Subject: veloMiner Unload from NorthSite : Temps @ ")))
        << opsLines[2].toStdString();
    EXPECT_TRUE(opsLines.contains(QStringLiteral("veloMiner Site : NorthSite")));
    EXPECT_TRUE(opsLines.contains(QStringLiteral("veloMiner      : North Tank")));
    EXPECT_TRUE(
        opsLines.contains(QStringLiteral("\tVX422 Schedule A\t") + firstA[0] + QStringLiteral(" : Temps")));
    EXPECT_FALSE(
        opsLines.contains(QStringLiteral("\tVX422 Schedule B\t") + firstB[0] + QStringLiteral(" : Levels")));
    EXPECT_TRUE(LinesOf(mails[0].content)[2].startsWith(
        QStringLiteral("Subject: veloMiner Unload from NorthSite @ ")));
    EXPECT_EQ(mails[0].attachments(),
              (std::map<QString, QByteArray>{{firstA[0], dataA}, {firstB[0], dataB}}));
    EXPECT_EQ(mails[1].attachments(), (std::map<QString, QByteArray>{{firstA[0], dataA}}));
    EXPECT_EQ(mails[2].attachments(), (std::map<QString, QByteArray>{{firstB[0], dataB}}));

    // The database: a table per schedule, the columns of its CSV header, a row per record.
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT name FROM sqlite_master ORDER BY rowid")),
              QStringLiteral("Schedule A\nLevels"));
    QStringList columnsA = linesA[0].split(QLatin1Char(','));
    columnsA.removeAll(QString());
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT name FROM pragma_table_info('Schedule A')")),
              columnsA.join(QLatin1Char('\n')));
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
              QStringLiteral("120"));
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM Levels")), QStringLiteral("3"));
    EXPECT_EQ(
        Sqlite3(database, QStringLiteral("SELECT Date || ' ' || Time FROM \"Schedule A\" ORDER BY rowid "
                                         "LIMIT 1")),
        linesA[1].section(QLatin1Char(','), 0, 0).replace(QLatin1Char('/'), QLatin1Char('-')) +
            QLatin1Char(' ') + linesA[1].section(QLatin1Char(','), 1, 1));
    const QStringList log = Messages();
    EXPECT_EQ(kohaul.exitCode(), 0);
    // Connected once the server has answered, before anything is sent.
    const qsizetype connected = log.indexOf(QStringLiteral("Connected to FTP Server"));
    EXPECT_GT(connected, log.indexOf(QStringLiteral("Connecting to FTP Server ...")));
    EXPECT_LT(connected, log.indexOf(QStringLiteral("Sending Data to FTP Server : A ...")));
    EXPECT_EQ(log.count(QStringLiteral("Data Sent to FTP Server")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Email Sent")), 3);
    EXPECT_EQ(log.count(QStringLiteral("Creating Access Database ...")), 1);

    // ---- The second unload: the ten new records of A, nothing new in B.
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    QStringList nowA = FilesIn(folder, QStringLiteral("*A.csv"));
    ASSERT_EQ(nowA.size(), 2) << Messages().join(QLatin1Char('\n')).toStdString();
    nowA.removeAll(firstA[0]);
    const QByteArray secondA = ReadAll(folder + nowA[0]);
    EXPECT_EQ(LinesOf(secondA).size(), 11);
    // B's reply held its schedule line and end line only: no data, no file kept, nothing sent.
    EXPECT_EQ(FilesIn(folder, QStringLiteral("*B.csv")), firstB);
    EXPECT_EQ(Tree(ftp.root()).size(), 3u) << "A's new file joins what was there";
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("130"))
        << "only the new rows";
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM Levels")), QStringLiteral("3"));
    EXPECT_EQ(ReadAll(served + nowA[0]), secondA);
    mails = smtp.messages();
    ASSERT_EQ(mails.size(), 5u) << "all and ops; B brought nothing for levels";
    EXPECT_EQ(mails[3].rcptTos, QStringList{QStringLiteral("all@site.test")});
    EXPECT_EQ(mails[3].attachments(), (std::map<QString, QByteArray>{{nowA[0], secondA}}));
    EXPECT_EQ(mails[4].rcptTos, QStringList{QStringLiteral("ops@site.test")});

    // ---- The logger's program now reports the temperature in kelvin.
    logger = std::make_unique<TcpLogger>(Parsed(JobScenario(QStringLiteral("Temp:degK, Flow:l/s"), 150)));
    Settings({DeliveringRecord(At(*logger))}, GoodServers());
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QStringList changed = kohaul.boxes().filter(QStringLiteral("has changed"));
    ASSERT_EQ(changed.size(), 1) << kohaul.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        changed[0].startsWith(QStringLiteral(" veloMiner KoHaul|Schedule A in the veloMiner program has "
                                             "changed and no longer matches the fields in table Schedule A "
                                             "in the database ") +
                              database))
        << changed[0].toStdString();
    const QStringList copies = FilesIn(folder, QStringLiteral("?*North Tank.mdb"));
    ASSERT_EQ(copies.size(), 1)
        << FilesIn(folder, QStringLiteral("*.mdb")).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Sqlite3(folder + copies[0], QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
              QStringLiteral("130"))
        << "the copy keeps what the database had";
    EXPECT_TRUE(Sqlite3(database, QStringLiteral("SELECT name FROM pragma_table_info('Schedule A')"))
                    .contains(QStringLiteral("degK")));
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("20"))
        << "this unload's records, once";
}

// A data file changed after its time moved, before it is delivered (cut short, as someone
// else's program might): it is neither mailed nor uploaded, and the log names it; what else
// the run delivers still goes.
TEST_F(DeliveryRun, ADataFileChangedBeforeItsDeliveryIsNeitherMailedNorUploaded) {
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    WriteEmailList(
        QStringLiteral("::7"), QStringLiteral("VX422"),
        {QStringLiteral("D1=Temps"), QStringLiteral("D2=Levels"), QStringLiteral("A0=all@site.test"),
         QStringLiteral("A1=ops@site.test"), QStringLiteral("A2=levels@site.test")});
    TcpLogger logger(Parsed(JobScenario(QStringLiteral("Temp:degC, Flow:l/s"), 120)));
    Settings({DeliveringRecord(At(logger))}, GoodServers());
    const QString folder = home.file(QStringLiteral("UnloadAll/North Tank/"));
    const QString mark = home.root() + QStringLiteral("/cut");
    kohaul.setWrapper(
        runseries::KillAtWrapper(QStringLiteral(KILL_AT_LIBRARY),
                                 QStringLiteral("after:") + folder + QStringLiteral("VX422A.ini"), mark,
                                 {QStringLiteral("KILL_AT_REMOVE=") + folder + QStringLiteral("*A.csv"),
                                  QStringLiteral("KILL_AT_CUT=100")}));
    const bool ended = kohaul.run();
    kohaul.setWrapper({});
    ASSERT_TRUE(ended) << kohaul.errors().toStdString();
    ASSERT_TRUE(QFileInfo::exists(mark)) << "the data file was never there to cut";

    const QStringList dataA = FilesIn(folder, QStringLiteral("*A.csv"));
    ASSERT_EQ(dataA.size(), 1);
    const QString said =
        QStringLiteral("The File ") + folder + dataA[0] +
        QStringLiteral(" is not as this Unload wrote it (it holds less than this Unload wrote)");
    const QStringList log = Messages();
    EXPECT_EQ(log.filter(said).size(), 3)
        << "two messages and the upload: " << log.join(QLatin1Char('\n')).toStdString();
    // Only the message of schedule B, and B's page.
    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("levels@site.test")});
    const auto uploaded = Tree(ftp.root());
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_TRUE(uploaded.begin()->first.endsWith(QStringLiteral("/B.htm")));
    EXPECT_EQ(kohaul.exitCode(), 4) << "not all delivered";
    EXPECT_EQ(Sqlite3(folder + QStringLiteral("North Tank.mdb"),
                      QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
              QStringLiteral("120"))
        << "the rows went to the database from its own work file";
}

// An older-series logger whose program changes the unit of schedule B's one channel between
// two unloads, while schedule A stays as it was: A's rows are stored before B's change is
// seen. The database is put aside with what it had, A's rows of this unload among them, and
// the new one holds every schedule of this unload, as its data files do.
TEST_F(DeliveryRun, AfterAColumnChangeTheNewDatabaseHoldsEveryScheduleOfThisUnload) {
    auto scenario = [](const QString& rainUnit, int recordsA, int recordsB) {
        return Parsed(QStringLiteral("model = VX722\n"
                                     "ident = :526,5\n"
                                     "channels.A = Temp:degC, Humidity:%RH\n"
                                     "channels.B = Rain:%1\n"
                                     "data.A = %2 from 2026-01-04 00:00:00 every 270\n"
                                     "data.B = %3 from 2026-01-04 00:07:00 every 3300\n")
                          .arg(rainUnit)
                          .arg(recordsA)
                          .arg(recordsB));
    };
    auto record = [](const TcpLogger& sim) {
        QList<int> ab(12, 0);
        ab[0] = ab[1] = 1;
        return HillRecord(At(sim)).row(8, ab);
    };
    const QString folder = home.file(QStringLiteral("UnloadAll/Hill/"));
    const QString database = folder + QStringLiteral("Hill.mdb");
    // The rows of a schedule's data files as the database stores them ("2026-01-04 00:04:30"),
    // in order.
    auto fileRows = [&folder](QChar letter) {
        QStringList rows;
        for (const QString& name : FilesIn(folder, QStringLiteral("*") + letter + QStringLiteral(".csv")))
            for (const QString& line : LinesOf(ReadAll(folder + name))) {
                const QDateTime time = QDateTime::fromString(line.section(QLatin1Char(','), 0, 1),
                                                             QStringLiteral("dd/MM/yyyy,HH:mm:ss"));
                if (time.isValid()) rows << time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    auto tableRows = [](const QString& path, const QString& table) {
        const QString rows =
            Sqlite3(path, QStringLiteral("SELECT Date || ' ' || Time FROM \"%1\" ORDER BY rowid").arg(table));
        return rows.isEmpty() ? QStringList() : rows.split(QLatin1Char('\n'));
    };
    for (const bool oneFile : {false, true}) {
        SCOPED_TRACE(oneFile ? "one file per schedule" : "a file per unload");
        QDir(home.file(QStringLiteral("UnloadAll"))).removeRecursively();
        const QStringList options{
            QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True"),
            QStringLiteral("SaveToOneFile=") + (oneFile ? QStringLiteral("True") : QStringLiteral("False"))};
        {
            TcpLogger millimetres(scenario(QStringLiteral("mm"), 20, 5));
            Settings({record(millimetres)}, options);
            ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
            ASSERT_EQ(tableRows(database, QStringLiteral("Schedule A")).size(), 20)
                << Messages().join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(tableRows(database, QStringLiteral("Schedule B")).size(), 5);
        }
        const QStringList firstA = fileRows(QLatin1Char('A'));
        const QStringList firstB = fileRows(QLatin1Char('B'));

        // The program now gives the rain in inches; the logger has logged on.
        TcpLogger inches(scenario(QStringLiteral("in"), 40, 10));
        Settings({record(inches)}, options);
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << Messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(
            kohaul.boxes().filter(QStringLiteral("Schedule B in the veloMiner program has changed")).size(),
            1)
            << kohaul.boxes().join(QLatin1Char('\n')).toStdString();
        QStringList thisA = fileRows(QLatin1Char('A'));
        QStringList thisB = fileRows(QLatin1Char('B'));
        for (const QString& row : firstA)
            thisA.removeOne(row);
        for (const QString& row : firstB)
            thisB.removeOne(row);
        ASSERT_EQ(thisA.size(), 20);
        ASSERT_EQ(thisB.size(), 5);
        EXPECT_EQ(tableRows(database, QStringLiteral("Schedule A")), thisA)
            << Messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(tableRows(database, QStringLiteral("Schedule B")), thisB);
        EXPECT_TRUE(Sqlite3(database, QStringLiteral("SELECT name FROM pragma_table_info('Schedule B')"))
                        .contains(QStringLiteral("Rain (in)")));
        const QStringList copies = FilesIn(folder, QStringLiteral("?*Hill.mdb"));
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(tableRows(folder + copies[0], QStringLiteral("Schedule A")), firstA + thisA)
            << "the copy keeps what the database had";
        EXPECT_EQ(tableRows(folder + copies[0], QStringLiteral("Schedule B")), firstB);
        EXPECT_TRUE(FilesIn(folder, QStringLiteral("temp*")).isEmpty()) << "the work files go";
    }
}

// One data file per schedule that every unload appends to: the database takes each
// unload's own lines from its work file, for both series.
// Servers that offer TLS, with a certificate signed by a site's own authority that the
// SSL_CERT_FILE variable names: the unload's e-mail and upload go over TLS, the
// passwords with them.
TEST_F(DeliveryRun, ServersThatOfferTlsGetTheDataOverIt) {
    peers::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error().toStdString();
    const peers::TrustAuthority trust(certificates.authority());
    peers::SmtpPeer secureSmtp({.tls = certificates.server()});
    peers::FtpPeer secureFtp({.tls = certificates.server()});
    ASSERT_TRUE(secureSmtp.started()) << secureSmtp.error().toStdString();
    ASSERT_TRUE(secureFtp.started()) << secureFtp.error().toStdString();
    WriteEmailList(QStringLiteral("::7"), QStringLiteral("VX422"), {QStringLiteral("A0=all@site.test")});
    TcpLogger logger(Parsed(JobScenario(QStringLiteral("Temp:degC"), 4)));
    Settings({DeliveringRecord(At(logger))},
             ServerOptions(secureSmtp.options().password, secureSmtp.host(), secureSmtp.port(),
                           secureFtp.address(), secureFtp.options().password));

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
    const QString folder = home.file(QStringLiteral("UnloadAll/North Tank/"));
    const QStringList files = FilesIn(folder, QStringLiteral("*A.csv"));
    ASSERT_EQ(files.size(), 1) << Messages().join(QLatin1Char('\n')).toStdString();
    const QByteArray data = ReadAll(folder + files[0]);
    EXPECT_EQ(ReadAll(secureFtp.root() + QStringLiteral("/NorthSite/North Tank/") + files[0]), data);
    EXPECT_TRUE(secureFtp.events().contains(QStringLiteral("PASS tls")));
    EXPECT_FALSE(secureFtp.events().contains(QStringLiteral("PASS plain")));
    ASSERT_EQ(secureSmtp.messages().size(), 1u) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(secureSmtp.messages()[0].attachments()[files[0]], data);
    EXPECT_EQ(secureSmtp.events(), QStringList{QStringLiteral("auth LOGIN ok mailer tls")});
}

TEST_F(DeliveryRun, WithOneFilePerScheduleTheDatabaseGetsEachUnloadOnce) {
    TcpLogger job(Parsed(JobScenario(QStringLiteral("Temp:degC, Flow:l/s"), 120)));
    TcpLogger older(
        Parsed(QStringLiteral("model = VX722\n"
                              "ident = :526,5\n"
                              "channels.A = Temp:degC, Humidity:%RH\n"
                              "data.A = 30 from 2026-01-04 00:00:00 every 300 grow 12\n")));
    Settings({DeliveringRecord(At(job), false), HillRecord(At(older))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True"),
              QStringLiteral("SaveToOneFile=True")});
    const QString base = home.file(QStringLiteral("UnloadAll/"));
    const QString tank = base + QStringLiteral("North Tank/North Tank.mdb");
    const QString hill = base + QStringLiteral("Hill/Hill.mdb");
    auto rows = [](const QString& database, const QString& table) {
        return Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt();
    };
    // The records of a data file: every line but its header.
    auto dataLines = [](const QString& path) {
        const QStringList lines = LinesOf(ReadAll(path));
        return lines.size() - lines.filter(QRegularExpression(QStringLiteral("^Date,Time,"))).size();
    };

    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
        const int tankA = dataLines(base + QStringLiteral("North Tank/schedA.csv"));
        const int hillA = dataLines(base + QStringLiteral("Hill/schedA.csv"));
        EXPECT_EQ(tankA, run == 1 ? 120 : 130) << Messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(hillA, run == 1 ? 30 : 42);
        // Every record once: the file holds them all, the database as many.
        EXPECT_EQ(rows(tank, QStringLiteral("Schedule A")), tankA);
        EXPECT_EQ(rows(tank, QStringLiteral("Levels")), 3);
        EXPECT_EQ(rows(hill, QStringLiteral("Schedule A")), hillA);
        EXPECT_TRUE(FilesIn(base, QStringLiteral("temp*")).isEmpty()) << "the work files go";
    }
}

// Loggers whose channel names and units hold bytes of 0x80 and above ("°" is 0xB0, "€"
// 0x80 in their code page): every output holds those bytes as the logger sent them, one
// byte each; the page and the attachments name the character set; the database reads
// the bytes as the characters they stand for.
TEST_F(DeliveryRun, LoggerBytesReachEveryOutputUnchanged) {
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    // The running job's name is in the map line of the replay header.
    TcpLogger job(
        Parsed(QString::fromUtf8("model = VX422\n"
                                 "serial = 004711\n"
                                 "jobs = FLÜSS\n"
                                 "current_job = FLÜSS\n"
                                 "channels.A = Temp:°C, Cost:€/m³\n"
                                 "channels.B = Level:m\n"
                                 "data.FLÜSS.A = 30 from 2026-01-05 00:00:00 every 60\n"
                                 "record.FLÜSS.B = 2026-01-05 06:00:00.250000; 1.25\n")));
    TcpLogger older(
        Parsed(QString::fromUtf8("model = VX722\n"
                                 "ident = :526,5\n"
                                 "channels.A = Wärme:°C\n"
                                 "data.A = 12 from 2026-01-04 00:00:00 every 300\n")));
    // Job-based: A as CSV and a page, B as a replay file; older: A as CSV and a page.
    QList<int> onlyA(12, 0);
    onlyA[0] = 1;
    QList<int> rows(12, 10);
    const Record jobRecord = DeliveringRecord(At(job)).row(32, onlyA).row(44, onlyA).row(56, rows);
    const Record olderRecord = TcpRecord(At(older), QStringLiteral("VX722"), QStringLiteral("Hill"))
                                   .row(32, onlyA)
                                   .row(44, onlyA)
                                   .row(56, rows)
                                   .set(69, QStringLiteral("1"))
                                   .set(70, QStringLiteral("1"))
                                   .set(76, QStringLiteral("::8"))
                                   .set(79, QStringLiteral("1"));
    WriteEmailList(QStringLiteral("::7"), QStringLiteral("VX422"), {QStringLiteral("A0=all@site.test")});
    WriteEmailList(QStringLiteral("::8"), QStringLiteral("VX722"), {QStringLiteral("A0=hill@site.test")});
    Settings({jobRecord, olderRecord}, GoodServers());
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());

    struct Logger {
        QString folder;
        QByteArray header;  // the CSV header as the logger's bytes
        QString columns;    // the table's columns as the database reads them
        QString served;     // the logger's folder on the FTP server
    };
    const Logger loggers[] = {
        {home.file(QStringLiteral("UnloadAll/North Tank/")),
         QByteArray("Date,Time,uSec,Temp (\xB0") + "C),Cost (\x80/m\xB3)",
         QString::fromUtf8("Date\nTime\nuSec\nTemp (°C)\nCost (€/m³)"),
         ftp.root() + QStringLiteral("/NorthSite/North Tank/")},
        {home.file(QStringLiteral("UnloadAll/Hill/")), QByteArray("Date,Time,W\xE4rme (\xB0") + "C)",
         QString::fromUtf8("Date\nTime\nWärme (°C)"), ftp.root() + QStringLiteral("/NorthSite/Hill/")},
    };
    std::vector<peers::ReceivedMail> mails = smtp.messages();
    ASSERT_EQ(mails.size(), 2u) << Messages().join(QLatin1Char('\n')).toStdString();
    for (size_t n = 0; n < 2; ++n) {
        const Logger& l = loggers[n];
        SCOPED_TRACE(l.folder.toStdString());
        const QStringList csv = FilesIn(l.folder, QStringLiteral("*A.csv"));
        ASSERT_EQ(csv.size(), 1) << Messages().join(QLatin1Char('\n')).toStdString();
        const QByteArray data = ReadAll(l.folder + csv[0]);
        EXPECT_TRUE(data.startsWith(l.header + "\r\n")) << data.left(80).toStdString();

        const QByteArray page = ReadAll(l.folder + QStringLiteral("html/A.htm"));
        EXPECT_TRUE(page.contains("charset=windows-1252")) << page.left(200).toStdString();
        QByteArray cells = l.header;
        EXPECT_TRUE(page.contains("<tr><td>" + cells.replace(",", "</td><td>") + "</td></tr>\r\n"));

        // The upload (a schedule with a page sends its page) and the attachment are the
        // files byte for byte.
        EXPECT_EQ(ReadAll(l.served + QStringLiteral("A.htm")), page);
        EXPECT_EQ(mails[n].attachments().at(csv[0]), data);
        EXPECT_TRUE(mails[n].content.contains("\tcharset=\"windows-1252\";\r\n"));

        const QString database =
            l.folder + QFileInfo(l.folder.chopped(1)).fileName() + QStringLiteral(".mdb");
        EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT name FROM pragma_table_info('Schedule A')")),
                  l.columns);
        EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
                  QString::number(LinesOf(data).size() - 1));
    }

    // The job-based replay file: the map line's CRC is that of the bytes stored.
    const QStringList replay = FilesIn(loggers[0].folder, QStringLiteral("*B.khp"));
    ASSERT_EQ(replay.size(), 1);
    const QByteArray khp = ReadAll(loggers[0].folder + replay[0]);
    const qsizetype from = khp.indexOf("\r\nS,012345,") + 2;
    ASSERT_GT(from, 2);
    const QByteArray map = khp.mid(from, khp.indexOf("\r\n", from) - from);
    EXPECT_TRUE(map.contains("\"FL\xDCSS\"")) << map.toStdString();
    EXPECT_EQ(ReadAll(loggers[0].served + replay[0]), khp);
    EXPECT_EQ(mails[0].attachments().at(replay[0]), khp);
    quint16 crc = 0;
    for (const char b : map.chopped(4)) {
        crc ^= static_cast<unsigned char>(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    EXPECT_EQ(map.right(4), QByteArray::number(crc, 16).toUpper().rightJustified(4, '0'))
        << map.toStdString();
}

// Servers that refuse or cannot be reached: each failure is a box and a log line, the
// run goes on to the next logger, and the unloaded files stay on disk.
TEST_F(DeliveryRun, RefusedAndUnreachableServersAreReportedAndTheRunGoesOn) {
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    peers::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error().toStdString();
    peers::SmtpPeer selfSignedSmtp({.tls = certificates.selfSigned()});
    peers::FtpPeer selfSignedFtp({.tls = certificates.selfSigned()});
    ASSERT_TRUE(selfSignedSmtp.started()) << selfSignedSmtp.error().toStdString();
    ASSERT_TRUE(selfSignedFtp.started()) << selfSignedFtp.error().toStdString();
    const QString scenario = QStringLiteral(
        "model = VX722\n"
        "ident = :526,5\n"
        "channels.A = Temp:degC\n"
        "data.A = 12 from 2026-01-04 00:00:00 every 300 grow 2\n");
    TcpLogger first(Parsed(scenario));
    TcpLogger second(Parsed(scenario));
    auto delivering = [](Record r, const QString& key) {
        return r.row(32, QList<int>(12, 1))
            .set(69, QStringLiteral("1"))
            .set(70, QStringLiteral("1"))
            .set(76, key);
    };
    const QList<Record> records{
        delivering(TcpRecord(At(first), QStringLiteral("VX722"), QStringLiteral("First")),
                   QStringLiteral("::1")),
        delivering(TcpRecord(At(second), QStringLiteral("VX722"), QStringLiteral("Second")),
                   QStringLiteral("::2"))};
    WriteEmailList(QStringLiteral("::1"), QStringLiteral("VX722"), {QStringLiteral("A0=one@site.test")});
    WriteEmailList(QStringLiteral("::2"), QStringLiteral("VX722"), {QStringLiteral("A0=two@site.test")});

    struct Case {
        const char* what;
        QStringList options;
        QString mailFailure;
        QString ftpFailure;
    };
    const testenv::RefusingPort nowhere;
    const Case cases[] = {
        {"wrong mail password, FTP server down",
         ServerOptions(QStringLiteral("Wrong-Mail-9"), smtp.host(), smtp.port(),
                       QStringLiteral("127.0.0.1:") + QString::number(nowhere.port()),
                       ftp.options().password),
         QStringLiteral("Account Name or Password is Incorrect"),
         QStringLiteral("Error Sending Data to FTP Server : Failed to connect")},
        {"unknown mail server, wrong FTP password",
         ServerOptions(smtp.options().password, QStringLiteral("mail.invalid"), 25, ftp.address(),
                       QStringLiteral("Wrong-Ftp-9")),
         QStringLiteral("Can't connect to SMTP Server at mail.invalid"),
         QStringLiteral("Error Sending Data to FTP Server : Access denied")},
        {"certificates that sign themselves",
         ServerOptions(selfSignedSmtp.options().password, selfSignedSmtp.host(), selfSignedSmtp.port(),
                       selfSignedFtp.address(), selfSignedFtp.options().password),
         QStringLiteral("Can't make a secure connection to SMTP Server at 127.0.0.1 : "),
         QStringLiteral("Error Sending Data to FTP Server : ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        Settings(records, c.options);
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QStringList log = Messages();
        const QStringList boxes = kohaul.boxes().filter(QStringLiteral("|critical"));
        for (const QString& failure : {c.mailFailure, c.ftpFailure}) {
            EXPECT_EQ(
                log.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(failure)))
                    .size(),
                2)
                << failure.toStdString() << "\n"
                << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(boxes.filter(QStringLiteral("|") + failure).size(), 2)
                << boxes.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(boxes.size(), 4) << boxes.join(QLatin1Char('\n')).toStdString();
        // Both loggers were unloaded and keep their files.
        for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second")}) {
            const QString folder = home.file(QStringLiteral("UnloadAll/") + name + QLatin1Char('/'));
            EXPECT_FALSE(FilesIn(folder, QStringLiteral("*A.csv")).isEmpty()) << name.toStdString();
        }
        EXPECT_EQ(log.last(), QStringLiteral("Unload completed : not all of the Data was Delivered"));
        // Unloaded, not delivered: a scheduler learns it from the exit code.
        EXPECT_EQ(kohaul.exitCode(), 4);
        EXPECT_FALSE(log.contains(QStringLiteral("Connected to FTP Server")))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Data Sent to FTP Server")));
        for (const QString& secret : {QStringLiteral("Wrong-Mail-9"), QStringLiteral("Wrong-Ftp-9"),
                                      smtp.options().password, ftp.options().password})
            EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(secret));
    }
    EXPECT_TRUE(smtp.messages().empty());
    EXPECT_TRUE(Tree(ftp.root()).empty());
    EXPECT_TRUE(selfSignedSmtp.messages().empty());
    EXPECT_TRUE(Tree(selfSignedFtp.root()).empty());
}

// An FTP server that takes its time over every reply, each well within the time-out: the
// upload goes whole, however long the login's replies take together.
TEST_F(DeliveryRun, AnFtpServerThatAnswersEachReplyWithinTheTimeOutGetsTheData) {
    peers::FtpPeer slow({.replyDelay = 1.2});
    ASSERT_TRUE(slow.started()) << slow.error().toStdString();
    TcpLogger logger(HillScenario(QStringLiteral("Temp:degC")));
    QStringList options = ServerOptions(smtp.options().password, smtp.host(), smtp.port(), slow.address(),
                                        slow.options().password);
    // Real seconds: the greeting, AUTH, USER and PASS alone take twice as long.
    options.replaceInStrings(QStringLiteral("FTPTimeout=20"), QStringLiteral("FTPTimeout=2"));
    Settings({HillRecord(At(logger)).set(70, QStringLiteral("1"))}, options);
    ASSERT_TRUE(kohaul.run({}, 120000)) << kohaul.errors().toStdString();
    const QStringList log = Messages();
    EXPECT_EQ(kohaul.exitCode(), 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
    EXPECT_EQ(log.count(QStringLiteral("Data Sent to FTP Server")), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    const QString folder = home.file(QStringLiteral("UnloadAll/Hill/"));
    const QStringList files = FilesIn(folder, QStringLiteral("*A.csv"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(Tree(slow.root()), (std::map<QString, QByteArray>{{QStringLiteral("NorthSite/Hill/") + files[0],
                                                                 ReadAll(folder + files[0])}}));
}

// An older-series logger writes its dates in its own order (day first, or month first):
// the database holds that date whatever the machine's locale says, days 1 to 12 and 13 to
// 31 alike. Each unload fetches every record again, under another locale.
TEST_F(DeliveryRun, OlderSeriesDatesReachTheDatabaseInTheLoggersOwnOrder) {
    const QString records = QStringLiteral(
        "model = VX722\n"
        "ident = :526,5\n"
        "channels.A = Temp:degC\n"
        "record.A = 2026-03-05 10:00:00; 1.5\n"
        "record.A = 2026-03-28 10:00:04; 4\n"
        "record.A = 2026-12-04 23:59:59; 2.25\n");
    TcpLogger dayFirst(Parsed(records + QStringLiteral("date_order = 1\n")));
    TcpLogger monthFirst(Parsed(records + QStringLiteral("date_order = 2\n")));
    auto logger = [](const TcpLogger& sim, const QString& description, const QString& key) {
        return TcpRecord(At(sim), QStringLiteral("VX722"), description)
            .row(32, QList<int>(12, 1))
            .set(76, key)
            .set(79, QStringLiteral("1"));
    };
    Settings({logger(dayFirst, QStringLiteral("Day"), QStringLiteral("::1")),
              logger(monthFirst, QStringLiteral("Month"), QStringLiteral("::2"))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
    const QString once = QStringLiteral("2026-03-05 10:00:00\n2026-03-28 10:00:04\n2026-12-04 23:59:59");
    QString expected;
    // A locale that writes the month first, then one that writes the day first.
    for (const QString& locale : {QStringLiteral("en_US.UTF-8"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        kohaul.setVariable(QStringLiteral("LC_ALL"), locale);
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
        expected += (expected.isEmpty() ? QString() : QStringLiteral("\n")) + once;
        for (const QString& name : {QStringLiteral("Day"), QStringLiteral("Month")}) {
            const QString database = home.file(QStringLiteral("UnloadAll/") + name + QLatin1Char('/') + name +
                                               QStringLiteral(".mdb"));
            EXPECT_EQ(
                Sqlite3(database, QStringLiteral("SELECT Date || ' ' || Time FROM \"Schedule A\" ORDER BY "
                                                 "rowid")),
                expected)
                << name.toStdString() << "\n"
                << Messages().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The database is locked by another program (the sqlite3 tool in an open transaction) while
// an unload brings two records: the status line shows before the wait for the lock, the
// message names the database and who holds it, and the rows wait in the logger's work file
// (one file per unload, so the data file is no place to keep them). Once released, the
// next unload stores them with its own.
TEST_F(DeliveryRun, ALockedDatabaseKeepsTheRowsUntilTheNextUnload) {
    TcpLogger hill(HillScenario(QStringLiteral("Temp:degC, Humidity:%RH")));
    Settings({HillRecord(At(hill))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
    const QString folder = home.file(QStringLiteral("UnloadAll/Hill/"));
    const QString database = folder + QStringLiteral("Hill.mdb");
    const QString work = folder + QStringLiteral("temp0");
    auto rows = [&database] {
        return Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\""));
    };
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    ASSERT_EQ(rows(), QStringLiteral("2")) << Messages().join(QLatin1Char('\n')).toStdString();

    {
        peers::Sqlite3Lock lock(database);
        ASSERT_TRUE(lock.locked());
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 4) << "unloaded, but not all delivered";
        const QString locked = QStringLiteral("The database ") + database +
                               QStringLiteral(" is locked by sqlite3 (process ") +
                               QString::number(lock.processId()) + QLatin1Char(')');
        const QStringList log = Messages();
        const qsizetype status = log.indexOf(QStringLiteral("Adding Data to Access Database : A ..."));
        const qsizetype message = log.indexOf(locked);
        EXPECT_GE(status, 0) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(message, status) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.value(message + 1),
                  QStringLiteral("2 Rows of Schedule A wait for the Access Database in ") + work);
        EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("|critical")),
                  QStringList{QStringLiteral(" veloMiner KoHaul|") + locked +
                              QStringLiteral(".     |OK|critical")});
        // The file holds this unload's rows under their header; the data file keeps them too.
        QStringList kept = LinesOf(ReadAll(work));
        ASSERT_EQ(kept.size(), 3);
        EXPECT_EQ(kept[0], QStringLiteral("Date,Time,Temp (degC),Humidity (%RH)"));
    }
    EXPECT_EQ(rows(), QStringLiteral("2")) << "nothing stored while it was locked";

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0);
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
    EXPECT_EQ(rows(), QStringLiteral("6")) << "the two that waited, then the two of this unload";
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(DISTINCT Date || Time) FROM \"Schedule A\"")),
              QStringLiteral("6"))
        << "each record once";
    EXPECT_FALSE(QFile::exists(work));
}

// Rows that still wait for a locked database when an unload finds nothing new: that run
// has not delivered all either, and its last words say so with its code (4), not that no
// data was found alone. Once the database is free the rows go in, each once.
TEST_F(DeliveryRun, ARunWithoutNewDataWhoseRowsStillWaitSaysSo) {
    TcpLogger hill(HillScenario(QStringLiteral("Temp:degC, Humidity:%RH")));
    Settings({HillRecord(At(hill))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
    const QString database = home.file(QStringLiteral("UnloadAll/Hill/Hill.mdb"));
    auto rows = [&database] {
        return Sqlite3(database, QStringLiteral("SELECT count(DISTINCT Date || Time) FROM \"Schedule A\""));
    };
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    ASSERT_EQ(rows(), QStringLiteral("2")) << Messages().join(QLatin1Char('\n')).toStdString();
    // The logger logs nothing more after the two records of the next unload.
    hill.logger.schedules().find(QString(), 'A')->growBy = 0;
    {
        peers::Sqlite3Lock lock(database);
        ASSERT_TRUE(lock.locked());
        for (const bool newData : {true, false}) {
            SCOPED_TRACE(newData ? "new data" : "nothing new");
            QFile::remove(home.file(QStringLiteral("kohaul.log")));
            ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
            EXPECT_EQ(kohaul.exitCode(), 4);
            const QStringList log = Messages();
            EXPECT_TRUE(log.contains(QStringLiteral("2 Rows of Schedule A wait for the Access Database in ") +
                                     home.file(QStringLiteral("UnloadAll/Hill/temp0"))))
                << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(
                log.value(log.size() - 1),
                newData ? QStringLiteral("Unload completed : not all of the Data was Delivered")
                        : QStringLiteral("No Data was Found to Unload : not all of the Data was Delivered"));
        }
    }
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0);
    EXPECT_EQ(Messages().value(Messages().size() - 1), QStringLiteral("No Data was Found to Unload"));
    EXPECT_EQ(rows(), QStringLiteral("4"));
}

// The logger's folder may be one others can write to: a symbolic link planted at the name
// of its database (to another database of the user's, or to nothing) is never opened or
// made through, nor is a pipe there waited on. The rows wait, the run ends "unloaded, not
// delivered", and once the name is free again every row is stored once.
TEST_F(DeliveryRun, TheDatabaseIsNeverOpenedThroughWhatIsPlantedAtItsName) {
    TcpLogger hill(HillScenario(QStringLiteral("Temp:degC")));
    Settings({HillRecord(At(hill))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
    const QString folder = home.file(QStringLiteral("UnloadAll/Hill/"));
    const QString database = folder + QStringLiteral("Hill.mdb");
    const QString other = home.file(QStringLiteral("other.mdb"));
    Sqlite3(other, QStringLiteral("CREATE TABLE kept(x); INSERT INTO kept VALUES (4);"));
    const QByteArray otherBytes = ReadAll(other);
    ASSERT_FALSE(otherBytes.isEmpty());
    const QString nowhere = home.file(QStringLiteral("made-through-a-link.mdb"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        const char* what;
        std::function<bool()> plant;
        QString reason;
    } cases[] = {
        {"a link to another database", [&] { return QFile::link(other, database); },
         QStringLiteral("Symbolic link refused")},
        {"a link to nothing", [&] { return QFile::link(nowhere, database); },
         QStringLiteral("Symbolic link refused")},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(database).constData(), 0600) == 0; },
         QStringLiteral("Not a regular file, refused")},
    };
    int waiting = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(kohaul.run()) << "no hang; " << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 4);
        waiting += 2;
        const QStringList log = Messages();
        EXPECT_TRUE(log.contains(QStringLiteral("Cannot open the database ") + database +
                                 QStringLiteral(": ") + c.reason))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.contains(QString::number(waiting) +
                                 QStringLiteral(" Rows of Schedule A wait for the Access Database in ") +
                                 folder + QStringLiteral("temp0")))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ReadAll(other), otherBytes);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        ASSERT_TRUE(QFile::remove(database));
    }

    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(DISTINCT Date || Time) FROM \"Schedule A\"")),
              QString::number(waiting + 2))
        << "the rows that waited and this unload's, each once";
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
              QString::number(waiting + 2));
}

// A logger program that names a channel twice: the schedule's table cannot be made. With
// message boxes off the log says so and how many rows wait. Once the program names its
// channels apart, the rows of the old columns are reported as never to be stored, and
// the new ones are stored.
TEST_F(DeliveryRun, ATableThatCannotBeMadeIsReportedAndItsRowsWait) {
    auto scenario = [](const QString& channels, int records) {
        return Parsed(QStringLiteral("model = VX722\n"
                                     "ident = :526,5\n"
                                     "channels.A = %1\n"
                                     "data.A = %2 from 2026-01-04 00:00:00 every 300\n")
                          .arg(channels)
                          .arg(records));
    };
    auto settings = [this](const TcpLogger& sim) {
        QStringList options = BaseOptions();
        options.removeAll(QStringLiteral("ShowMessages=True"));
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(options + QStringList{QStringLiteral("ShowMessages=False"),
                                                        QStringLiteral("RunKoHaulOnStartup=True"),
                                                        QStringLiteral("ExitAfterUnload=True")}));
        home.writeFile(QStringLiteral("found.ini"), FoundIni({HillRecord(At(sim))}));
    };
    const QString folder = home.file(QStringLiteral("UnloadAll/Hill/"));
    const QString database = folder + QStringLiteral("Hill.mdb");
    const QString work = folder + QStringLiteral("temp0");
    auto twice = std::make_unique<TcpLogger>(scenario(QStringLiteral("Temp:degC, Temp:degC"), 3));
    settings(*twice);
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    QStringList log = Messages();
    EXPECT_TRUE(
        log.contains(QStringLiteral("The Table Schedule A could not be Added to the Access Database ") +
                     database + QStringLiteral(" : Field defined more than once: Temp (degC)")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("3 Rows of Schedule A wait for the Access Database in ") + work));
    EXPECT_TRUE(kohaul.boxes().isEmpty());

    auto apart = std::make_unique<TcpLogger>(scenario(QStringLiteral("Temp:degC, Flow:l/s"), 5));
    twice.reset();
    settings(*apart);
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    log = Messages();
    EXPECT_TRUE(
        log.contains(QStringLiteral("3 Rows of ") + work +
                     QStringLiteral(" could not be Stored : their columns are no longer those of table "
                                    "Schedule A")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT name FROM pragma_table_info('Schedule A')")),
              QStringLiteral("Date\nTime\nTemp (degC)\nFlow (l/s)"));
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("2"))
        << "the two new records";
    EXPECT_FALSE(QFile::exists(work));
}

// Loggers without descriptions: a serial one on COM 3, and two at one address on different
// ports. On the FTP server as on the disk each has its own folder, named as the site's
// scripts expect ("com3/VX722" on the server, "ComPort3/VX722" on the disk; the address with
// "_" for "."), the second at the address with its key's digits added where it would meet
// the first, so neither's page nor its one data file (sched<L>.csv) replaces the other's.
TEST_F(DeliveryRun, LoggersUploadIntoFoldersOfTheirOwn) {
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    const QString scenario = QStringLiteral(
        "model = VX722\n"
        "ident = :526,5\n"
        "channels.A = Temp:degC\n"
        "channels.B = Rain:mm\n"
        "data.A = %1 from 2026-01-04 00:00:00 every 300\n"
        "data.B = 2 from 2026-01-04 00:00:00 every 3600\n");
    TcpLogger first(Parsed(scenario.arg(3)));
    TcpLogger second(Parsed(scenario.arg(4)));
    LoggerSimProcess pump(home.root(), QStringLiteral("pump"), scenario.arg(5).toUtf8(), true);
    ASSERT_TRUE(pump.started());
    home.writeFile(QStringLiteral("comports.ini"), "COM3=" + pump.endpoint().toUtf8() + "\r\n");
    QList<int> ab(12, 0);
    ab[0] = ab[1] = 1;
    QList<int> onlyA(12, 0);
    onlyA[0] = 1;
    auto logger = [&](Record record, const QString& key) {
        return record.row(8, ab)
            .row(32, ab)
            .row(44, onlyA)
            .row(56, QList<int>(12, 10))
            .set(70, QStringLiteral("1"))
            .set(76, key);
    };
    Settings({logger(SerialRecord(3, QStringLiteral("VX722"), QString()), QStringLiteral("::1")),
              logger(TcpRecord(At(first), QStringLiteral("VX722"), QString()), QStringLiteral("::2")),
              logger(TcpRecord(At(second), QStringLiteral("VX722"), QString()), QStringLiteral("::3"))},
             GoodServers() + QStringList{QStringLiteral("SaveToOneFile=True")});
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
    EXPECT_EQ(Messages().count(QStringLiteral("Data Sent to FTP Server")), 3);

    const struct {
        QString local;
        QString served;
    } folders[] = {
        {QStringLiteral("ComPort3/VX722/"), QStringLiteral("com3/VX722/")},
        {QStringLiteral("127_0_0_1/VX722/"), QStringLiteral("127_0_0_1/VX722/")},
        {QStringLiteral("127_0_0_1/VX722_key3/"), QStringLiteral("127_0_0_1/VX722_key3/")},
    };
    std::map<QString, QByteArray> expected;
    QSet<QByteArray> pages;
    for (const auto& folder : folders) {
        const QString local = home.file(QStringLiteral("UnloadAll/") + folder.local);
        const QByteArray page = ReadAll(local + QStringLiteral("html/A.htm"));
        EXPECT_FALSE(page.isEmpty()) << folder.local.toStdString();
        pages.insert(page);
        expected[QStringLiteral("NorthSite/") + folder.served + QStringLiteral("A.htm")] = page;
        expected[QStringLiteral("NorthSite/") + folder.served + QStringLiteral("schedB.csv")] =
            ReadAll(local + QStringLiteral("schedB.csv"));
    }
    EXPECT_EQ(Tree(ftp.root()), expected);
    EXPECT_EQ(pages.size(), 3) << "three different pages";
}

// With one file per schedule and the database on, a replay schedule writes no database
// work file (its lines are no rows of a table), and one that earlier versions left there
// is not taken for rows: switched to CSV, the schedule's rows reach the database. A
// job-based schedule whose unload brings no record leaves no work files behind.
TEST_F(DeliveryRun, WorkFilesOfTheDatabaseAndOfATransferDoNotStay) {
    TcpLogger pump(
        Parsed(QStringLiteral("model = VX722\n"
                              "ident = :526,5\n"
                              "channels.A = Temp:degC\n"
                              "channels.B = Rain:mm\n"
                              "data.A = 3 from 2026-01-04 00:00:00 every 300 grow 1\n"
                              "data.B = 4 from 2026-01-04 00:00:00 every 3600 grow 2\n")));
    TcpLogger tank(Parsed(JobScenario(QStringLiteral("Temp:degC, Flow:l/s"), 12)));
    QList<int> ab(12, 0);
    ab[0] = ab[1] = 1;
    QList<int> onlyA(12, 0);
    onlyA[0] = 1;
    auto pumpRecord = [&](const QList<int>& csv) {
        return TcpRecord(At(pump), QStringLiteral("VX722"), QStringLiteral("Pump"))
            .row(8, ab)
            .row(20, ab)
            .row(32, csv)
            .set(76, QStringLiteral("::3"))
            .set(79, QStringLiteral("1"));
    };
    const Record tankRecord = DeliveringRecord(At(tank), false).set(79, QStringLiteral("0"));
    const QStringList options{QStringLiteral("RunKoHaulOnStartup=True"),
                              QStringLiteral("ExitAfterUnload=True"), QStringLiteral("SaveToOneFile=True")};
    const QString base = home.file(QStringLiteral("UnloadAll/"));
    const QString pumpFolder = base + QStringLiteral("Pump/");
    const QString database = pumpFolder + QStringLiteral("Pump.mdb");

    // B as a replay file, twice: no work file of the database grows for it.
    Settings({pumpRecord(onlyA), tankRecord}, options);
    for (const int unload : {1, 2}) {
        SCOPED_TRACE(unload);
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
        EXPECT_EQ(FilesIn(pumpFolder, QStringLiteral("temp*")), QStringList());
        EXPECT_EQ(FilesIn(base, QStringLiteral("temp*")), QStringList());
        // The second unload brings the tank's B nothing new: its page's work file goes too.
        EXPECT_EQ(FilesIn(base + QStringLiteral("North Tank/html/"), QStringLiteral("htmldata*")),
                  QStringList());
    }
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("4"));

    // Replay lines an earlier version kept for the database; then B turns to CSV.
    QFile left(pumpFolder + QStringLiteral("temp1"));
    const QByteArray replayLines = "R,B,820800000,1.5\r\nR,B,820803600,1.75\r\n";
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    ASSERT_EQ(left.write(replayLines), replayLines.size());
    left.close();
    Settings({pumpRecord(ab), tankRecord}, options);
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("critical")), QStringList());
    // Every record of B: as a CSV schedule it keeps a last-unload time of its own.
    const QStringList linesB = LinesOf(ReadAll(pumpFolder + QStringLiteral("schedB.csv")));
    ASSERT_GE(linesB.size(), 2);
    EXPECT_EQ(Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule B\"")),
              QString::number(linesB.size() - 1));
    EXPECT_EQ(FilesIn(pumpFolder, QStringLiteral("temp*")), QStringList());
}
