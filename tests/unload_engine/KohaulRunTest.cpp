// The kohaul executable run to its end against simulated loggers, checked by what a
// user sees: kohaul.log, the boxes, smart.ini, the programs it starts and what the
// loggers were sent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/PasswordProtection.h"
#include "platform/SerialLock.h"
#include "platform/SmallFile.h"
#include "platform/TextFile.h"
#include "tests/common/TestEnv.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using unloadtest::TcpLogger;

const QString kSummaryNoData = QStringLiteral("No Data was Found to Unload");
// The last words of a run a logger of which was not reached, as its exit code 2 says.
const QString kSummaryIncomplete = QStringLiteral("Unload incomplete");

QString Box(const QString& text, const char* icon) {
    return QStringLiteral(" veloMiner KoHaul|") + text + QStringLiteral(".     |OK|") + QLatin1String(icon);
}

QString At(const TcpLogger& logger) {
    return QStringLiteral("127.0.0.1:") + logger.port();
}

// Every line the logger received, without line ends.
QStringList Commands(const sim::LoggerSim& logger) {
    QStringList lines;
    for (const QByteArray& line : logger.commandsReceived())
        lines << QString::fromLatin1(line);
    return lines;
}

const QStringList kLogon{QStringLiteral("Q"), QStringLiteral("/H/m/z STATUS1"), QStringLiteral("Q STATUS1"),
                         QStringLiteral("/H TEST0")};
// The data details of a logger that holds no data: the older series probes its selected
// schedule A; the job-based series, running no job, asks for its job list.
const QStringList kOlderDetails{QStringLiteral("P31"),          QStringLiteral("STATUS10"),
                                QStringLiteral("/h/U STATUS1"), QStringLiteral("STATUS10"),
                                QStringLiteral("/H STATUS1"),   QStringLiteral("2SV"),
                                QStringLiteral("4SV"),          QStringLiteral("/M/r STATUS1"),
                                QStringLiteral("UA"),           QStringLiteral("/m STATUS1")};
const QStringList kJobDetails{QStringLiteral("STATUS10"), QStringLiteral("/h/U STATUS1"),
                              QStringLiteral("STATUS10"), QStringLiteral("/H STATUS1"),
                              QStringLiteral("STATUS14"), QStringLiteral("CURJOB"),
                              QStringLiteral("DIRJOBS")};
const QString kDetails = QStringLiteral("Getting Data Details ...");
const QString kNoJobs = QStringLiteral("There were no jobs found in the VX422");

QByteArray Lines(const QStringList& commands) {
    return (commands.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

class KohaulRun : public ::testing::Test {
protected:
    void settings(const QList<Record>& records, const QStringList& options) {
        home.writeFile(QStringLiteral("options.ini"), OptionsIni(BaseOptions() + options));
        home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
    }
    QStringList messages() const { return LogMessages(home); }
    QString smartIni() const { return QString::fromUtf8(home.readFile(QStringLiteral("smart.ini"))); }

    testenv::TempHome home;
    Kohaul kohaul{home};
};

// A logger on TCP and one on a serial line, each served by the logger-sim executable:
// both are logged on in slot order and the run ends with its summary.
TEST_F(KohaulRun, TcpAndSerialLoggersAreLoggedOnAndSummarised) {
    LoggerSimProcess tank(home.root(), QStringLiteral("tank"), "model = VX422\n", false);
    LoggerSimProcess pump(home.root(), QStringLiteral("pump"), "model = VX722\nident = :526,5\n", true);
    ASSERT_TRUE(tank.started());
    ASSERT_TRUE(pump.started());
    home.writeFile(QStringLiteral("comports.ini"), "COM3=" + pump.endpoint().toUtf8() + "\r\n");

    // The program after the unload lies in a folder with a blank in its name and takes
    // an argument with a blank: it gets an argument list, not a shell line.
    const QString program = home.root() + QStringLiteral("/after tools/notify.sh");
    QDir().mkpath(QFileInfo(program).path());
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    const QString tankAt = QStringLiteral("127.0.0.1:") + tank.endpoint();
    settings({TcpRecord(tankAt, QStringLiteral("VX422"), QStringLiteral("North Tank"))
                  .set(78, QStringLiteral("LOGOFF"))
                  .set(77, QLatin1Char('"') + program + QStringLiteral("\" --site \"Pump A\"")),
              SerialRecord(3, QStringLiteral("VX722"), QString())
                  .set(77, QStringLiteral("no-such-program --now"))},
             {QStringLiteral("ShowKoHaulOnStartup=True"), QStringLiteral("RunKoHaulOnStartup=True"),
              QStringLiteral("ExitAfterUnload=True")});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    // A program after the unload that did not start leaves the run incomplete.
    EXPECT_EQ(kohaul.exitCode(), 2);
    const QString missing =
        QStringLiteral("The Program to Run after the Unload was not Found : no-such-program");
    EXPECT_EQ(
        messages(),
        (QStringList{QStringLiteral("Looking for North Tank at ") + tankAt + QStringLiteral(" ..."),
                     QStringLiteral("Found North Tank at ") + tankAt, kDetails, kNoJobs,
                     QStringLiteral("Looking for a VX722 on Com 3 ..."),
                     QStringLiteral("Found a VX722 on Com 3"), kDetails,
                     QStringLiteral("No Data Found for the VX722 on Com 3"), missing, kSummaryIncomplete}));
    EXPECT_EQ(kohaul.boxes(), (QStringList{Box(kNoJobs, "information"), Box(missing, "critical"),
                                           Box(kSummaryIncomplete, "information")}));

    // The job-based logger is also asked its second test reply; the after-unload
    // command goes out last, with no reply awaited.
    EXPECT_EQ(tank.received(),
              QByteArray("Q\r\n\x7f\x7f\r\n/H/m/z STATUS1\r\nQ STATUS1\r\n/H TEST0\r\nTEST1\r\n") +
                  Lines(kJobDetails) + "LOGOFF\r\n");
    EXPECT_EQ(pump.received(), QByteArray("Q\r\n\x7f\x7f\r\n/H/m/z STATUS1\r\nQ STATUS1\r\n/H TEST0\r\n") +
                                   Lines(kOlderDetails));

    const auto launches = kohaul.launches();
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches[0][QStringLiteral("program")].toString(), program);
    EXPECT_EQ(launches[0][QStringLiteral("arguments")].toArray(),
              QJsonArray({QStringLiteral("--site"), QStringLiteral("Pump A")}));
    EXPECT_EQ(launches[0][QStringLiteral("folder")].toString(), home.appPath());
    EXPECT_EQ(smartIni(), QStringLiteral("SmartTop=1000\r\nSmartLeft=1000\r\n"))
        << "the window closed at the end";
}

// A serial line whose flow control holds the command after the unload (the logger said XOFF
// after its job list and never XON): the command never leaves, so closing the port would drop
// it unseen. The log and a box say what was not sent, to which logger and why, and the run
// ends as incomplete.
TEST_F(KohaulRun, ACommandAfterTheUnloadThatTheLineHoldsIsSaidNotSent) {
    LoggerSimProcess tank(home.root(), QStringLiteral("tank"), "model = VX422\nfault_xoff_from = DIRJOBS\n",
                          true);
    ASSERT_TRUE(tank.started());
    home.writeFile(QStringLiteral("comports.ini"), "COM3=" + tank.endpoint().toUtf8() + "\r\n");
    settings({SerialRecord(3, QStringLiteral("VX422"), QStringLiteral("North Tank"))
                  .set(7, QStringLiteral("SWFC"))
                  .set(78, QStringLiteral("LOGOFF"))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QString notSent = QStringLiteral(
        "The Command after the Unload, LOGOFF, was not Sent to North Tank on Com 3 : the line had not taken "
        "it after 2 seconds (the veloMiner's flow control held it back, or nothing reads at its end), and "
        "what was left of it was dropped");
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Looking for North Tank on Com 3 ..."),
                                       QStringLiteral("Found North Tank on Com 3"), kDetails, kNoJobs,
                                       notSent, kSummaryIncomplete}));
    EXPECT_EQ(kohaul.boxes(), (QStringList{Box(kNoJobs, "information"), Box(notSent, "critical"),
                                           Box(kSummaryIncomplete, "information")}));
    EXPECT_EQ(kohaul.exitCode(), 2);
    EXPECT_TRUE(tank.received().endsWith("DIRJOBS\r\n")) << tank.received().toStdString();
}

// Another model on the line is not unloaded; with a command line naming the logger the
// program ends at once instead of going on.
TEST_F(KohaulRun, AnotherModelOnTheLineIsNotUnloaded) {
    struct Case {
        QStringList arguments;
        QStringList options;
        bool summary;
    };
    const Case cases[] = {
        {{}, {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")}, true},
        {{QStringLiteral("::7")}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QFile::remove(home.file(QStringLiteral("smart.ini")));
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX727")));

        settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("North Tank"))
                      .set(76, QStringLiteral("::7"))
                      .set(78, QStringLiteral("LOGOFF"))},
                 c.options);

        ASSERT_TRUE(kohaul.run(c.arguments)) << kohaul.errors().toStdString();
        const QString notFound = QStringLiteral("Could not Find North Tank at ") + At(logger);
        QStringList expected{
            QStringLiteral("Looking for North Tank at ") + At(logger) + QStringLiteral(" ..."), notFound};
        QStringList boxes{Box(notFound, "critical")};
        if (c.summary) {
            expected << QStringLiteral("None of the veMiners were Found");
            boxes << Box(QStringLiteral("None of the veMiners were Found"), "information");
        }
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(kohaul.boxes(), boxes);
        EXPECT_EQ(Commands(logger.logger), kLogon) << "no after-unload command for a logger not found";
        EXPECT_FALSE(smartIni().isEmpty()) << "the position is kept on the way out";
    }
}

// Four loggers locked by a password: the settings hold none, a wrong one, the right one,
// and a stored form that this user's key does not open, which is never sent in its place.
TEST_F(KohaulRun, PasswordOfTheLoggerDecidesTheLogOn) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
    scenario.password = QStringLiteral("gate7");
    TcpLogger none(scenario);
    TcpLogger wrong(scenario);
    TcpLogger right(scenario);
    TcpLogger sealed(scenario);
    const QString unopened = QStringLiteral("enc1:") + QString(96, QLatin1Char('b'));
    bool ok = false;
    const QString stored = platform::ProtectPassword(QStringLiteral("gate7"), &ok);
    ASSERT_TRUE(ok);
    settings({TcpRecord(At(none), QStringLiteral("VX722"), QStringLiteral("None")),
              TcpRecord(At(wrong), QStringLiteral("VX722"), QStringLiteral("Wrong"))
                  .set(73, QStringLiteral("gate8")),
              TcpRecord(At(right), QStringLiteral("VX722"), QStringLiteral("Right")).set(73, stored),
              TcpRecord(At(sealed), QStringLiteral("VX722"), QStringLiteral("Sealed")).set(73, unopened)},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("HideKoHaulAfterUnload=True")});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QString required = QStringLiteral("Password Required but not Set in Options");
    const QString mismatch = QStringLiteral("Password did not Match or not set in veloMiner");
    const QString notOpened = QStringLiteral(
        "The stored password of Sealed could not be opened (it was sealed with another key, for another user "
        "or "
        "computer), so it was not sent: enter it again in the options");
    EXPECT_EQ(
        messages(),
        (QStringList{QStringLiteral("Looking for None at ") + At(none) + QStringLiteral(" ..."), required,
                     QStringLiteral("Looking for Wrong at ") + At(wrong) + QStringLiteral(" ..."), mismatch,
                     QStringLiteral("Looking for Right at ") + At(right) + QStringLiteral(" ..."),
                     QStringLiteral("Found Right at ") + At(right), kDetails,
                     QStringLiteral("No Data Found for Right at ") + At(right),
                     QStringLiteral("Looking for Sealed at ") + At(sealed) + QStringLiteral(" ..."),
                     notOpened, kSummaryIncomplete}));
    EXPECT_EQ(kohaul.boxes(),
              (QStringList{Box(required, "critical"), Box(mismatch, "critical"), Box(notOpened, "critical"),
                           Box(kSummaryIncomplete, "information")}));
    EXPECT_EQ(kohaul.exitCode(), 2) << "loggers were not logged on to";

    EXPECT_EQ(Commands(none.logger).mid(0, 2),
              (QStringList{QStringLiteral("Q"), QStringLiteral("/H/m/z STATUS1")}))
        << "no sign-off without a password";
    EXPECT_EQ(Commands(wrong.logger),
              (QStringList{QStringLiteral("Q"), QStringLiteral("SIGNOFF"), QStringLiteral("gate8")}));
    EXPECT_EQ(Commands(right.logger),
              (QStringList{QStringLiteral("Q"), QStringLiteral("SIGNOFF"), QStringLiteral("gate7")} +
               kLogon.mid(1) + kOlderDetails));
    EXPECT_EQ(Commands(sealed.logger), QStringList{QStringLiteral("Q")});
    // Neither password shows anywhere a user or a log reader would see it.
    for (const QString& seen : {QString::fromUtf8(home.readFile(QStringLiteral("kohaul.log"))),
                                kohaul.boxes().join(QLatin1Char('\n')), kohaul.errors()})
        EXPECT_FALSE(seen.contains(QLatin1String("gate")) || seen.contains(unopened)) << seen.toStdString();
}

// Loggers that cannot be reached between two good ones: each is reported in a box and
// a log line, and the run goes on to the next. A stored address that cannot be used and a
// port whose device is missing are named as they stand.
TEST_F(KohaulRun, UnreachableLoggersAreReportedAndTheRunGoesOn) {
    TcpLogger first(sim::Scenario::forModel(QStringLiteral("VX722")));
    TcpLogger last(sim::Scenario::forModel(QStringLiteral("VX422")));
    auto quiet = sim::Scenario::forModel(QStringLiteral("VX722"));
    quiet.silent = true;
    TcpLogger silent(quiet);
    const testenv::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString closedAt = QStringLiteral("127.0.0.1:") + QString::number(closed.port());
    const QString unusableAt = QStringLiteral("127.0.0. 1:abc45551");
    const QString device = home.root() + QStringLiteral("/no-such-device");
    home.writeFile(QStringLiteral("comports.ini"), "COM9=" + device.toUtf8() + "\r\n");
    settings({TcpRecord(At(first), QStringLiteral("VX722"), QStringLiteral("First")),
              TcpRecord(closedAt, QStringLiteral("VX722"), QStringLiteral("Closed"), 2),
              TcpRecord(unusableAt, QStringLiteral("VX722"), QStringLiteral("Unusable"), 2),
              TcpRecord(At(silent), QStringLiteral("VX722"), QStringLiteral("Silent"), 2),
              SerialRecord(9, QStringLiteral("VX722"), QStringLiteral("Unplugged")),
              TcpRecord(At(first), QStringLiteral("VX722"), QStringLiteral("Zero"), 0),
              TcpRecord(At(last), QStringLiteral("VX422"), QStringLiteral("Last"))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QString unplugged = QStringLiteral("Can't Connect to Com 9 : its device ") + device +
                              QStringLiteral(
                                  " does not exist. Connect the serial port or adapter, or give Com 9 "
                                  "its device in comports.ini in the install folder");
    const QStringList failures{
        QStringLiteral("Could not Connect to Closed at ") + closedAt,
        QStringLiteral("The address stored for Unusable, ") + unusableAt +
            QStringLiteral(", cannot be used: its address \"127.0.0. 1\" is no host name or IP address, and "
                           "its port \"abc45551\" is no port number (a whole number from 1 to 65535)"),
        QStringLiteral("No Reply from Silent at ") + At(silent),
        QStringLiteral("Can't Connect to Com 9 : ") + device + QStringLiteral(" does not Exist"),
        QStringLiteral("Warning : Connection Timeout for this veloMiner is Zero")};
    EXPECT_EQ(messages(),
              (QStringList{
                  QStringLiteral("Looking for First at ") + At(first) + QStringLiteral(" ..."),
                  QStringLiteral("Found First at ") + At(first), kDetails,
                  QStringLiteral("No Data Found for First at ") + At(first),
                  QStringLiteral("Looking for Closed at ") + closedAt + QStringLiteral(" ..."), failures[0],
                  QStringLiteral("Looking for Unusable at ") + unusableAt + QStringLiteral(" ..."),
                  failures[1], QStringLiteral("Looking for Silent at ") + At(silent) + QStringLiteral(" ..."),
                  failures[2], QStringLiteral("Looking for Unplugged on Com 9 ..."), failures[3], failures[4],
                  QStringLiteral("Looking for Last at ") + At(last) + QStringLiteral(" ..."),
                  QStringLiteral("Found Last at ") + At(last), kDetails, kNoJobs, kSummaryIncomplete}));
    QStringList boxes;
    for (const QString& failure : failures)
        boxes << Box(failure == failures[3] ? unplugged : failure, "critical");
    EXPECT_EQ(kohaul.boxes(), boxes << Box(kNoJobs, "information") << Box(kSummaryIncomplete, "information"));
    EXPECT_EQ(kohaul.exitCode(), 2) << "loggers were not reached";
    EXPECT_EQ(Commands(first.logger), kLogon + kOlderDetails) << "the logger with time-out 0 is never tried";
    EXPECT_EQ(Commands(last.logger), kLogon + QStringList{QStringLiteral("TEST1")} + kJobDetails);
}

// A settings line that kohaul cannot use costs only its own logger: a time-out below zero
// is warned about as a zero one, surplus fields at a record's end are passed over, a line
// whose number is longer than a line can hold is reported by its slot; the loggers after
// them are unloaded.
TEST_F(KohaulRun, BadSettingsLinesCostOnlyTheirOwnLogger) {
    TcpLogger surplus(sim::Scenario::forModel(QStringLiteral("VX722")));
    TcpLogger last(sim::Scenario::forModel(QStringLiteral("VX722")));
    const QString vx722 = QStringLiteral("VX722");
    const QStringList lines{
        TcpRecord(At(surplus), vx722, QStringLiteral("Minus"), -5).line(1),
        TcpRecord(At(surplus), vx722, QStringLiteral("Surplus")).line(2) + QStringLiteral(",x").repeated(500),
        QStringLiteral("99999veloMinerSettings=") +
            TcpRecord(At(surplus), vx722, QStringLiteral("Far")).text(),
        TcpRecord(At(last), vx722, QStringLiteral("Last")).line(4)};
    settings({}, {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
    home.writeFile(QStringLiteral("found.ini"),
                   (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QString damaged = QStringLiteral(
        "The settings of veloMiner 3 (Far) in found.ini are damaged (the text \"99999\" before "
        "veloMinerSettings= "
        "is "
        "longer than a line number can be) : it is not unloaded");
    const QStringList log = messages();
    const QStringList expected{QStringLiteral("Warning : Connection Timeout for this veloMiner is Zero"),
                               QStringLiteral("Found Surplus at ") + At(surplus),
                               QStringLiteral("No Data Found for Surplus at ") + At(surplus),
                               damaged,
                               QStringLiteral("Found Last at ") + At(last),
                               QStringLiteral("No Data Found for Last at ") + At(last)};
    qsizetype from = 0;
    for (const QString& message : expected) {
        const qsizetype at = log.indexOf(message, from);
        EXPECT_GE(at, from) << message.toStdString() << "\n" << log.join(QLatin1Char('\n')).toStdString();
        from = std::max(from, at);
    }
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("Assertion Failure")));
    EXPECT_TRUE(kohaul.boxes().contains(Box(damaged, "critical")));
    EXPECT_EQ(Commands(last.logger), kLogon + kOlderDetails);
}

// With nothing to unload the run ends before any logger is tried: without loggers the
// control panel takes over, without a selected schedule a box says so.
TEST_F(KohaulRun, NothingToUnloadEndsBeforeAnyLoggerIsTried) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    const QString run = QStringLiteral("RunKoHaulOnStartup=True");
    {
        SCOPED_TRACE("no logger configured");
        settings({}, {run});
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const auto launches = kohaul.launches();
        ASSERT_EQ(launches.size(), 1);
        EXPECT_EQ(launches[0][QStringLiteral("program")].toString(),
                  testenv::ProgramPath(QStringLiteral("kohaulop")));
        EXPECT_TRUE(launches[0][QStringLiteral("arguments")].toArray().isEmpty());
        EXPECT_EQ(launches[0][QStringLiteral("folder")].toString(), home.appPath());
        EXPECT_EQ(launches[0][QStringLiteral("style")].toString(), QStringLiteral("minimized"));
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_TRUE(kohaul.boxes().isEmpty());
        EXPECT_EQ(kohaul.exitCode(), 3) << "nothing is set up to unload";
    }
    {
        SCOPED_TRACE("no schedule selected");
        settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Idle"))
                      .row(8, QList<int>(12, 0))},
                 {run});
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QString none = QStringLiteral("No veloMiner Schedules have been selected");
        EXPECT_EQ(messages(), QStringList{none});
        EXPECT_EQ(kohaul.boxes(), QStringList{Box(none, "information")});
        EXPECT_TRUE(kohaul.launches().isEmpty());
        EXPECT_EQ(smartIni(), QStringLiteral("SmartTop=1000\r\nSmartLeft=1000\r\n"));
    }
    EXPECT_TRUE(logger.logger.received().isEmpty());
}

// The hand-overs to the control panel of the start-up: nothing is set up to unload, and
// the exit code says so to a scheduler, whatever the control panel then does.
TEST_F(KohaulRun, StartUpHandsOverToTheControlPanel) {
    settings({}, {QStringLiteral("RunKoHaulOnStartup=True")});
    const QString panel = testenv::ProgramPath(QStringLiteral("kohaulop"));
    {
        SCOPED_TRACE("no install folder stored for the start folder");
        kohaul.forgetInstall();
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const auto launches = kohaul.launches();
        ASSERT_EQ(launches.size(), 1);
        EXPECT_EQ(launches[0][QStringLiteral("program")].toString(), panel);
        EXPECT_EQ(launches[0][QStringLiteral("folder")].toString(), kohaul.startFolder());
        EXPECT_EQ(launches[0][QStringLiteral("style")].toString(), QStringLiteral("minimized"));
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("kohaul.log"))));
        EXPECT_EQ(kohaul.exitCode(), 3);
        kohaul.registerInstall();
    }
    {
        SCOPED_TRACE("found.ini missing");
        QFile::remove(home.file(QStringLiteral("found.ini")));
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const auto launches = kohaul.launches();
        ASSERT_EQ(launches.size(), 1);
        EXPECT_EQ(launches[0][QStringLiteral("program")].toString(), panel);
        EXPECT_EQ(kohaul.exitCode(), 3);
    }
    {
        SCOPED_TRACE("options.ini missing");
        QFile::remove(home.file(QStringLiteral("options.ini")));
        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const auto launches = kohaul.launches();
        ASSERT_EQ(launches.size(), 1);
        EXPECT_EQ(launches[0][QStringLiteral("program")].toString(), panel);
        EXPECT_EQ(launches[0][QStringLiteral("folder")].toString(), home.appPath());
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("options.ini")))) << "not created here";
        EXPECT_EQ(kohaul.exitCode(), 3);
    }
}

// A key or a description that no logger has (the icon of a deleted logger, a scheduled
// task left over) unloads nothing: the box, the hand-over to the control panel, and an
// exit code and a log line of its own, so a scheduler does not take it for success.
TEST_F(KohaulRun, ACommandLineThatNamesNoLoggerEndsWithItsOwnCode) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                  .set(76, QStringLiteral("::1"))},
             {});
    struct Case {
        const char* argument;
        QString box;
        QString logged;
    };
    const Case cases[] = {
        {"::93", QStringLiteral("Could not find veloMiner ID [93]"),
         QStringLiteral("No veloMiner in found.ini has the ID ::93 given to KoHaul : nothing was Unloaded")},
        {"Alpha Tank", QStringLiteral("No veloMiners with [Alpha Tank] as the Description were found"),
         QStringLiteral("No veloMiner in found.ini has the Description Alpha Tank given to KoHaul : nothing "
                        "was Unloaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(kohaul.run({QLatin1String(c.argument)})) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 7);
        EXPECT_EQ(messages(), QStringList{c.logged});
        // Once, though the start-up reads the list and the run reads it again.
        EXPECT_EQ(kohaul.boxes(), QStringList{Box(c.box, "critical")});
        const auto launches = kohaul.launches();
        ASSERT_EQ(launches.size(), 1);
        EXPECT_TRUE(launches[0][QStringLiteral("program")].toString().endsWith(QStringLiteral("/kohaulop")));
        EXPECT_TRUE(launches[0][QStringLiteral("arguments")].toArray().isEmpty());
    }
    EXPECT_TRUE(logger.logger.received().isEmpty());
}

// Whether the process handles the signal itself: its start-up has got that far.
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// The end of the session (SIGTERM, SIGHUP) before the run has begun, while the start-up
// waits to press Unload, cuts that run short as one that comes later does: exit code 2 and
// a log line. A kohaul that only waits with its window, no run asked, ends as it would
// have: 0 and nothing logged.
TEST_F(KohaulRun, TheEndOfTheSessionBeforeTheRunCutsTheRunShort) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    struct Case {
        const char* name;
        QStringList options;
        QStringList arguments;
        int signal;
        int exitCode;
    };
    const Case cases[] = {
        {"run at start-up, no window", {QStringLiteral("RunKoHaulOnStartup=True")}, {}, SIGTERM, 2},
        {"command line, window shown",
         {QStringLiteral("ShowKoHaulOnStartup=True")},
         {QStringLiteral("::1")},
         SIGHUP,
         2},
        {"window waiting, no run asked", {QStringLiteral("ShowKoHaulOnStartup=True")}, {}, SIGTERM, 0},
    };
    // The start-up's pauses last long, so the signal comes before its press.
    kohaul.setVariable(QStringLiteral("KOHAUL_TIME_SCALE"), QStringLiteral("40"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                      .set(76, QStringLiteral("::1"))},
                 c.options);
        ASSERT_TRUE(kohaul.start(c.arguments));
        ASSERT_TRUE(PumpUntil([&] { return Catches(kohaul.processId(), c.signal); }, 20000));
        ASSERT_EQ(::kill(static_cast<pid_t>(kohaul.processId()), c.signal), 0);
        ASSERT_TRUE(kohaul.finish(20000)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), c.exitCode);
        EXPECT_EQ(messages(), c.exitCode == 0
                                  ? QStringList()
                                  : QStringList{QStringLiteral("Unload cut short by the end of the "
                                                               "session (SIGTERM or SIGHUP)")});
    }
    EXPECT_TRUE(logger.logger.received().isEmpty()) << "the session ended before the run";
}

// A box of the start-up that the user leaves open (a key that no logger has, with messages
// on; no control panel to hand over to) never holds the end of the session: SIGTERM or
// SIGHUP ends the program at once, with the code of its case.
TEST_F(KohaulRun, ABoxOfTheStartUpNeverHoldsTheEndOfTheSession) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                  .set(76, QStringLiteral("::1"))},
             {});
    // kohaul alone in a folder, started where no install folder is set up: it finds no
    // control panel to hand over to.
    const QString loneFolder = home.root() + QStringLiteral("/lone");
    const QString nowhere = home.root() + QStringLiteral("/nowhere");
    ASSERT_TRUE(QDir().mkpath(loneFolder) && QDir().mkpath(nowhere));
    const QString lone = loneFolder + QStringLiteral("/kohaul");
    ASSERT_TRUE(QFile::copy(testenv::ProgramPath(QStringLiteral("kohaul")), lone));
    ASSERT_TRUE(QFile::setPermissions(lone, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Case {
        const char* name;
        QString program;
        QString folder;
        QStringList arguments;
        QString box;  // the start of its text
        int signal;
        int exitCode;
        QStringList logged;
    };
    const Case cases[] = {
        {"a key no logger has",
         testenv::ProgramPath(QStringLiteral("kohaul")),
         kohaul.startFolder(),
         {QStringLiteral("::9")},
         QStringLiteral(" veloMiner KoHaul|Could not find veloMiner ID [9]"),
         SIGTERM,
         2,
         QStringList{QStringLiteral("Unload cut short by the end of the session (SIGTERM or SIGHUP)")}},
        {"no control panel",
         lone,
         nowhere,
         {},
         QStringLiteral(" veloMiner KoHaul|The program kohaulop was found neither in "),
         SIGHUP,
         3,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        testenv::ProgramRun program(c.program, home);
        program.setVariable(QStringLiteral("KOHAUL_DIALOG_HOLD"), QStringLiteral("1"));
        ASSERT_TRUE(program.start(c.arguments, c.folder));
        ASSERT_TRUE(PumpUntil([&] { return !program.boxes().isEmpty(); }, 20000)) << "the box is open";
        EXPECT_TRUE(program.boxes().constFirst().startsWith(c.box))
            << program.boxes().constFirst().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0);
        const bool ended = program.finish(20000);
        EXPECT_TRUE(ended) << "the box held the end";
        if (!ended) continue;
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_EQ(program.boxes().size(), 1);
        EXPECT_EQ(messages(), c.logged);
        EXPECT_TRUE(program.launches().isEmpty()) << "nothing is started as the session ends";
    }
    EXPECT_TRUE(logger.logger.received().isEmpty());
}

// How the program ends after a run: by the options, by a command line, or because no
// window is shown; a command line unloads only the logger it names.
TEST_F(KohaulRun, EndOfTheRunFollowsTheOptionsAndTheCommandLine) {
    struct Case {
        const char* name;
        QStringList options;
        QStringList arguments;
        bool windowClosed;  // the window's close saved its position
    };
    const QString run = QStringLiteral("RunKoHaulOnStartup=True");
    const Case cases[] = {
        {"ExitAfterUnload", {run, QStringLiteral("ExitAfterUnload=True")}, {}, true},
        {"HideKoHaulAfterUnload", {run, QStringLiteral("HideKoHaulAfterUnload=True")}, {}, true},
        {"no window shown", {run}, {}, false},
        {"command line", {QStringLiteral("ShowKoHaulOnStartup=True")}, {QStringLiteral("\"::2\"")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QFile::remove(home.file(QStringLiteral("smart.ini")));
        TcpLogger alpha(sim::Scenario::forModel(QStringLiteral("VX722")));
        TcpLogger beta(sim::Scenario::forModel(QStringLiteral("VX722")));
        settings({TcpRecord(At(alpha), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                      .set(76, QStringLiteral("::1")),
                  TcpRecord(At(beta), QStringLiteral("VX722"), QStringLiteral("Beta"))
                      .set(76, QStringLiteral("::2"))},
                 c.options);

        ASSERT_TRUE(kohaul.run(c.arguments)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0);
        const QStringList log = messages();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), kSummaryNoData);
        EXPECT_EQ(Commands(beta.logger), kLogon + kOlderDetails);
        if (c.arguments.isEmpty()) {
            EXPECT_EQ(Commands(alpha.logger), kLogon + kOlderDetails);
        } else {
            EXPECT_TRUE(alpha.logger.received().isEmpty()) << "only the named logger is unloaded";
        }
        EXPECT_EQ(QFile::exists(home.file(QStringLiteral("smart.ini"))), c.windowClosed);
    }
}

// A value may hold any option's name: each option is the line whose name before "=" is its
// key, so the messages and the log that the options switch on are there.
TEST_F(KohaulRun, AValueThatNamesOtherOptionsSetsOnlyItsOwnKey) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    home.writeFile(
        QStringLiteral("options.ini"),
        OptionsIni(
            QStringList{QStringLiteral("SMTPSender=showmessages.savelogfile@site.org")} + BaseOptions() +
            QStringList{QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")}));
    home.writeFile(QStringLiteral("found.ini"),
                   FoundIni({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))}));

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QStringList log = messages();
    ASSERT_FALSE(log.isEmpty()) << "SaveLogFile=True was read";
    EXPECT_EQ(log.last(), kSummaryNoData);
    EXPECT_EQ(kohaul.boxes(), QStringList{Box(kSummaryNoData, "information")})
        << "ShowMessages=True was read";
}

// A "0" stored for the program or the command after the unload is none, as the control
// panel shows it: nothing is sent to the logger and no program is looked for.
TEST_F(KohaulRun, AStoredZeroForTheProgramOrCommandAfterTheUnloadIsNone) {
    TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                  .set(77, QStringLiteral("0"))
                  .set(78, QStringLiteral("0"))},
             {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0);
    EXPECT_EQ(Commands(logger.logger), kLogon + kOlderDetails) << "no command \"0\" after the unload";
    EXPECT_TRUE(kohaul.launches().isEmpty());
    EXPECT_EQ(kohaul.boxes(), QStringList{Box(kSummaryNoData, "information")});
    EXPECT_EQ(messages().last(), kSummaryNoData);
}

// A program after the unload named without a full path is looked for in the install folder,
// which others may write to: only a program of the user's own that no one else may change runs
// from there. One passed over is said, with why; a bare name is then the system's program.
TEST_F(KohaulRun, AProgramAfterTheUnloadRunsFromTheInstallFolderOnlyWhenItIsTheUsersOwnAlone) {
    enum class Put { OwnAlone, OwnGroupWritable, OtherUsers };
    struct Case {
        const char* what;
        const char* name;  // the program as the field names it
        Put put;
        bool onPath;  // the system has a program of the name
    };
    const Case cases[] = {
        {"the user's own alone", "after.sh", Put::OwnAlone, false},
        {"the user's own, which the group may change", "after.sh", Put::OwnGroupWritable, false},
        {"another user's", "after.sh", Put::OtherUsers, false},
        {"another user's, with a system program of the name", "true", Put::OtherUsers, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.put == Put::OtherUsers && ::geteuid() != 0) {
            std::printf(
                "%s: left out, as giving a file to another user needs root (the root stage runs it)\n",
                c.what);
            continue;
        }
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
        const QString path = home.appPath() + QLatin1String(c.name);
        QFile::remove(path);
        home.writeFile(QLatin1String(c.name), "#!/bin/sh\nexit 0\n");
        QString why;
        if (c.put == Put::OwnAlone) {
            ASSERT_TRUE(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
        } else if (c.put == Put::OwnGroupWritable) {
            ASSERT_TRUE(::chmod(QFile::encodeName(path).constData(), 0770) == 0);
            why = QStringLiteral("others may change it (chmod go-w ") + path +
                  QStringLiteral(" makes it yours alone)");
        } else {
            ASSERT_TRUE(testenv::GiveToOtherUser(path, 0755));
            const struct passwd* other = ::getpwuid(testenv::OtherUser());
            why = QStringLiteral("it belongs to ") +
                  (other ? QString::fromLocal8Bit(other->pw_name) : QString::number(testenv::OtherUser())) +
                  QStringLiteral(", not to you");
        }
        settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                      .set(77, QLatin1String(c.name) + QStringLiteral(" --now"))},
                 {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QString passedOver = QStringLiteral(" (the one in the Install Folder, ") + path +
                                   QStringLiteral(", was Passed Over : ") + why + QLatin1Char(')');
        const auto launches = kohaul.launches();
        if (why.isEmpty() || c.onPath) {
            ASSERT_EQ(launches.size(), 1);
            const QString started =
                why.isEmpty() ? path : QStandardPaths::findExecutable(QLatin1String(c.name));
            EXPECT_EQ(launches[0][QStringLiteral("program")].toString(), started);
            EXPECT_EQ(launches[0][QStringLiteral("arguments")].toArray(),
                      QJsonArray({QStringLiteral("--now")}));
            if (!why.isEmpty()) {
                EXPECT_TRUE(messages().contains(QStringLiteral("The Program to Run after the Unload is ") +
                                                started + passedOver))
                    << messages().join(u'\n').toStdString();
            }
        } else {
            EXPECT_TRUE(launches.isEmpty()) << "nothing from the install folder runs";
            const QString missing = QStringLiteral("The Program to Run after the Unload was not Found : ") +
                                    QLatin1String(c.name) + passedOver;
            EXPECT_TRUE(messages().contains(missing)) << messages().join(u'\n').toStdString();
            EXPECT_TRUE(kohaul.boxes().contains(Box(missing, "critical")));
        }
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
    }
}

// A program after the unload named by its path starts only where no one else may change it or
// a folder on its way (a folder with the sticky bit may let others add names): otherwise it is
// not started, the log names the file or folder, why and the command that makes it the user's
// alone, and the run ends as one whose job after the unload was not done.
TEST_F(KohaulRun, AProgramAfterTheUnloadThatOthersMayChangeIsNeverStarted) {
    const QString tools = home.root() + QStringLiteral("/tools");
    const QString deeper = tools + QStringLiteral("/deeper");
    const QString other = platform::UserName(testenv::OtherUser());
    const auto mayChange = [](const QString& folder) {
        return QStringLiteral("others may change the folder ") + folder + QStringLiteral(" (chmod go-w ") +
               folder + QStringLiteral(" makes it yours alone)");
    };
    struct Case {
        const char* what;
        mode_t toolsMode;
        bool others;      // the program is another user's
        QString refused;  // empty: it starts
    };
    const Case cases[] = {
        {"the user's own", 0755, false, QString()},
        {"below a folder with the sticky bit", 01777, false, QString()},
        {"below a folder others may write to", 0777, false, mayChange(tools)},
        {"below a folder its group may write to", 0775, false, mayChange(tools)},
        {"another user's", 0755, true,
         QStringLiteral("it belongs to ") + other + QStringLiteral(", not to you or root")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others && testenv::LeftOutWithoutRoot(c.what)) continue;
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
        ASSERT_TRUE(QDir(tools).removeRecursively() || !QFileInfo::exists(tools));
        ASSERT_TRUE(QDir().mkpath(deeper));
        const QString program = QDir(deeper).canonicalPath() + QStringLiteral("/post.sh");
        {
            QFile script(program);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexit 0\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
        if (c.others) {
            ASSERT_TRUE(testenv::GiveToOtherUser(program, 0755));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(tools).constData(), c.toolsMode), 0);
        settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                      .set(77, program + QStringLiteral(" --now"))},
                 {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
        QFile::remove(home.file(QStringLiteral("kohaul.log")));

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(tools).constData(), 0755), 0);

        const auto launches = kohaul.launches();
        if (c.refused.isEmpty()) {
            EXPECT_EQ(kohaul.exitCode(), 0);
            ASSERT_EQ(launches.size(), 1);
            EXPECT_EQ(launches[0][QStringLiteral("program")].toString(), program);
            continue;
        }
        EXPECT_EQ(kohaul.exitCode(), 2);
        EXPECT_TRUE(launches.isEmpty()) << "nothing was started";
        const QString said = QStringLiteral("The Program to Run after the Unload, ") + program +
                             QStringLiteral(", was not Started : ") + c.refused;
        EXPECT_TRUE(messages().contains(said)) << messages().join(u'\n').toStdString();
    }
}

// A settings file that is a FIFO (or anything but a regular file) is never waited on, and is
// named in the log with the reason: a language file or COM port map so is passed over for
// English or the default ports, a smart.ini so leaves the window at its place, and an
// options.ini or found.ini so hands the run over to the control panel.
TEST_F(KohaulRun, ASettingsFileThatIsAFifoIsNamedWithTheReason) {
    struct Case {
        const char* file;
        const char* said;  // %1 the path, %2 the reason
        bool handsOver;
    };
    const Case cases[] = {
        {"Deutsch.txt", "The language file %1 could not be read (%2); English texts are used", false},
        {"comports.ini",
         "The COM port map %1 could not be read (%2), so COM ports 1 to 16 are /dev/ttyS0 to /dev/ttyS15 "
         "until "
         "it can be",
         false},
        {"smart.ini",
         "The window position file %1 could not be read (%2); the window takes its default place", false},
        {"options.ini",
         "The options file %1 could not be read (%2) : KoHaul Options is started to set the options", true},
        {"found.ini",
         "The logger list %1 could not be read (%2) : KoHaul Options is started to set the loggers up", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TcpLogger logger(sim::Scenario::forModel(QStringLiteral("VX722")));
        settings({TcpRecord(At(logger), QStringLiteral("VX722"), QStringLiteral("Alpha"))},
                 {QStringLiteral("UseLangFile=True"), QStringLiteral("Language=Deutsch"),
                  QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
        home.writeFile(QStringLiteral("Deutsch.txt"), "1001:1:8:Deutsch\r\n");
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        const QString path = home.file(QLatin1String(c.file));
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QStringList log = messages();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.said).arg(path, platform::NotRegularReason())))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(kohaul.launches().size(), c.handsOver ? 1 : 0);
        if (!c.handsOver) {
            EXPECT_EQ(log.value(log.size() - 1), kSummaryNoData);
        }
        QFile::remove(path);
    }
}

// ---- Loggers and folders that fail: one bad logger, folder or log file never costs the
// other loggers or schedules of the run, and the run says how it went, in its summary
// and in its exit code.

sim::Scenario Parsed(const char* text) {
    QString error;
    const auto scenario = sim::Scenario::parse(QString::fromLatin1(text), &error);
    EXPECT_TRUE(scenario.has_value()) << error.toStdString();
    return scenario.value_or(sim::Scenario());
}

// A job-based logger whose job RIVER holds twelve records of schedule A.
const char* const kRiver =
    "model = VX422\n"
    "jobs = RIVER\n"
    "current_job = RIVER\n"
    "channels.A = Temp:degC\n"
    "data.RIVER.A = 12 from 2026-01-05 00:00:00 every 60\n";

// An older-series logger with records in schedules A and B.
const char* const kHill =
    "model = VX722\n"
    "ident = :526,5\n"
    "channels.A = Temp:degC\n"
    "channels.B = Level:m\n"
    "data.A = 5 from 2026-01-04 00:00:00 every 300\n"
    "data.B = 4 from 2026-01-04 00:00:00 every 600\n";

// Everything in the folder.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Every schedule written as CSV.
Record Csv(Record record) {
    return record.row(32, QList<int>(12, 1));
}

// The data files of the logger's folder whose names end so.
QStringList DataFiles(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files);
}

class RunFaults : public ::testing::Test {
protected:
    void settings(const QList<Record>& records) {
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(BaseOptions() + QStringList{QStringLiteral("RunKoHaulOnStartup=True"),
                                                              QStringLiteral("ExitAfterUnload=True")}));
        home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
    }
    QString folderOf(const QString& description) const {
        return home.file(QStringLiteral("UnloadAll/") + description + QLatin1Char('/'));
    }
    // The logger Hill, of the older series with every schedule as CSV, at COM 3 on the device
    // path, and kohaul run with the lock folder `locks` of its own; false when the machine
    // refuses the mount namespace that takes.
    bool hillAtCom3(const QString& device, const QString& locks) {
        home.writeFile(QStringLiteral("comports.ini"), "COM3=" + QFile::encodeName(device) + "\r\n");
        settings({Csv(SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("Hill")))});
        const QStringList ownLocks = QDir().mkpath(locks) ? testenv::OwnLockFolder(locks) : QStringList();
        kohaul.setWrapper(ownLocks);
        return !ownLocks.isEmpty();
    }

    testenv::TempHome home;
    Kohaul kohaul{home};
};

// The first logger's save folder lies below a file, so it can never be made: the folder
// is reported once, the logger is stopped and signed off and not sent its after-unload
// command, the second logger is unloaded, and the run ends incomplete with exit code 1.
TEST_F(RunFaults, AnOutputFolderThatCannotBeWrittenFailsThatLoggerAlone) {
    TcpLogger first(Parsed(kRiver));
    TcpLogger second(Parsed(kRiver));
    home.writeFile(QStringLiteral("blocker"), "a file, not a folder");
    const QString unwritable = home.file(QStringLiteral("blocker/out/"));
    settings({TcpRecord(At(first), QStringLiteral("VX422"), QStringLiteral("First"))
                  .set(71, unwritable)
                  .set(78, QStringLiteral("CLEARDATA")),
              Csv(TcpRecord(At(second), QStringLiteral("VX422"), QStringLiteral("Second")))});

    ASSERT_TRUE(kohaul.run()) << "no hang; " << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 1);
    const QString report = QStringLiteral("The Output Folder cannot be Written : ") + unwritable +
                           QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(ENOTDIR)) +
                           QLatin1Char(')');
    const QStringList log = LogMessages(home);
    EXPECT_EQ(log.count(report), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(kohaul.boxes().filter(report).size(), 1);
    EXPECT_EQ(kohaul.boxes().filter(QStringLiteral("|critical")).size(), 1)
        << kohaul.boxes().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Unload incomplete"));

    const QStringList told = Commands(first.logger);
    ASSERT_GE(told.size(), 2);
    EXPECT_EQ(told.mid(told.size() - 2), (QStringList{QStringLiteral("Q"), QStringLiteral("SIGNOFF")}));
    EXPECT_FALSE(told.contains(QStringLiteral("CLEARDATA"))) << "what was not saved stays in the logger";
    EXPECT_TRUE(told.filter(QStringLiteral("U\"RIVER\"")).isEmpty()) << "no stream is started";

    const QStringList csv = DataFiles(folderOf(QStringLiteral("Second")), QStringLiteral("*A.csv"));
    ASSERT_EQ(csv.size(), 1);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Unload from Second at ") + At(second) + QStringLiteral(" Complete")));
}

// One install folder, one unload at a time: a kohaul started while another unloads there (a
// scheduled run and a click on an icon) says so, changes nothing and ends with a code of
// its own. The lock of a kohaul that was killed is taken over by the next run.
TEST_F(RunFaults, ASecondKohaulOnTheInstallFolderChangesNothing) {
    auto quiet = sim::Scenario::forModel(QStringLiteral("VX422"));
    quiet.silent = true;
    TcpLogger silent(quiet);
    TcpLogger river(Parsed(kRiver));
    // The first logger never answers, with a time-out far longer than the test: the first
    // kohaul stays in its run there.
    const Record held = Csv(TcpRecord(At(silent), QStringLiteral("VX422"), QStringLiteral("Held"), 30000))
                            .set(76, QStringLiteral("::1"));
    const Record data = Csv(TcpRecord(At(river), QStringLiteral("VX422"), QStringLiteral("River")))
                            .set(76, QStringLiteral("::2"));
    settings({held, data});
    testenv::ProgramRun first(testenv::ProgramPath(QStringLiteral("kohaul")), home);
    ASSERT_TRUE(first.start({}, kohaul.startFolder()));
    const QString lock = home.file(QStringLiteral("kohaul.lock"));
    ASSERT_TRUE(PumpUntil([&lock] { return QFileInfo::exists(lock); }, 20000)) << "the first run has begun";

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 5);
    const QString refused = QStringLiteral("KoHaul is already Unloading the veloMiners of ") +
                            home.appPath() + QStringLiteral(" (process ") +
                            QString::number(first.processId()) +
                            QStringLiteral(") : this one has Unloaded nothing");
    EXPECT_TRUE(LogMessages(home).contains(refused))
        << LogMessages(home).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(kohaul.boxes(), QStringList{Box(refused, "information")});
    EXPECT_FALSE(QFileInfo::exists(folderOf(QStringLiteral("River")))) << "nothing unloaded";
    EXPECT_TRUE(river.logger.commandsReceived().isEmpty()) << "the logger was never asked";

    // A power cut: the first ends without letting its lock go. The next run takes it over.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    EXPECT_FALSE(first.finish()) << "it ends by the signal, not by itself";
    ASSERT_TRUE(QFileInfo::exists(lock));
    settings({data});
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << LogMessages(home).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DataFiles(folderOf(QStringLiteral("River")), QStringLiteral("*A.csv")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(lock)) << "let go as the run ended";
}

// What a test planted at a path: a pipe, a link to an endless device, a folder or a huge
// file, as the file system tells it.
struct Planted {
    const char* name;
    mode_t type;
    QString kind;  // as a message names it
};
constexpr qint64 kHugeFile = 50331651;
const Planted kPlanted[] = {
    {"a pipe", S_IFIFO, QStringLiteral("a named pipe")},
    {"a link to /dev/zero", S_IFLNK, QStringLiteral("a symbolic link")},
    {"a folder", S_IFDIR, QStringLiteral("a folder")},
    {"a huge file", S_IFREG, QString()},
};

bool Plant(const Planted& what, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    switch (what.type) {
        case S_IFIFO:
            return ::mkfifo(name.constData(), 0600) == 0;
        case S_IFLNK:
            return ::symlink("/dev/zero", name.constData()) == 0;
        case S_IFDIR:
            return QDir().mkdir(path);
        default: {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.resize(kHugeFile);
        }
    }
}

// Still there, as it was planted.
bool StillPlanted(const Planted& what, const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == what.type &&
           (what.type != S_IFREG || st.st_size == kHugeFile);
}

// kohaul.lock is read back only as a small plain file: anything else at its name (a pipe
// that a reader waits on for ever, a link to a device that never ends, a folder, a huge
// file) is refused at once and named, with what to do; the run changes nothing.
TEST_F(RunFaults, AnythingButALockFileAtTheInstallFoldersLockIsRefusedAtOnce) {
    TcpLogger river(Parsed(kRiver));
    settings({Csv(TcpRecord(At(river), QStringLiteral("VX422"), QStringLiteral("River")))});
    const QString lock = home.file(QStringLiteral("kohaul.lock"));
    for (const Planted& what : kPlanted) {
        SCOPED_TRACE(what.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(Plant(what, lock));

        ASSERT_TRUE(kohaul.run({}, 20000)) << "nothing waits on it; " << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 5);
        const QString is = what.kind.isEmpty() ? QString::number(kHugeFile) +
                                                     QStringLiteral(" bytes long, too long for a lock file")
                                               : what.kind + QStringLiteral(", not a lock file");
        const QString refused = QStringLiteral("The lock file ") + lock + QStringLiteral(" is ") + is +
                                QStringLiteral(" : no KoHaul can Unload the veloMiners of ") +
                                home.appPath() +
                                QStringLiteral(
                                    " while it is there. If no KoHaul is unloading them, delete it "
                                    "and start KoHaul again; this one has Unloaded nothing");
        EXPECT_EQ(LogMessages(home), QStringList{refused});
        EXPECT_EQ(kohaul.boxes(), QStringList{Box(refused, "critical")});
        EXPECT_TRUE(river.logger.commandsReceived().isEmpty()) << "the logger was never asked";
        EXPECT_TRUE(StillPlanted(what, lock)) << "what the user must look at is left as it is";
        ASSERT_EQ(::remove(QFile::encodeName(lock).constData()), 0);
    }
}

// A lock that no process holds and that names no process (a power cut right after it was
// made leaves it empty, or zeros) is taken over once it is a few seconds old. The lock of
// another computer that shares the install folder is honoured, and the message names that
// computer, its process and the file to delete once it no longer unloads.
TEST_F(RunFaults, ALockNoRunHoldsIsTakenOverAndAnotherComputersIsNamed) {
    TcpLogger river(Parsed(kRiver));
    settings({Csv(TcpRecord(At(river), QStringLiteral("VX422"), QStringLiteral("River")))});
    const QString lock = home.file(QStringLiteral("kohaul.lock"));
    const QString elsewhere = QStringLiteral(
                                  "KoHaul on the computer survey-van-2 (process 7316) is already "
                                  "Unloading the veloMiners of ") +
                              home.appPath() +
                              QStringLiteral(
                                  " : this one has Unloaded nothing. If survey-van-2 is no longer "
                                  "unloading, delete ") +
                              lock + QStringLiteral(" and start KoHaul again");
    const struct {
        const char* name;
        QByteArray lines;
        QString refused;  // empty: taken over
    } cases[] = {
        {"empty", {}, {}},
        {"zeros", QByteArray(23, '\0'), {}},
        {"of another computer", "7316\nkohaul\nsurvey-van-2\n", elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        river.logger.clearReceived();
        home.writeFile(QStringLiteral("kohaul.lock"), c.lines);
        ASSERT_TRUE(testenv::Age(lock, 97));

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QStringList log = LogMessages(home);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(kohaul.exitCode(), 0) << log.join(QLatin1Char('\n')).toStdString();
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last(), QStringLiteral("Unload completed"));
            EXPECT_FALSE(QFileInfo::exists(lock)) << "let go as the run ended";
        } else {
            EXPECT_EQ(kohaul.exitCode(), 5);
            EXPECT_EQ(log, QStringList{c.refused});
            EXPECT_EQ(kohaul.boxes(), QStringList{Box(c.refused, "information")});
            EXPECT_TRUE(river.logger.commandsReceived().isEmpty()) << "the logger was never asked";
            EXPECT_EQ(home.readFile(QStringLiteral("kohaul.lock")), c.lines)
                << "the other computer's lock stays";
        }
    }
}

// A port's lock file is read back only as a small plain file: anything else at its path (a
// pipe that the port's own open would wait on for ever, a link to a device that never ends,
// a huge file) keeps that port closed and is named, with who may remove it; the run goes
// on. kohaul runs with a lock folder of its own, so what is planted there meets no other
// program of the machine.
TEST_F(RunFaults, AnythingButALockFileAtAPortsLockPathKeepsThePortClosed) {
    LoggerSimProcess hill(home.root(), QStringLiteral("hill"), kHill, true);
    ASSERT_TRUE(hill.started());
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(hillAtCom3(hill.endpoint(), locks)) << "this machine refuses a mount namespace";
    const QString lockName = QFileInfo(platform::SerialLockPath(hill.endpoint())).fileName();
    const QString planted = locks + QLatin1Char('/') + lockName;
    for (const Planted& what : kPlanted) {
        if (what.type == S_IFDIR) continue;
        SCOPED_TRACE(what.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(Plant(what, planted));

        ASSERT_TRUE(kohaul.run({}, 20000)) << "nothing waits on it; " << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 2) << "the logger was not reached";
        const QString kind =
            what.kind.isEmpty() ? QStringLiteral("a file of %1 bytes").arg(kHugeFile) : what.kind;
        const QString busy =
            QStringLiteral("Can't Connect to Com 3 : The Port is Busy (/var/lock/") + lockName +
            QStringLiteral(" of the user root, where the port's lock file belongs, is ") + kind +
            QStringLiteral(
                "; only the user root or an administrator may remove it, and then "
                "the port is free)");
        EXPECT_TRUE(LogMessages(home).contains(busy))
            << LogMessages(home).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(hill.received().isEmpty()) << "the port was never opened";
        EXPECT_TRUE(StillPlanted(what, planted));
        ASSERT_EQ(::remove(QFile::encodeName(planted).constData()), 0);
    }
}

// Nothing another user puts in the lock folder holds up the opening of a port, at any step:
// a pipe at the port's lock path where the program may read the folder but not write it (the
// path the system's other programs use), or a pipe beside the lock of a process that has
// ended, where that lock is taken over. Each pipe is never opened, the run goes on at once,
// and the program leaves no lock of its own; were one waited on, SIGTERM would have to end it.
TEST_F(RunFaults, NothingInTheLockFolderHoldsUpTheOpeningOfAPort) {
    LoggerSimProcess hill(home.root(), QStringLiteral("hill"), kHill, true);
    ASSERT_TRUE(hill.started());
    home.writeFile(QStringLiteral("comports.ini"), "COM3=" + hill.endpoint().toUtf8() + "\r\n");
    settings({Csv(SerialRecord(3, QStringLiteral("VX722"), QStringLiteral("Hill")))});
    const QString lockName = QFileInfo(platform::SerialLockPath(hill.endpoint())).fileName();
    // A process number above any the system gives: that process has ended.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const QByteArray ended = QByteArray::number(pidMax.readAll().trimmed().toLongLong() + 17);
    struct Case {
        const char* name;
        bool readOnly;   // the program may not write the lock folder
        QString pipe;    // where the pipe stands
        bool staleLock;  // the lock of an ended process stands at the lock path
        bool unloaded;   // the port opens and the logger is unloaded
    };
    const Case cases[] = {
        {"a pipe at the lock path, in a folder the program may not write", true, lockName, false, false},
        {"a pipe beside the lock of an ended process", false, lockName + QStringLiteral(".rmlock"), true,
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QDir(folderOf(QStringLiteral("Hill"))).removeRecursively();
        const QString locks = home.root() + QStringLiteral("/locks-") + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(locks));
        const QString pipe = locks + QLatin1Char('/') + c.pipe;
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (c.staleLock) {
            QFile stale(locks + QLatin1Char('/') + lockName);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write(ended + "\nkohaul\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        }
        const QStringList ownLocks = testenv::OwnLockFolder(locks, c.readOnly);
        ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
        kohaul.setWrapper(ownLocks);

        ASSERT_TRUE(kohaul.start());
        int waiting = -1;
        ASSERT_TRUE(PumpUntil(
            [&] { return !kohaul.running() || (waiting = testenv::WriteEndOnceRead(pipe)) >= 0; }, 20000));
        if (waiting >= 0) {
            ADD_FAILURE() << "the program waits on the pipe";
            ::kill(static_cast<pid_t>(kohaul.processId()), SIGTERM);
            EXPECT_TRUE(kohaul.finish(10000)) << "SIGTERM does not end it";
            ::close(waiting);
            if (kohaul.running()) ::kill(static_cast<pid_t>(kohaul.processId()), SIGKILL);
            kohaul.finish(10000);
            continue;
        }
        ASSERT_TRUE(kohaul.finish(20000)) << kohaul.errors().toStdString();
        const QStringList log = LogMessages(home);
        if (c.unloaded) {
            EXPECT_EQ(kohaul.exitCode(), 0) << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(DataFiles(folderOf(QStringLiteral("Hill")), QStringLiteral("*A.csv")).size(), 1);
        } else {
            EXPECT_EQ(kohaul.exitCode(), 2) << "the logger was not reached";
            EXPECT_TRUE(log.contains(
                QStringLiteral("Can't Connect to Com 3 : The Port is Busy (/var/lock/") + lockName +
                QStringLiteral(" of the user root, where the port's lock file belongs, is a "
                               "named pipe; only the user root or an administrator may remove "
                               "it, and then the port is free)")))
                << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(hill.received().isEmpty()) << "the port was never opened";
        }
        EXPECT_EQ(
            QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{c.pipe})
            << "the pipe is left as it was, the ended process's lock taken over, and no lock of ours is left";
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    // The end of the session while the program holds the port: it ends, and its lock goes.
    SCOPED_TRACE("the end of the session while the port is held");
    const QString locks = home.root() + QStringLiteral("/locks-held");
    ASSERT_TRUE(QDir().mkpath(locks));
    kohaul.setWrapper(testenv::OwnLockFolder(locks));
    const qsizetype before = hill.received().size();
    ASSERT_TRUE(kohaul.start());
    ASSERT_TRUE(PumpUntil([&] { return hill.received().size() > before; }, 20000)) << "the port is open";
    EXPECT_EQ(QDir(locks).entryList(QDir::Files | QDir::System), QStringList{lockName}) << "its lock is held";
    ASSERT_EQ(::kill(static_cast<pid_t>(kohaul.processId()), SIGTERM), 0);
    ASSERT_TRUE(kohaul.finish(20000)) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 2);
    EXPECT_EQ(QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << "no lock of ours is left";
}

// How kohaul logs COM 3 busy, before what holds it.
const QString kPortBusy = QStringLiteral("Can't Connect to Com 3 : The Port is Busy");

// The port's lock of a program that runs holds the port from kohaul, in whatever form that
// program wrote it (as terminal programs write theirs, with the number padded and the program
// and user after it), whatever the lock calls that program (one started through a wrapper or
// run by an interpreter goes by another name), and whenever it seems to have started: one that
// seems to have started after the lock was written (the clock set forward since, or its number
// given again) holds too, and the log says which file to delete if it does not use the port.
// An empty lock names no process and holds too, said so. kohaul runs with a lock folder of its
// own; this test's own process stands for the program that holds the port.
TEST_F(RunFaults, APortsLockHoldsItWhileItsProgramRunsInAnyForm) {
    LoggerSimProcess hill(home.root(), QStringLiteral("hill"), kHill, true);
    ASSERT_TRUE(hill.started());
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(hillAtCom3(hill.endpoint(), locks)) << "this machine refuses a mount namespace";
    const QString lockName = QFileInfo(platform::SerialLockPath(hill.endpoint())).fileName();
    const QString lock = locks + QLatin1Char('/') + lockName;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray padded = pid.rightJustified(10, ' ');
    const QByteArray named = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
    const QString shown = QStringLiteral("/var/lock/") + lockName;
    const QString busy = kPortBusy + testenv::InUseByThisProcess(QStringLiteral("root")) +
                         QStringLiteral("; its lock file is ") + shown + QLatin1Char(')');
    const QString startedAfter =
        kPortBusy + QStringLiteral(" (in use by ") + QString::fromLocal8Bit(named) +
        QStringLiteral(" (process ") + QString::fromLatin1(pid) +
        QStringLiteral("), which started after the lock was written: if it does not use the port, delete ") +
        shown + QLatin1Char(')');
    const QString namesNone = kPortBusy + QStringLiteral(" (the lock file ") + shown +
                              QStringLiteral(
                                  " of the user root names no process: if no program uses the "
                                  "port, delete it)");
    struct Case {
        const char* name;
        QByteArray lock;
        bool beforeBoot;  // last written before the machine started
        QString logged;   // why the port stays the other program's
    };
    const Case cases[] = {
        {"a terminal program's one line", padded + " " + named + " root\n", false, busy},
        {"the number and the program", pid + " " + named + "\n", false, busy},
        {"the number alone", padded + "\n", false, busy},
        {"a terminal program's line, its process going by another name", padded + " minicom root\n", false,
         busy},
        {"three lines, naming a script its interpreter runs", pid + "\nmyterm.py\nfield-pc\n", false, busy},
        {"written before its process started by the clock", padded + " " + named + " root\n", true,
         startedAfter},
        {"empty, and old", "", true, namesNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QDir(folderOf(QStringLiteral("Hill"))).removeRecursively();
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.lock);
        file.close();
        if (c.beforeBoot) {
            ASSERT_TRUE(testenv::AgeBeforeBoot(lock));
        }
        const qsizetype before = hill.received().size();

        ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
        const QStringList log = LogMessages(home);
        EXPECT_EQ(kohaul.exitCode(), 2) << "the logger was not reached";
        EXPECT_TRUE(log.contains(c.logged)) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(hill.received().size(), before) << "the port was never opened";
        QFile kept(lock);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the other program's lock stays";
        EXPECT_EQ(kept.readAll(), c.lock);
        ASSERT_TRUE(QFile::remove(lock));
    }
}

// A device another program holds locked for itself (a terminal program that writes no lock
// file, run as root, say) is not opened under it: the port is busy, the message names that
// program, and nothing reaches the logger. Once it lets the device go, the logger is unloaded.
// This test's own process stands for the other program.
TEST_F(RunFaults, ADeviceAnotherProgramHoldsLockedIsNotOpenedUnderIt) {
    LoggerSimProcess hill(home.root(), QStringLiteral("hill"), kHill, true);
    ASSERT_TRUE(hill.started());
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(hillAtCom3(hill.endpoint(), locks)) << "this machine refuses a mount namespace";
    const int other =
        ::open(QFile::encodeName(hill.endpoint()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QStringList log = LogMessages(home);
    EXPECT_EQ(kohaul.exitCode(), 2) << "the logger was not reached";
    EXPECT_TRUE(log.contains(kPortBusy + testenv::InUseByThisProcess(QStringLiteral("root")) +
                             QStringLiteral(", which holds ") + hill.endpoint() +
                             QStringLiteral(" locked for itself)")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(hill.received().isEmpty()) << "nothing reached the logger";
    EXPECT_EQ(Entries(locks), QStringList()) << "no lock of kohaul's is left";

    ::close(other);
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << LogMessages(home).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DataFiles(folderOf(QStringLiteral("Hill")), QStringLiteral("*A.csv")).size(), 1);
}

// One device has one lock, whatever name the port map gives it (a link, as /dev/serial/by-id/
// names an adapter): the lock kohaul holds is named by the device's own path, where other
// programs look for it, and the lock of a program that holds the device under that name keeps
// the port from kohaul. kohaul runs with a lock folder of its own.
TEST_F(RunFaults, OneDeviceHasOneLockWhateverNameItWasGiven) {
    testenv::ComPortPty pty(home, 3);
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(::fcntl(pty.master(), F_SETFL, O_NONBLOCK), 0);
    const QString link = home.root() + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_A7043Q2C-if00-port0");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(hillAtCom3(link, locks)) << "this machine refuses a mount namespace";
    const QString lockName =
        QStringLiteral("LCK..") + pty.slavePath().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    QByteArray line;
    const auto lineReceived = [&] {
        char buffer[256];
        for (ssize_t n; (n = ::read(pty.master(), buffer, sizeof buffer)) > 0;)
            line.append(buffer, n);
        return !line.isEmpty();
    };

    // kohaul holds the port: it waits on a logger that never answers (at full time, so it
    // still waits when looked at) and is ended by the end of the session.
    kohaul.setVariable(QStringLiteral("KOHAUL_TIME_SCALE"), QStringLiteral("1"));
    ASSERT_TRUE(kohaul.start());
    ASSERT_TRUE(PumpUntil([&] { return lineReceived() || !kohaul.running(); }, 20000));
    ASSERT_TRUE(kohaul.running()) << LogMessages(home).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Entries(locks), QStringList{lockName});
    ASSERT_EQ(::kill(static_cast<pid_t>(kohaul.processId()), SIGTERM), 0);
    ASSERT_TRUE(kohaul.finish(20000)) << kohaul.errors().toStdString();
    EXPECT_EQ(Entries(locks), QStringList());

    // Another program holds the device under its own name.
    kohaul.setVariable(QStringLiteral("KOHAUL_TIME_SCALE"), QString::number(platform::TimeScale()));
    QFile::remove(home.file(QStringLiteral("kohaul.log")));
    line.clear();
    QFile held(locks + QLatin1Char('/') + lockName);
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write(QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') + '\n');
    held.close();

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 2) << "the logger was not reached";
    const QStringList log = LogMessages(home);
    EXPECT_TRUE(log.contains(kPortBusy + testenv::InUseByThisProcess(QStringLiteral("root")) +
                             QStringLiteral("; its lock file is /var/lock/") + lockName + QLatin1Char(')')))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lineReceived()) << "nothing reached the line";
}

// The exit code tells a scheduler how the run went: every logger unloaded whole, or some
// logger not reached, not tried or cut off in its stream (what came is kept). The command after
// the unload goes only to a logger unloaded whole: it may clear what did not come.
TEST_F(RunFaults, TheExitCodeTellsWhetherEveryLoggerWasUnloadedWhole) {
    // An address where nothing listens.
    const testenv::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString nowhere = QStringLiteral("127.0.0.1:") + QString::number(closed.port());
    const QByteArray cut = QByteArray(kRiver) + "fault_cut_after = 4\n";
    struct Case {
        const char* name;
        QByteArray firstScenario;  // empty: the first logger is not reachable
        int timeout;               // of the first logger
        QStringList arguments;
        int exitCode;
        bool firstTold;  // the first logger gets its command after the unload
    };
    const Case cases[] = {
        {"both unloaded", kRiver, kTimeout, {}, 0, true},
        {"the first not reached", "", kTimeout, {}, 2, false},
        {"the first not tried: time-out zero", kRiver, 0, {}, 2, false},
        {"the first's stream cut short", cut, kTimeout, {}, 2, false},
        {"the logger of the command line not reached", "", kTimeout, {QStringLiteral("::1")}, 2, false},
        {"the logger of the command line unloaded", kRiver, kTimeout, {QStringLiteral("::1")}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QDir(home.file(QStringLiteral("UnloadAll"))).removeRecursively();
        std::optional<TcpLogger> first;
        if (!c.firstScenario.isEmpty()) first.emplace(Parsed(c.firstScenario.constData()));
        TcpLogger second(Parsed(kRiver));
        settings({Csv(TcpRecord(first ? At(*first) : nowhere, QStringLiteral("VX422"),
                                QStringLiteral("First"), c.timeout))
                      .set(76, QStringLiteral("::1"))
                      .set(78, QStringLiteral("ERASE")),
                  Csv(TcpRecord(At(second), QStringLiteral("VX422"), QStringLiteral("Second")))
                      .set(76, QStringLiteral("::2"))
                      .set(78, QStringLiteral("ERASE"))});

        ASSERT_TRUE(kohaul.run(c.arguments)) << kohaul.errors().toStdString();
        const QStringList log = LogMessages(home);
        EXPECT_EQ(kohaul.exitCode(), c.exitCode) << log.join(QLatin1Char('\n')).toStdString();
        if (first) {
            EXPECT_EQ(Commands(first->logger).contains(QStringLiteral("ERASE")), c.firstTold);
        }
        if (c.firstScenario == cut) {
            EXPECT_TRUE(log.contains(
                QStringLiteral("The Command after the Unload, ERASE, was not Sent to First at ") +
                At(*first) + QStringLiteral(" : the Unload was Incomplete")))
                << log.join(QLatin1Char('\n')).toStdString();
        }
        if (c.arguments.isEmpty()) {
            EXPECT_EQ(DataFiles(folderOf(QStringLiteral("Second")), QStringLiteral("*A.csv")).size(), 1)
                << "the next logger is unloaded all the same";
            EXPECT_TRUE(Commands(second.logger).contains(QStringLiteral("ERASE")));
        }
    }
}

// A job-based logger running no job whose job list does not come leaves the next
// job-based logger of the run to be unloaded as usual.
TEST_F(RunFaults, AJobListThatDidNotComeSaysNothingOfTheNextLogger) {
    TcpLogger idle(sim::Scenario::forModel(QStringLiteral("VX422")));
    TcpLogger river(Parsed(kRiver));
    settings({TcpRecord(At(idle), QStringLiteral("VX422"), QStringLiteral("Idle")),
              Csv(TcpRecord(At(river), QStringLiteral("VX422"), QStringLiteral("River")))});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0);
    const QStringList log = LogMessages(home);
    EXPECT_TRUE(log.contains(QStringLiteral("There were no jobs found in the VX422")));
    EXPECT_TRUE(Commands(river.logger).contains(QStringLiteral("U\"RIVER\"A")))
        << Commands(river.logger).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DataFiles(folderOf(QStringLiteral("River")), QStringLiteral("*A.csv")).size(), 1);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Unload completed"));
}

// kohaul.log cannot be written (a folder stands in its place): one box says so, and
// every schedule is still unloaded.
TEST_F(RunFaults, ALogThatCannotBeWrittenCutsNoUnload) {
    TcpLogger hill(Parsed(kHill));
    QList<int> ab(12, 0);
    ab[0] = ab[1] = 1;
    settings({Csv(TcpRecord(At(hill), QStringLiteral("VX722"), QStringLiteral("Hill")).row(8, ab))});
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("kohaul.log"))));

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QStringList failures = kohaul.boxes().filter(QStringLiteral("Log File Failure"));
    ASSERT_EQ(failures.size(), 1) << kohaul.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures[0].contains(home.file(QStringLiteral("kohaul.log"))));
    const QString folder = folderOf(QStringLiteral("Hill"));
    EXPECT_EQ(DataFiles(folder, QStringLiteral("*A.csv")).size(), 1);
    EXPECT_EQ(DataFiles(folder, QStringLiteral("*B.csv")).size(), 1) << "the schedule after the first";
    EXPECT_TRUE(kohaul.boxes().last().contains(QStringLiteral("Unload completed")));
}

// The first status reply comes without its line end: the log-on says the reply could not
// be read. A locked logger that asks for its password is still told apart.
TEST_F(RunFaults, AReplyWithoutLineEndsIsNotTakenForAMissingPassword) {
    auto unreadable = sim::Scenario::forModel(QStringLiteral("VX722"));
    unreadable.noLineEnds = true;
    auto locked = unreadable;
    locked.password = QStringLiteral("gate7");
    TcpLogger plain(unreadable);
    TcpLogger guarded(locked);
    settings({TcpRecord(At(plain), QStringLiteral("VX722"), QStringLiteral("Plain")),
              TcpRecord(At(guarded), QStringLiteral("VX722"), QStringLiteral("Guarded"))});

    ASSERT_TRUE(kohaul.run()) << kohaul.errors().toStdString();
    const QStringList log = LogMessages(home);
    const QString required = QStringLiteral("Password Required but not Set in Options");
    EXPECT_TRUE(log.contains(QStringLiteral("The Reply of Plain at ") + At(plain) +
                             QStringLiteral(" could not be Read")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(required), 1) << "the locked logger only";
    const int guardedAt = static_cast<int>(
        log.indexOf(QStringLiteral("Looking for Guarded at ") + At(guarded) + QStringLiteral(" ...")));
    ASSERT_GE(guardedAt, 0);
    EXPECT_EQ(log.value(guardedAt + 1), required);
}

}  // namespace
