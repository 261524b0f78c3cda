/*
 * Tests the FTP delivery of unloaded files. UploadToFTP takes an Inet control, a target (server,
 * user, password, timeout, site and logger folders) and a list of schedules, and puts each
 * selected schedule with data into site and logger folders on a local FTP peer. The other tests
 * cover login, connection and timeout failures, a server that keeps a file cut short, files not
 * written whole, a stop during a request, and TLS with certificate checks. The folder-name and
 * timeout helpers are tested directly, and SendUnloadToFTP builds its target from the options and
 * slot 1. The fixture's Tree turns the peer's served folder into a sorted list for comparison.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/Inet.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/FtpPeer.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SilentPeer.h"
#include "tests/peers/TestCertificates.h"
#include "tests/unload_delivery/DeliveryTest.h"
#include "unload/delivery/modFTP.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modOptions.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

using modFTP::FtpSchedule;
using modFTP::FtpTarget;

namespace {

// Adds a target builder, a listing of the served folder and one Inet control shared by every
// upload within a test.
class FtpTest : public deliverytest::DeliveryTest {
protected:
    FtpTarget Target(const peers::FtpPeer& ftp) {
        FtpTarget t;
        // Spaces are padded around the server, after the user and before the password. The uploads
        // are expected to succeed with these values, so the upload must trim them.
        t.serverName = QStringLiteral(" ") + ftp.address() + QStringLiteral(" ");
        t.userName = ftp.options().user + QStringLiteral(" ");
        t.password = QStringLiteral(" ") + ftp.options().password;
        t.timeoutSeconds = 10;
        t.siteId = QStringLiteral("North Site");
        // The default logger folders are two levels deep; cases change this per upload.
        t.loggerFolders = {QStringLiteral("ComPort3"), QStringLiteral("VX722")};
        // The options hold the password, so the messages and the log mask it.
        modOptions::FTPPassword = ftp.options().password;
        return t;
    }
    // Every file below the served folder, as "path: bytes".
    static QStringList Tree(const QString& root) {
        QStringList files;
        // Walks every file below the root, with each path made relative by dropping the root and
        // the separator that follows it.
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            files << path.mid(root.size() + 1) + QStringLiteral(": ") + QString::fromLatin1(f.readAll());
        }
        // Sorting makes the comparison independent of the order the directory walk returns.
        files.sort();
        return files;
    }
    platform::Inet inet;
};

}  // namespace

TEST_F(FtpTest, UploadsEachSelectedScheduleWithDataIntoTheSiteAndLoggerFolders) {
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    const QString a = WriteFile(QStringLiteral("Tank 1/13122026A.csv"), "A1\r\n");
    const QString pageX = WriteFile(QStringLiteral("Tank 1/html/X.htm"), "<p>X</p>");
    // The fields of each schedule are its letter, whether it is selected, whether it has data, its
    // local file, and a text that stays empty here. Only A and X are both selected and with data.
    // B has data but is not selected, C is selected without data, and D has no file.
    const std::vector<FtpSchedule> schedules = {
        {QLatin1Char('A'), true, true, a, {}},
        {QLatin1Char('B'), true, false, WriteFile(QStringLiteral("Tank 1/B.csv"), "never sent"), {}},
        {QLatin1Char('C'), false, true, WriteFile(QStringLiteral("Tank 1/C.csv"), "not selected"), {}},
        {QLatin1Char('D'), false, false, QString(), {}},
        {QLatin1Char('X'), true, true, pageX, {}},
    };
    struct Case {
        const char* what;
        std::function<void(FtpTarget&)> change;
        QString folder;
    };
    // The site " North Site " becomes NorthSite. The climbing "../../..\Tank/2" loses its dots and
    // slashes and becomes Tank2. A blank site becomes "default".
    const std::vector<Case> cases = {
        {"one level", [](FtpTarget& t) { t.loggerFolders = {QStringLiteral("Tank 1")}; },
         QStringLiteral("NorthSite/Tank 1/")},
        {"two levels",
         [](FtpTarget& t) {
             t.loggerFolders = {QStringLiteral("192_168_1_20_7700"), QStringLiteral("VX722")};
         },
         QStringLiteral("NorthSite/192_168_1_20_7700/VX722/")},
        {"two levels again", [](FtpTarget&) {}, QStringLiteral("NorthSite/ComPort3/VX722/")},
        {"a folder that climbs", [](FtpTarget& t) { t.loggerFolders = {QStringLiteral("../../..\\Tank/2")}; },
         QStringLiteral("NorthSite/Tank2/")},
        {"no site", [](FtpTarget& t) { t.siteId = QStringLiteral("   "); },
         QStringLiteral("default/ComPort3/VX722/")},
    };
    QStringList expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpTarget target = Target(ftp);
        c.change(target);
        EXPECT_TRUE(modFTP::UploadToFTP(inet, target, schedules))
            << BoxTexts().join(QLatin1Char('|')).toStdString();
        // Each case adds A's file and X's page under its own folder, giving ten files from five
        // cases.
        expected << c.folder + QStringLiteral("13122026A.csv: A1\r\n")
                 << c.folder + QStringLiteral("X.htm: <p>X</p>");
    }
    // A second upload of the same logger enters the existing folders and replaces the files.
    WriteFile(QStringLiteral("Tank 1/13122026A.csv"), "A2\r\n");
    FtpTarget again = Target(ftp);
    again.loggerFolders = {QStringLiteral("Tank 1")};
    EXPECT_TRUE(modFTP::UploadToFTP(inet, again, schedules));
    // Index 0 is the one-level case's A file, the folder the second upload reuses, so the replaced
    // content is expected there.
    expected.replace(0, QStringLiteral("NorthSite/Tank 1/13122026A.csv: A2\r\n"));
    expected.sort();
    EXPECT_EQ(Tree(ftp.root()), expected);

    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    // The count is 6: one success line per upload call, from the five cases plus the repeat. The
    // clear-login line and the "X" sending line are also counted once per call.
    EXPECT_EQ(Log().count(QStringLiteral("Data Sent to FTP Server")), 6);
    // The server offers no TLS: each session's login went in the clear, and the log says so.
    EXPECT_EQ(Log().count(QStringLiteral("Logged in to FTP Server at ") + ftp.address() +
                          QStringLiteral(" without encryption: the server offers no secure connection (AUTH "
                                         "TLS), so the user name and password went in the clear")),
              6)
        << Log().toStdString();
    EXPECT_EQ(Log().count(QStringLiteral("Sending Data to FTP Server : X ...")), 6);
    // B is not selected, so it is never logged as sent.
    EXPECT_FALSE(Log().contains(QStringLiteral("Sending Data to FTP Server : B")));
}

TEST_F(FtpTest, FailuresAreReportedAndNeverCountAsSent) {
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    peers::SilentPeer silent;
    ASSERT_TRUE(silent.started());
    const QString a = WriteFile(QStringLiteral("data/A.csv"), "A\r\n");
    struct Case {
        const char* what;
        std::function<void(FtpTarget&)> change;
        std::vector<FtpSchedule> schedules;
        QString box;
    };
    // RefusingPort gives a local port where a connection is refused.
    const testenv::RefusingPort nowhere;
    // A wrong password expects the server's 530 in the box. A refused port expects a connect
    // failure. A silent peer with a 1-second timeout is checked only by the box prefix. A missing
    // local file is named in the box, while B, which reuses A's file, still goes.
    const std::vector<Case> cases = {
        {"wrong password",
         [](FtpTarget& t) { t.password = QStringLiteral("Wrong-Pass-9"); },
         {{QLatin1Char('A'), true, true, a, {}}},
         QStringLiteral("Error Sending Data to FTP Server : Access denied: 530")},
        {"server down",
         [&](FtpTarget& t) { t.serverName = QStringLiteral("127.0.0.1:%1").arg(nowhere.port()); },
         {{QLatin1Char('A'), true, true, a, {}}},
         QStringLiteral("Error Sending Data to FTP Server : Failed to connect")},
        {"server silent",
         [&](FtpTarget& t) {
             t.serverName = QStringLiteral("127.0.0.1:%1").arg(silent.port());
             t.timeoutSeconds = 1;
         },
         {{QLatin1Char('A'), true, true, a, {}}},
         QStringLiteral("Error Sending Data to FTP Server : ")},
        {"local file missing",
         [](FtpTarget&) {},
         {{QLatin1Char('A'), true, true, QStringLiteral("/no/such/A.csv"), {}},
          {QLatin1Char('B'), true, true, a, {}}},
         QStringLiteral("Error Sending Data to FTP Server : Cannot read the local file /no/such/A.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // The success lines are counted before each case, so the case can be checked to add none,
        // even when another of its schedules reached the server.
        const qsizetype sentBefore = Log().count(QStringLiteral("Data Sent to FTP Server"));
        FtpTarget target = Target(ftp);
        target.loggerFolders = {QStringLiteral("Tank 1")};
        c.change(target);
        // The 15-second bound means the silent server must give up after its 1-second request
        // timeout rather than waiting on.
        platform::Stopwatch watch;
        EXPECT_FALSE(modFTP::UploadToFTP(inet, target, c.schedules));
        EXPECT_LT(watch.elapsedMs(), 15000);
        // Each failing upload must show exactly one box, whatever the cause.
        ASSERT_EQ(BoxTexts().size(), 1) << BoxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(BoxTexts()[0].startsWith(c.box)) << BoxTexts()[0].toStdString();
        EXPECT_EQ(Log().count(QStringLiteral("Data Sent to FTP Server")), sentBefore);
    }
    // The other schedule of the last case still went.
    EXPECT_TRUE(QFile::exists(ftp.root() + QStringLiteral("/NorthSite/Tank 1/A.csv")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Wrong-Pass-9")));
    EXPECT_FALSE(Log().contains(ftp.options().password));
}

// A file the server answers 226 to has gone only when the server keeps what was sent, where
// it says what it keeps (SIZE); a server without SIZE is taken at its word.
TEST_F(FtpTest, AFileTheServerKeepsCutIsNotSent) {
    // The 4 bytes "A1\r\n" are sent. keepStor makes the peer keep only that many bytes of a STOR,
    // and its SIZE reply reports them as "213 n".
    const QString a = WriteFile(QStringLiteral("data/A.csv"), "A1\r\n");
    struct Case {
        const char* what;
        peers::FtpPeerOptions server;
        QString box;  // empty: sent
    };
    const std::vector<Case> cases = {
        {"keeps part",
         {.keepStor = 1},
         QStringLiteral("Error Sending Data to FTP Server : The server keeps 1 of the 4 bytes sent (213 1)")},
        {"keeps nothing",
         {.keepStor = 0},
         QStringLiteral("Error Sending Data to FTP Server : The server keeps 0 of the 4 bytes sent (213 0)")},
        {"without SIZE", {.keepStor = 1, .refuseSize = true}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // A new peer is started per case, because the server options differ.
        peers::FtpPeer ftp(c.server);
        ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
        const qsizetype sentBefore = Log().count(QStringLiteral("Data Sent to FTP Server"));
        // The upload returns true exactly when no box is expected.
        EXPECT_EQ(modFTP::UploadToFTP(inet, Target(ftp), {{QLatin1Char('A'), true, true, a, {}}}),
                  c.box.isEmpty());
        EXPECT_EQ(BoxTexts(),
                  c.box.isEmpty() ? QStringList() : QStringList{c.box + QStringLiteral(".     ")});
        // A success line is added only in the without-SIZE case.
        EXPECT_EQ(Log().count(QStringLiteral("Data Sent to FTP Server")),
                  sentBefore + (c.box.isEmpty() ? 1 : 0));
    }
}

// A schedule whose file this unload could not write whole is not sent, and the log says so;
// the logger's other schedules go.
TEST_F(FtpTest, AFileNotWrittenWholeIsNotSent) {
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    const QString a = WriteFile(QStringLiteral("data/A.csv"), "A1\r\n");
    const QString b = WriteFile(QStringLiteral("data/B.csv"), "B1\r\n");
    const QString page = WriteFile(QStringLiteral("data/html/C.htm"), "<p>C</p>");
    // A non-empty fifth field says which file of that schedule was not written whole, and the
    // schedule is skipped. Only A reaches the server, and the call returns false without a box.
    EXPECT_FALSE(
        modFTP::UploadToFTP(inet, Target(ftp),
                            {{QLatin1Char('A'), true, true, a, {}},
                             {QLatin1Char('B'), true, true, b, QStringLiteral("its Data File")},
                             {QLatin1Char('C'), true, true, page, QStringLiteral("its HTML Page")}}));
    EXPECT_EQ(Tree(ftp.root()), QStringList{QStringLiteral("NorthSite/ComPort3/VX722/A.csv: A1\r\n")});
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    for (const QString& said :
         {QStringLiteral(
              "Schedule B is not Sent to the FTP Server : its Data File could not be Written whole"),
          QStringLiteral(
              "Schedule C is not Sent to the FTP Server : its HTML Page could not be Written whole")})
        EXPECT_EQ(Log().count(said), 1) << Log().toStdString();
    // Although A reached the server, the run logs no "Data Sent" line.
    EXPECT_FALSE(Log().contains(QStringLiteral("Data Sent to FTP Server")));
}

// A silent peer with a 60-second timeout, and a single-shot timer that sets StopRequested after
// 500 ms. The timer can only fire while the upload keeps processing events as it waits.
TEST_F(FtpTest, AStopCancelsTheWaitingRequest) {
    peers::SilentPeer silent;
    ASSERT_TRUE(silent.started());
    // The target is built by hand, with no user, password or site.
    FtpTarget target;
    target.serverName = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    target.timeoutSeconds = 60;
    target.loggerFolders = {QStringLiteral("Tank 1")};
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [] { modUnloadState::StopRequested = true; });
    stop.start(500);
    platform::Stopwatch watch;
    EXPECT_FALSE(
        modFTP::UploadToFTP(inet, target, {{QLatin1Char('A'), true, true, QStringLiteral("/x"), {}}}));
    EXPECT_LT(watch.elapsedMs(), 5000);
    // After the stop, the Inet control has no request left running, and no box is shown for the
    // stop.
    EXPECT_FALSE(inet.StillExecuting());
    EXPECT_TRUE(BoxTexts().isEmpty());
    EXPECT_FALSE(Log().contains(QStringLiteral("Data Sent to FTP Server")));
}

TEST(FtpNames, TimeOutsAndFolderNames) {
    // Timeouts are rounded half to even, so 7.5 gives 8 and 6.5 gives 6. Any option that rounds to
    // 0 or below, such as 0, -3 or 0.4, falls back to 30 seconds.
    const std::vector<std::pair<double, int>> timeouts = {{7.5, 8}, {6.5, 6},  {0, 30},
                                                          {-3, 30}, {0.4, 30}, {1, 1}};
    for (const auto& [option, seconds] : timeouts)
        EXPECT_EQ(modFTP::RequestTimeoutSeconds(option), seconds) << option;
    // SiteFolder removes the spaces. A site with nothing left after dots are removed, such as
    // "..", becomes "default".
    EXPECT_EQ(modFTP::SiteFolder(QStringLiteral(" North Site ")), QStringLiteral("NorthSite"));
    EXPECT_EQ(modFTP::SiteFolder(QStringLiteral("..")), QStringLiteral("default"));
    // FolderName drops slashes, backslashes and dots, so "a/..\b....c" keeps only "abc".
    EXPECT_EQ(modFTP::FolderName(QStringLiteral("a/..\\b....c")), QStringLiteral("abc"));
}

// The run's upload of the current logger: the server from the options, the files from
// what its unload left, an HTML page in place of its schedule's data file; the site
// name used stays in SiteID for the e-mails that follow.
TEST_F(FtpTest, TheCurrentLoggersFilesGoThroughTheStartUpWindowsControl) {
    peers::FtpPeer ftp;
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    namespace vms = modVeloMinerSettings;
    // The server, user, password and timeout are taken from the options, not from a target built
    // by hand.
    modOptions::FTPServername = ftp.address();
    modOptions::FTPUserName = ftp.options().user;
    modOptions::FTPPassword = ftp.options().password;
    modOptions::FTPTimeout = 10;
    modOptions::SiteID = QStringLiteral(" North Site ");
    // A job-based logger on TCP without a description: A and X with data, X with a page;
    // on the server its folders are its host's and its model's, as on the disk.
    UseLogger(QStringLiteral("::5"), QStringLiteral("VX422"), QString(), QStringLiteral("10_0_0_5/VX422/"));
    vms::IsNetworkAddress[1] = true;
    vms::VeloMinerLinkType[1] = links::LinkType::Ethernet;
    vms::IpAddress[1] = QStringLiteral("10.0.0.5");
    vms::IpPort[1] = QStringLiteral("7700");
    // The expected server folders are 10_0_0_5 and VX422: the host with dots replaced by
    // underscores, without the port.
    vms::PortOrAddress[1] = QStringLiteral("10.0.0.5:7700");
    // Index 0 is A with data, index 1 is B selected without data, and index 11 is X of the
    // job-based series.
    UseSchedule(0, QStringLiteral("schedA.csv"), "Date,Time,uSec,Temp (degC)\r\n2026/01/05,00:00:00,0,1\r\n");
    UseSchedule(1, QStringLiteral("schedB.csv"), QByteArray(), false);
    UseSchedule(11, QStringLiteral("schedX.csv"), "not sent: the page goes");
    // With HTML output on for X, the page goes to the server instead of schedX.csv, which stays
    // off the server.
    vms::HtmlOutput[1][11] = 1;
    modScheduleFiles::HtmlFilePath[1][11] =
        WriteFile(QStringLiteral("10_0_0_5/VX422/html/X.htm"), "<table></table>");

    EXPECT_TRUE(modFTP::SendUnloadToFTP()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Tree(ftp.root()),
              (QStringList{QStringLiteral("NorthSite/10_0_0_5/VX422/X.htm: <table></table>"),
                           QStringLiteral("NorthSite/10_0_0_5/VX422/schedA.csv: Date,Time,uSec,Temp "
                                          "(degC)\r\n2026/01/05,00:00:00,0,1\r\n")}));
    // SendUnloadToFTP writes the cleaned site name back into SiteID.
    EXPECT_EQ(modOptions::SiteID, QStringLiteral("NorthSite"));
    // This call uses the taskbar's own Inet1 control, which is idle once the call returns.
    EXPECT_FALSE(frmTaskbar::instance().Inet1.StillExecuting());
    EXPECT_TRUE(Log().contains(QStringLiteral("Data Sent to FTP Server")));
    EXPECT_FALSE(Log().contains(ftp.options().password));

    // Nothing is sent after a stop; an empty site is "default" for the e-mails too.
    modUnloadState::StopRequested = true;
    EXPECT_FALSE(modFTP::SendUnloadToFTP());
    modUnloadState::StopRequested = false;
    modOptions::SiteID = QStringLiteral("  ");
    // With the server stopped, the third call fails, but the blank site has already been rewritten
    // to "default".
    ftp.stop();
    EXPECT_FALSE(modFTP::SendUnloadToFTP());
    EXPECT_EQ(modOptions::SiteID, QStringLiteral("default"));
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].startsWith(QStringLiteral("Error Sending Data to FTP Server : ")));
}

// A server that takes AUTH TLS gets the login and the files only over TLS, once its
// certificate is found good for its name and signed by a trusted authority; a certificate
// that is not fails the upload with the reason, before the password is sent. A server that
// takes the login over TLS but refuses to secure the data connections (PROT P answered 534)
// gets the files in the clear, and the log says so.
TEST_F(FtpTest, AServerThatOffersTlsGetsThePasswordOnlyOverIt) {
    peers::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error().toStdString();
    // The test authority is trusted for this scope, so the server's own certificate passes and the
    // others fail on name or signer.
    const peers::TrustAuthority trust(certificates.authority());
    const QString a = WriteFile(QStringLiteral("Tank 1/13122026A.csv"), "A1\r\n");
    const std::vector<FtpSchedule> schedules = {{QLatin1Char('A'), true, true, a, {}}};
    struct Case {
        const char* what;
        QString certificate;
        QString reason;  // part of the failure's text; empty: the upload goes
        bool refuseProtP = false;
    };
    const Case cases[] = {
        {"the server's own certificate", certificates.server(), QString()},
        {"a certificate for another name", certificates.otherName(), QStringLiteral("127.0.0.1")},
        {"a certificate that signed itself", certificates.selfSigned(), QStringLiteral("certificate")},
        {"data connections in the clear", certificates.server(), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // Removing the log lets each case count its own lines from zero.
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        // The peer offers AUTH TLS with the case's certificate. With refuseProtP, it answers PROT
        // P with 534.
        peers::FtpPeer ftp({.tls = c.certificate, .refuseProtP = c.refuseProtP});
        ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
        FtpTarget target = Target(ftp);
        target.loggerFolders = {QStringLiteral("Tank 1")};
        const bool sent = modFTP::UploadToFTP(inet, target, schedules);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(sent) << BoxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Tree(ftp.root()),
                      QStringList{QStringLiteral("NorthSite/Tank 1/13122026A.csv: A1\r\n")});
            // The peer records which channel each command arrived on; "PASS tls" means the
            // password went over TLS.
            EXPECT_TRUE(ftp.events().contains(QStringLiteral("PASS tls")))
                << ftp.events().join(QLatin1Char(' ')).toStdString();
            // The single STOR goes over TLS, or in the clear when PROT P is refused.
            EXPECT_EQ(ftp.events().filter(QStringLiteral("STOR")),
                      QStringList{c.refuseProtP ? QStringLiteral("STOR plain") : QStringLiteral("STOR tls")});
            const QString clear = QStringLiteral("Data sent to FTP Server at ") + ftp.address() +
                                  QStringLiteral(
                                      " without encryption: the server took the login over a secure "
                                      "connection but refused to secure the data connection (PROT P), so "
                                      "the files went in the clear");
            // The data-in-the-clear line is logged once only when PROT P was refused. With full
            // TLS, no "without encryption" line appears at all.
            EXPECT_EQ(Log().count(clear), c.refuseProtP ? 1 : 0) << Log().toStdString();
            EXPECT_EQ(Log().count(QStringLiteral("without encryption")), c.refuseProtP ? 1 : 0);
            EXPECT_TRUE(Log().contains(QStringLiteral("Data Sent to FTP Server")));
        } else {
            EXPECT_FALSE(sent);
            ASSERT_EQ(BoxTexts().size(), 1);
            EXPECT_TRUE(BoxTexts()[0].startsWith(QStringLiteral("Error Sending Data to FTP Server : ")));
            EXPECT_TRUE(BoxTexts()[0].contains(c.reason)) << BoxTexts()[0].toStdString();
            EXPECT_TRUE(Tree(ftp.root()).isEmpty());
            // A certificate that fails the check ends the session before any PASS, so the password
            // is never sent.
            EXPECT_TRUE(ftp.events().filter(QStringLiteral("PASS")).isEmpty())
                << ftp.events().join(QLatin1Char(' ')).toStdString();
        }
        // In no case may the password go in the clear, and it must never reach the log.
        EXPECT_FALSE(ftp.events().contains(QStringLiteral("PASS plain")));
        EXPECT_FALSE(Log().contains(ftp.options().password));
    }
}
