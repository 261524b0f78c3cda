#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/LockHolder.h"
#include "platform/SerialLock.h"
#include "platform/SmallFile.h"
#include "platform/TextFile.h"
#include "platform/UserSetting.h"
#include "tests/common/LauncherFile.h"
#include "tests/common/TestEnv.h"
#include "tests/options_panel/StartUpTestSupport.h"

// kohaulop started as the desktop, a technician or kohaul starts it, against simulated
// loggers: what each command line makes the logger receive, the boxes and the exit.
namespace {

using namespace startuptest;

const QString kSentBox =
    QStringLiteral(" veloMiner KoHaul|Command successfully sent to the veloMiner.     |OK|information");

// The box of a command line whose key no logger has.
QString NoSuchLoggerBox(const QString& install, const QString& id, const QString& line) {
    return QStringLiteral(" veloMiner KoHaul|No veloMiner in ") + install +
           QStringLiteral("found.ini has the ID ::") + id +
           QStringLiteral(" (a desktop icon of a veloMiner that was deleted, say), so the command line \"") +
           line + QStringLiteral("\" was not carried out.     |OK|critical");
}

// The box of a control panel refused because another one has the install folder open.
QString AlreadyOpenBox(const QString& install, qint64 pid) {
    return QStringLiteral(" veloMiner KoHaul|KoHaul Options is already open for the install folder ") +
           install +
           QStringLiteral(
               " (process %1). Only one may change the settings at a time, so that neither "
               "undoes what the other stored: please use the one that is open, or close it and "
               "start again.     |OK|exclamation")
               .arg(pid);
}

// An install folder named for the start folder, stamped, with options; the loggers are
// written into found.ini by each test.
class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() {
        QDir().mkpath(start);
        RegisterInstall(start, install);
        StampInstall(install);
        WriteFile(install, QStringLiteral("options.ini"), OptionsIni());
        // The identification's waits must hold a round trip through a pseudo-terminal on a
        // machine busy with other tests.
        kohaulop.setTimeScale(0.1);
    }
    void loggers(const QStringList& records) const {
        WriteFile(install, QStringLiteral("found.ini"), FoundIni(records));
    }
    // The desktop session ends while kohaulop runs: it ends by itself, with the code of the
    // job's state: not done (3) while the job is cut short, done (0) once it was.
    void endSession(int exitCode) {
        ASSERT_EQ(::kill(static_cast<pid_t>(kohaulop.processId()), SIGTERM), 0);
        ASSERT_TRUE(kohaulop.finish()) << kohaulop.errors().toStdString();
        EXPECT_EQ(kohaulop.exitCode(), exitCode);
    }
    // The device comports.ini maps its one port to.
    QString mappedDevice() const {
        QFile map(install + QStringLiteral("comports.ini"));
        return map.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(map.readAll()).section(QLatin1Char('='), 1).trimmed()
                   : QString();
    }
    // Runs kohaulop from the start folder to its end.
    void runKohaulop(const QStringList& arguments) {
        ASSERT_TRUE(kohaulop.run(arguments, start)) << kohaulop.errors().toStdString();
    }

    testenv::TempHome home;
    const QString install = home.appPath();
    const QString start = home.root() + QStringLiteral("/start");
    testenv::ProgramRun kohaulop{testenv::ProgramPath(QStringLiteral("kohaulop")), home};
};

class CommandLineViaTest : public CommandLineTest, public ::testing::WithParamInterface<Via> {
protected:
    // The identification paces its commands by fixed pauses: on a machine whose every core
    // is busy (or in the slower sanitized build) the logger's answers need longer ones (at
    // 0.3 an answer over the pseudo-terminal came too late once in three loaded runs).
    void SetUp() override { kohaulop.setTimeScale(0.5); }
};

// Without a screen (started as a scheduler starts a program) the control panel has nothing
// to show: it says so in one line and ends with a code of its own, with a command line (one
// kohaul hands over) or without, and changes nothing.
TEST_F(CommandLineTest, WithoutAScreenItSaysSoInOneLineAndEnds) {
    loggers({LoggerRecord(QStringLiteral("3"), QStringLiteral("::5"))});
    const QStringList files = QDir(install).entryList(QDir::Files | QDir::Hidden);
    const QString display = testenv::UnservedDisplay();
    // Displays that refuse (the X library would say why itself) or never answer.
    const testenv::FakeXDisplay refusing(testenv::FakeXDisplay::Refusing);
    const testenv::FakeXDisplay silent(testenv::FakeXDisplay::Silent);
    ASSERT_FALSE(refusing.name().isEmpty());
    ASSERT_FALSE(silent.name().isEmpty());
    const struct {
        QStringList variables;
        QStringList arguments;
        QString reason;
    } cases[] = {
        {{}, {}, QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")},
        {{QStringLiteral("DISPLAY=") + display},
         {QStringLiteral("::5 %STATUS")},
         QStringLiteral("the display ") + display + QStringLiteral(" could not be opened")},
        {{QStringLiteral("DISPLAY=") + refusing.name()},
         {},
         QStringLiteral("the display ") + refusing.name() + QStringLiteral(" could not be opened")},
        {{QStringLiteral("DISPLAY=") + silent.name()},
         {QStringLiteral("::5 %STATUS")},
         QStringLiteral("the display ") + silent.name() + QStringLiteral(" could not be opened")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        kohaulop.setWrapper(testenv::AsScheduled(home, c.variables));
        runKohaulop(c.arguments);
        EXPECT_EQ(kohaulop.exitCode(), 4);
        EXPECT_EQ(kohaulop.errors(),
                  QStringLiteral("kohaulop: KoHaul Options needs a screen, and there is none here: ") +
                      c.reason + QStringLiteral(". Start it on a desktop; kohaul unloads without one.\n"));
        EXPECT_EQ(QDir(home.desktop()).entryList(QDir::Files), QStringList()) << "no icons placed";
        EXPECT_EQ(QDir(install).entryList(QDir::Files | QDir::Hidden), files) << "no file made or written";
    }
}

// A COM port mapped to a path that is no serial line (a typo in comports.ini) is said to be
// so, never taken for a busy port.
TEST_F(CommandLineTest, APortMappedToSomethingElseIsSaidToBeNoSerialPort) {
    WriteFile(install, QStringLiteral("notes.txt"), "not a serial line\n");
    QDir().mkpath(install + QStringLiteral("folder"));
    for (const QString& path : {install + QStringLiteral("notes.txt"), QStringLiteral("/dev/null"),
                                install + QStringLiteral("folder")}) {
        SCOPED_TRACE(path.toStdString());
        WriteFile(install, QStringLiteral("comports.ini"), "COM3=" + path.toUtf8() + "\r\n");
        loggers({LoggerRecord(QStringLiteral("3"), QStringLiteral("::5"))});

        runKohaulop({QStringLiteral("::5 %STATUS")});

        const QStringList boxes = kohaulop.boxes();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes[0],
                  QStringLiteral(" veloMiner KoHaul|Can't Connect to Com 3 : ") + path +
                      QStringLiteral(" is not a serial port. Check the line of Com 3 in comports.ini in "
                                     "the install folder.     |OK|critical"));
        EXPECT_TRUE(boxes.filter(QStringLiteral("Busy")).isEmpty());
        EXPECT_FALSE(boxes.contains(kSentBox));
    }
}

TEST_P(CommandLineViaTest, TheCommandReachesTheLoggerWholeAsOneLineAndTheProgramEnds) {
    Logger logger(GetParam(), install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    struct Case {
        QStringList arguments;
        QByteArray line;
    };
    const Case cases[] = {
        {{"::5 %STATUS"}, "STATUS"},
        {{"::5 %SET A 10% of  2"}, "SET A 10% of  2"},
        // Double quotes anywhere are taken out; arguments are joined by a blank.
        {{"\"::5\"", "%SET", "\"B\"", "1"}, "SET B 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
        logger.sim().clearReceived();
        runKohaulop(c.arguments);
        EXPECT_EQ(kohaulop.exitCode(), 0);
        ASSERT_TRUE(logger.waitForLine(c.line))
            << kohaulop.boxes().join(QLatin1Char('\n')).toStdString()
            << "\nthe logger received: " << logger.sim().received().toStdString()
            << "\ncommands taken: " << logger.sim().commandsReceived().join('|').toStdString()
            << "\nnot understood: " << logger.sim().unknownCommands().join('|').toStdString();
        // Sent once, after the logger was reached, and nothing after it.
        EXPECT_EQ(logger.sim().commandsReceived().count(c.line), 1);
        EXPECT_EQ(logger.sim().commandsReceived().last(), c.line);
        EXPECT_TRUE(logger.sim().received().endsWith(c.line + "\r\n"));
        EXPECT_EQ(kohaulop.boxes(), QStringList{kSentBox});
    }
}

// A line cut while the logger is identified (a proxy that drops the link at the serial
// number's question): no command goes out and no box says it was sent; the loss is said.
TEST_P(CommandLineViaTest, ALinkCutDuringTheIdentificationIsNoSentCommand) {
    sim::Scenario cut = sim::Scenario::forModel(QStringLiteral("VX422"));
    cut.data.dropFrom = QStringLiteral("CHARAC1");
    Logger logger(GetParam(), install, 3, cut);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});

    runKohaulop({QStringLiteral("::5 %STATUS")});

    EXPECT_TRUE(logger.sim().droppedLink());
    EXPECT_FALSE(logger.sim().commandsReceived().contains("STATUS"));
    const QStringList boxes = kohaulop.boxes();
    EXPECT_FALSE(boxes.contains(kSentBox));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(" veloMiner KoHaul|The connection to the VX422 ")));
    EXPECT_TRUE(
        boxes[0].endsWith(QStringLiteral(" was lost. Nothing more could be sent to it.     |OK|critical")));
}

TEST_P(CommandLineViaTest, TheKeyFindsOnlyItsOwnLogger) {
    Logger five(GetParam(), install);
    Logger fiftyTwo(Via::Tcp, install);
    Logger pond(Via::Tcp, install);
    ASSERT_TRUE(five.ok() && fiftyTwo.ok() && pond.ok());
    loggers({LoggerRecord(fiftyTwo.portField(), QStringLiteral("::52")),
             LoggerRecord(pond.portField(), QStringLiteral("::7"), QStringLiteral("pond ::5")),
             LoggerRecord(five.portField(), QStringLiteral("::5"))});

    runKohaulop({QStringLiteral("::5 %HELLO")});
    EXPECT_TRUE(five.waitForLine("HELLO"));
    runKohaulop({QStringLiteral("::52 %WORLD")});
    EXPECT_TRUE(fiftyTwo.waitForLine("WORLD"));

    EXPECT_FALSE(five.sim().commandsReceived().contains("WORLD"));
    EXPECT_FALSE(fiftyTwo.sim().commandsReceived().contains("HELLO"));
    EXPECT_TRUE(pond.sim().received().isEmpty());
}

TEST_P(CommandLineViaTest, ALoggerThatDoesNotAnswerGetsNoCommand) {
    sim::Scenario silent = sim::Scenario::forModel(QStringLiteral("VX422"));
    silent.silent = true;
    Logger logger(GetParam(), install, 3, silent);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});

    runKohaulop({QStringLiteral("::5 %STATUS")});

    EXPECT_FALSE(logger.sim().commandsReceived().contains("STATUS"));
    EXPECT_FALSE(kohaulop.boxes().contains(kSentBox));
    EXPECT_FALSE(kohaulop.boxes().isEmpty()) << "the connection tells why";
}

// kohaul hands a command line with "%" to kohaulop as one argument, in the install folder.
TEST_P(CommandLineViaTest, TheCommandLineKohaulHandsOverArrivesWhole) {
    Logger logger(GetParam(), install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString line = QStringLiteral("::5 %SET A 10% of  2");

    testenv::ProgramRun kohaul(testenv::ProgramPath(QStringLiteral("kohaul")), home);
    ASSERT_TRUE(kohaul.run({line}, start)) << kohaul.errors().toStdString();
    const auto launches = kohaul.launches();
    ASSERT_EQ(launches.size(), 1);
    const QJsonObject launch = launches.first();
    EXPECT_TRUE(launch.value(QStringLiteral("program")).toString().endsWith(QStringLiteral("/kohaulop")));
    EXPECT_EQ(launch.value(QStringLiteral("arguments")).toArray(), QJsonArray{line});
    EXPECT_EQ(launch.value(QStringLiteral("folder")).toString(), install);

    // kohaulop as kohaul starts it; no install folder is stored for the install folder itself.
    QStringList arguments;
    for (const auto& argument : launch.value(QStringLiteral("arguments")).toArray())
        arguments << argument.toString();
    ASSERT_TRUE(kohaulop.run(arguments, launch.value(QStringLiteral("folder")).toString()))
        << kohaulop.errors().toStdString();
    EXPECT_EQ(kohaulop.exitCode(), 0);
    EXPECT_TRUE(logger.waitForLine("SET A 10% of  2"));
    EXPECT_EQ(kohaulop.boxes(), QStringList{kSentBox});
    // Nothing was stored for the install folder itself: its first run registers it there.
    const QString canonical = QDir(install).canonicalPath();
    EXPECT_EQ(platform::GetSetting(platform::SettingKeyForFolder(canonical)), canonical);
    EXPECT_EQ(QDir(home.desktop()).entryList(QDir::Files).size(), 2);
}

// kohaul waits for the control panel it hands a command line to, and ends as it did: 0 when
// the command or program reached the logger (or the terminal stays open with it), 6 when
// the control panel could not do it: no logger with the key, a program file without
// lines, the terminal refused while another control panel has the install folder open.
TEST_F(CommandLineTest, KohaulEndsAsTheControlPanelItHandedOverToDid) {
    Logger logger(Via::Tcp, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    WriteFile(install, QStringLiteral("prog.cmd"), "BEGIN\"POND\"\r\nRA4S\r\n");
    WriteFile(install, QStringLiteral("empty.cmd"), "");
    testenv::ProgramRun kohaul(testenv::ProgramPath(QStringLiteral("kohaul")), home);
    // kohaul really starts the control panel.
    kohaul.setVariable(QStringLiteral("KOHAUL_LAUNCH_LOG"), QString());
    kohaul.setTimeScale(0.1);
    const QString lockFile = install + QStringLiteral("kohaulop.lock");
    struct Case {
        QString line;
        int exitCode;
        QString box;  // the start of the one box; empty: none expected but the sent box
        QByteArray received;
    };
    const Case cases[] = {
        {"::5 %STATUS", 0, {}, "STATUS"},
        {"::5 " + install + "prog.cmd", 0, " veloMiner KoHaul|Program sent successfully", "RA4S"},
        {"::99 %TEST0", 6, " veloMiner KoHaul|No veloMiner in ", {}},
        {"::5 " + install + "empty.cmd",
         6,
         " veloMiner KoHaul|The file " + install + "empty.cmd holds no program lines",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        logger.sim().clearReceived();
        ASSERT_TRUE(kohaul.run({c.line}, start)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), c.exitCode) << kohaul.errors().toStdString();
        const QStringList boxes = kohaul.boxes();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes[0].startsWith(c.box.isEmpty() ? kSentBox : c.box)) << boxes[0].toStdString();
        if (c.received.isEmpty())
            EXPECT_TRUE(logger.sim().received().isEmpty()) << logger.sim().received().toStdString();
        else
            EXPECT_TRUE(logger.waitForLine(c.received));
        EXPECT_EQ(
            kohaul.errors().contains(QStringLiteral("kohaulop could not do the command line \"") + c.line),
            c.exitCode != 0)
            << kohaul.errors().toStdString();
        EXPECT_TRUE(PumpUntil([&] { return !QFile::exists(lockFile); })) << "the control panel has ended";
    }

    // The terminal form: done once the command is sent, though the terminal stays open.
    logger.sim().clearReceived();
    ASSERT_TRUE(kohaul.run({QStringLiteral("::5 %STATUS%")}, start)) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << kohaul.errors().toStdString();
    EXPECT_TRUE(logger.waitForLine("STATUS"));
    QFile lock(lockFile);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << "the control panel stays with its terminal";
    const qint64 terminal = lock.readLine().trimmed().toLongLong();
    lock.close();
    ASSERT_GT(terminal, 0);

    // With that control panel open, the terminal form of a second is refused, and kohaul says so.
    ASSERT_TRUE(kohaul.run({QStringLiteral("::5 %STATUS%")}, start)) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 6);
    EXPECT_EQ(kohaul.boxes(), QStringList{AlreadyOpenBox(install, terminal)});

    ASSERT_EQ(::kill(static_cast<pid_t>(terminal), SIGTERM), 0);
    EXPECT_TRUE(PumpUntil([&] { return !QFile::exists(lockFile); }));
}

// The desktop session ends while kohaulop talks to its logger: the logger gets the quiet
// line, no command follows, the settings stay as they were, and the job is not done.
TEST_P(CommandLineViaTest, TheSessionEndingLeavesTheLinkQuietAndTheSettingsAsTheyWere) {
    Logger logger(GetParam(), install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QByteArray before = home.readFile(QStringLiteral("options.ini"));

    ASSERT_TRUE(kohaulop.start({QStringLiteral("::5 %STATUS")}, start));
    ASSERT_TRUE(PumpUntil([&] { return !logger.sim().received().isEmpty(); }, 10000));
    endSession(3);
    EXPECT_TRUE(logger.sim().received().endsWith("Q /H/r\r\n\r\n")) << logger.sim().received().toStdString();
    EXPECT_FALSE(logger.sim().commandsReceived().contains("STATUS"));
    EXPECT_EQ(home.readFile(QStringLiteral("options.ini")), before);
}

// A final "%" keeps the terminal open over the link: the command reaches the logger and the
// program stays until its terminal closes, or until the session ends, which leaves the link
// quiet and writes no settings.
TEST_P(CommandLineViaTest, TheTerminalFormSendsTheCommandAndStaysWithTheTerminal) {
    Logger logger(GetParam(), install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QByteArray before = home.readFile(QStringLiteral("options.ini"));

    ASSERT_TRUE(kohaulop.start({QStringLiteral("::5 %SET A 10% of  2%")}, start));
    // The start and the identification run while this process may be busy.
    ASSERT_TRUE(logger.waitForLine("SET A 10% of  2", 30000));
    ASSERT_TRUE(PumpUntil([&] { return kohaulop.boxes().contains(kSentBox); }, 30000));
    logger.sim().clearReceived();
    endSession(0);
    EXPECT_EQ(logger.sim().received(), "Q /H/r\r\n\r\n") << "the program was still there, holding the link";
    EXPECT_EQ(kohaulop.boxes(), QStringList{kSentBox});
    EXPECT_EQ(home.readFile(QStringLiteral("options.ini")), before);
}

// The session ending while the terminal holds a serial line gives the line back as it found it:
// its own settings again, and no longer held by kohaulop alone, so that every other program
// (a normal user's too) may open it; no lock is left.
TEST_F(CommandLineTest, TheSessionEndingGivesTheTerminalsLineBackAsItWas) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    const QStringList ownLocks = testenv::OwnLockFolder(locks);
    ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
    kohaulop.setWrapper(ownLocks);
    const QByteArray device = QFile::encodeName(mappedDevice());
    // Settings of the line's own that kohaulop's differ from: a slower rate, echo and line editing.
    int line = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(line, &before), 0);
    ::cfsetspeed(&before, B2400);
    before.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(::tcsetattr(line, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(line, &before), 0);
    ::close(line);

    ASSERT_TRUE(kohaulop.start({QStringLiteral("::5 %STATUS%")}, start));
    ASSERT_TRUE(logger.waitForLine("STATUS", 30000));
    ASSERT_TRUE(PumpUntil([&] { return kohaulop.boxes().contains(kSentBox); }, 30000));
    endSession(0);

    line = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0) << "the line is free: " << std::strerror(errno);
    int exclusive = 0;
    EXPECT_EQ(::ioctl(line, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "no longer kohaulop's alone";
    termios after{};
    ASSERT_EQ(::tcgetattr(line, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(line);
    EXPECT_EQ(QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList())
        << "no lock of kohaulop's is left";
}

// A program file named on the command line (its path may hold blanks) goes to the logger
// line by line through the logger window's Program button, and the program ends.
TEST_P(CommandLineViaTest, AProgramFileOnTheCommandLineReachesTheLoggerAndTheProgramEnds) {
    Logger logger(GetParam(), install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString folder = home.root() + QStringLiteral("/my programs");
    QDir().mkpath(folder);
    WriteFile(folder, QStringLiteral("site 1.cmd"), "BEGIN\"SITE\"\r\nRA1S\r\n");
    const QString path = folder + QStringLiteral("/site 1.cmd");

    runKohaulop({QStringLiteral("::5 ") + path});

    EXPECT_EQ(kohaulop.exitCode(), 0);
    EXPECT_TRUE(logger.sim().received().contains("13SV\r\nBEGIN\"SITE\"\r\nRA1S\r\n"))
        << logger.sim().received().toStdString();
    EXPECT_EQ(logger.sim().programs().memoryProgram, (QList<QByteArray>{"BEGIN\"SITE\"", "RA1S"}));
    // The load questions are off in these options: the success box alone.
    const QStringList boxes = kohaulop.boxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        boxes.first().startsWith(QStringLiteral(" veloMiner KoHaul|Program sent successfully to the VX422")))
        << boxes.first().toStdString();
}

// A serial line whose flow control holds what kohaulop sends (the logger said XOFF after the
// identification, or before the program's lines, and never XON): the command or the program
// does not leave the computer, so it is never said sent; a box says what was not sent, to
// which logger and why, and the job ends as not done. The terminal form ends so too.
TEST_F(CommandLineTest, ACommandOrProgramTheLineHoldsIsSaidNotSentAndTheJobIsNotDone) {
    const QString program = home.root() + QStringLiteral("/site.cmd");
    WriteFile(home.root(), QStringLiteral("site.cmd"), "BEGIN\"SITE\"\r\nRA1S\r\n");
    struct Case {
        QString line;
        QString xoffFrom;   // the logger's last answer before it holds the line
        QByteArray unsent;  // what the logger never hears
        QString box;
    };
    const QString why = QStringLiteral(
        ": the line had not taken it after 2 seconds (the veloMiner's flow control held it back, or "
        "nothing reads at its end), and what was left of it was dropped.     |OK|critical");
    const Case cases[] = {
        {QStringLiteral("::5 %STATUS"), QStringLiteral("CHARAC1"), "STATUS",
         QStringLiteral(" veloMiner KoHaul|The command \"STATUS\" was not sent to the VX422 on Com 3") + why},
        {QStringLiteral("::5 %STATUS%"), QStringLiteral("CHARAC1"), "STATUS",
         QStringLiteral(" veloMiner KoHaul|The command \"STATUS\" was not sent to the VX422 on Com 3") + why},
        {QStringLiteral("::5 ") + program, QStringLiteral("13SV"), "RA1S",
         QStringLiteral(" veloMiner KoHaul|The program ") + program +
             QStringLiteral(" was not sent whole to the VX422 on Com 3") + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        sim::Scenario held = sim::Scenario::forModel(QStringLiteral("VX422"));
        held.data.xoffFrom = c.xoffFrom;
        Logger logger(Via::Pty, install, 3, held);
        ASSERT_TRUE(logger.ok());
        QStringList record = LoggerRecord(logger.portField(), QStringLiteral("::5")).split(QLatin1Char(','));
        record[7] = QStringLiteral("SWFC");
        loggers({record.join(QLatin1Char(','))});

        ASSERT_TRUE(kohaulop.start({c.line}, start));
        const bool ended = kohaulop.finish(30000);
        const QStringList boxes = kohaulop.boxes();
        EXPECT_TRUE(ended) << "the terminal stayed open: " << boxes.join(QLatin1Char('\n')).toStdString();
        if (!ended) endSession(0);
        EXPECT_EQ(kohaulop.exitCode(), 3);
        EXPECT_TRUE(logger.sim().commandsReceived().contains(c.xoffFrom.toLatin1()));
        EXPECT_FALSE(logger.sim().received().contains(c.unsent)) << logger.sim().received().toStdString();
        EXPECT_EQ(boxes, QStringList{c.box});
    }
}

INSTANTIATE_TEST_SUITE_P(Links, CommandLineViaTest, ::testing::Values(Via::Tcp, Via::Pty),
                         [](const ::testing::TestParamInfo<Via>& test) {
                             return test.param == Via::Tcp ? "Tcp" : "Pty";
                         });

// A command line whose key no logger has (the icon of a logger since deleted, or a line
// that is no form) says so, also on standard error, and ends as such; no logger is reached.
// The settings window form is tested in the start-up's own process (StartUpTest).
TEST_F(CommandLineTest, AKeyNoLoggerHasIsSaidAndEndsTheRunAsSuch) {
    Logger logger(Via::Tcp, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    struct Case {
        const char* line;
        const char* id;
    };
    const Case cases[] = {
        {"::99 %TEST0", "99"}, {"::5%STATUS", "5%STATUS"},       {"::5 extra", "5 extra"},
        {"::9", "9"},          {"::9 /home/tech/prog.txt", "9"}, {"::9 %STATUS%", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        runKohaulop({QString::fromUtf8(c.line)});
        EXPECT_EQ(kohaulop.exitCode(), 2);
        EXPECT_EQ(kohaulop.boxes(),
                  QStringList{NoSuchLoggerBox(install, QString::fromUtf8(c.id), QString::fromUtf8(c.line))});
        EXPECT_TRUE(kohaulop.errors().contains(QStringLiteral("has the ID ::") + QString::fromUtf8(c.id)))
            << kohaulop.errors().toStdString();
    }
    EXPECT_TRUE(logger.sim().received().isEmpty());
}

// A start from a folder without a stored install folder: the first run stamps the folder,
// stores it and places the two launchers, unless "&" is on the command line.
TEST_F(CommandLineTest, TheFirstRunRegistersTheStartFolderAndAnAmpersandSkipsIt) {
    for (const bool ampersand : {true, false}) {
        SCOPED_TRACE(ampersand ? "with &" : "without &");
        const QString folder = home.root() + (ampersand ? QStringLiteral("/a") : QStringLiteral("/b"));
        QDir().mkpath(folder);
        const QString canonical = QDir(folder).canonicalPath();
        WriteFile(folder, QStringLiteral("options.ini"), OptionsIni());
        WriteFile(folder, QStringLiteral("found.ini"),
                  FoundIni({LoggerRecord(QStringLiteral("4"), QStringLiteral("::5"))}));

        // No logger ::9: the program ends after the start-up, saying so.
        ASSERT_TRUE(kohaulop.run({ampersand ? QStringLiteral("::9&") : QStringLiteral("::9")}, folder));
        EXPECT_EQ(kohaulop.exitCode(), 2);
        ASSERT_EQ(kohaulop.boxes().size(), 1);
        EXPECT_TRUE(kohaulop.boxes()[0].contains(QStringLiteral("found.ini has the ID ::9")));

        QFile stamp(QDir(folder).filePath(QStringLiteral("install.ini")));
        EXPECT_EQ(stamp.exists(), !ampersand);
        if (!ampersand) {
            ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
            EXPECT_TRUE(stamp.readAll().startsWith("KoHaul was installed on "));
        }
        EXPECT_EQ(platform::GetSetting(platform::SettingKeyForFolder(canonical)),
                  ampersand ? QString() : canonical);
        const QStringList launchers = QDir(home.desktop()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(launchers, ampersand ? QStringList()
                                       : QStringList({QStringLiteral("KoHaul Options.desktop"),
                                                      QStringLiteral("KoHaul.desktop")}));
        if (ampersand) continue;
        // Each launcher starts a program that is there: the build's, side by side.
        for (const auto& [file, program] : {std::pair{QStringLiteral("KoHaul Options.desktop"), "kohaulop"},
                                            std::pair{QStringLiteral("KoHaul.desktop"), "kohaul"}}) {
            SCOPED_TRACE(file.toStdString());
            const auto entry = testenv::ReadLauncher(QDir(home.desktop()).filePath(file));
            const QStringList exec = testenv::ExecArguments(entry.value(QStringLiteral("Exec")));
            ASSERT_EQ(exec.size(), 1);
            EXPECT_EQ(exec[0], testenv::ProgramPath(QLatin1String(program)));
            EXPECT_TRUE(QFileInfo(exec[0]).isExecutable()) << exec[0].toStdString();
            EXPECT_EQ(entry.value(QStringLiteral("Path")), canonical + QLatin1Char('/'));
        }
    }
}

// One control panel at a time changes the settings of an install folder: a second one
// that would (a logger's settings window, the terminal), started from a logger's icon while
// the options window is open, says which has the folder and ends without changing
// anything, so that neither undoes what the other stored. A command or a program for a
// logger stores nothing and runs beside it. Once the first has ended, a control panel
// starts again.
TEST_F(CommandLineTest, ASecondControlPanelThatWouldStoreSettingsSaysSoAndChangesNothing) {
    Logger logger(Via::Tcp, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"), QStringLiteral("Pond"))});
    WriteFile(install, QStringLiteral("prog.cmd"), "BEGIN\"POND\"\r\nRA4S\r\n");
    const QByteArray found = home.readFile(QStringLiteral("found.ini"));
    const QByteArray options = home.readFile(QStringLiteral("options.ini"));
    testenv::ProgramRun first{testenv::ProgramPath(QStringLiteral("kohaulop")), home};
    ASSERT_TRUE(first.start({}, start));
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(install + QStringLiteral("kohaulop.lock")); }, 30000));
    struct Case {
        QString line;
        int exitCode;
        QStringList boxes;
        QByteArray received;  // a line the logger gets; empty: nothing
    };
    const QString program = install + QStringLiteral("prog.cmd");
    const Case cases[] = {
        {"::5", 1, {AlreadyOpenBox(install, first.processId())}, {}},
        {"::5 %STATUS%", 1, {AlreadyOpenBox(install, first.processId())}, {}},
        {"::5 %STATUS", 0, {kSentBox}, "STATUS"},
        {"::5 " + program, 0, {}, "RA4S"},
        {"::9 %STATUS", 2, {NoSuchLoggerBox(install, "9", "::9 %STATUS")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        logger.sim().clearReceived();
        ASSERT_TRUE(kohaulop.run({c.line}, start, 30000)) << "the second one ends by itself";
        EXPECT_EQ(kohaulop.exitCode(), c.exitCode);
        if (c.line.endsWith(QStringLiteral(".cmd"))) {
            ASSERT_EQ(kohaulop.boxes().size(), 1);
            EXPECT_TRUE(kohaulop.boxes()[0].contains(QStringLiteral("Program sent successfully")));
        } else {
            EXPECT_EQ(kohaulop.boxes(), c.boxes);
        }
        if (c.received.isEmpty())
            EXPECT_TRUE(logger.sim().received().isEmpty()) << logger.sim().received().toStdString();
        else
            EXPECT_TRUE(logger.waitForLine(c.received));
        EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
        EXPECT_EQ(home.readFile(QStringLiteral("options.ini")), options);
    }

    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(first.finish()) << first.errors().toStdString();
    runKohaulop({QStringLiteral("::5 %STATUS")});
    EXPECT_EQ(kohaulop.boxes(), QStringList{kSentBox});
    EXPECT_TRUE(logger.waitForLine("STATUS"));
}

// kohaulop.lock is read back only as a small plain file: a pipe at its name is refused at
// once and named, with what to do. The lock of another computer that shares the install
// folder is honoured, and its message names that computer and the file to delete.
TEST_F(CommandLineTest, ALockOfTheControlPanelThatIsNoneOrAnotherComputersIsNamed) {
    loggers({LoggerRecord(QStringLiteral("3"), QStringLiteral("::5"))});
    const QString lock = install + QStringLiteral("kohaulop.lock");
    const QByteArray found = home.readFile(QStringLiteral("found.ini"));
    const QString shared =
        QStringLiteral(" veloMiner KoHaul|KoHaul Options is already open for the install folder ") + install +
        QStringLiteral(
            " on the computer office-pc-3 (process 2718). Only one may change the "
            "settings at a time, so that neither undoes what the other stored: "
            "please use the one that is open, or close it and start again. If "
            "office-pc-3 no longer has it open, delete ") +
        lock + QStringLiteral(" and start again.     |OK|exclamation");
    const QString pipe = QStringLiteral(" veloMiner KoHaul|KoHaul Options cannot open the install folder ") +
                         install + QStringLiteral(": its lock file ") + lock +
                         QStringLiteral(
                             " is a named pipe, not a lock file. If no KoHaul Options has the folder "
                             "open, delete it and start again.     |OK|exclamation");
    // A damaged lock that a program holds names no process: none is made up for it.
    const QString namesNone =
        QStringLiteral(" veloMiner KoHaul|KoHaul Options is already open for the install folder ") + install +
        QStringLiteral(
            ". Only one may change the settings at a time, so that neither undoes what "
            "the other stored: please use the one that is open, or close it and start "
            "again.     |OK|exclamation");
    enum class Form { Pipe, OtherComputer, HeldNamingNone };
    const std::pair<Form, QString> forms[] = {
        {Form::Pipe, pipe}, {Form::OtherComputer, shared}, {Form::HeldNamingNone, namesNone}};
    for (const auto& [form, box] : forms) {
        SCOPED_TRACE(static_cast<int>(form));
        QFile::remove(lock);
        if (form == Form::Pipe)
            ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        else
            WriteFile(install, QStringLiteral("kohaulop.lock"),
                      form == Form::OtherComputer ? "2718\nkohaulop\noffice-pc-3\n" : "\x01\x02garbled\n");
        int holder = -1;
        if (form == Form::HeldNamingNone) {
            holder = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }

        ASSERT_TRUE(kohaulop.run({QStringLiteral("::5")}, start, 30000)) << "nothing waits on it";
        if (holder >= 0) ::close(holder);
        EXPECT_EQ(kohaulop.exitCode(), 1);
        EXPECT_EQ(kohaulop.boxes(), QStringList{box});
        EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
        EXPECT_TRUE(QFileInfo(lock).exists()) << "left for the user to look at";
    }
}

// A port's lock file is read back only as a small plain file: a pipe or a link to a device
// that never ends at its path keeps the port closed, is named with who may remove it, and
// the command line ends as not done. kohaulop runs with a lock folder of its own, so what is
// planted there meets no other program of the machine.
TEST_F(CommandLineTest, AnythingButALockFileAtThePortsLockPathKeepsThePortClosed) {
    testenv::ComPortPty pty(home, 3);
    ASSERT_TRUE(pty.ok());
    loggers({LoggerRecord(QStringLiteral("3"), QStringLiteral("::5"))});
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    const QStringList ownLocks = testenv::OwnLockFolder(locks);
    ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
    kohaulop.setWrapper(ownLocks);
    const QString lockName = QFileInfo(platform::SerialLockPath(pty.slavePath())).fileName();
    const QByteArray planted = QFile::encodeName(locks + QLatin1Char('/') + lockName);
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a pipe" : "a link to /dev/zero");
        ASSERT_EQ(fifo ? ::mkfifo(planted.constData(), 0600) : ::symlink("/dev/zero", planted.constData()),
                  0);

        ASSERT_TRUE(kohaulop.run({QStringLiteral("::5 %STATUS")}, start, 30000)) << "nothing waits on it";
        EXPECT_EQ(kohaulop.exitCode(), 3);
        EXPECT_EQ(
            kohaulop.boxes(),
            QStringList{QStringLiteral(" veloMiner KoHaul|Can't Connect to Com 3 : the Port is Busy "
                                       "(/var/lock/") +
                        lockName +
                        QStringLiteral(" of the user root, where the port's lock file belongs, is ") +
                        (fifo ? QStringLiteral("a named pipe") : QStringLiteral("a symbolic link")) +
                        QStringLiteral("; only the user root or an administrator may remove it, and then the "
                                       "port is free).     |OK|critical")});
        ASSERT_EQ(::unlink(planted.constData()), 0) << "left as it was";
    }
}

// Nothing another user puts in the lock folder holds up the opening of a port, at any step,
// as for kohaul: a pipe at the port's lock path where kohaulop may read the folder but not
// write it, or a pipe beside the lock of a process that has ended, which is taken over. The
// pipe is never opened and kohaulop leaves no lock of its own; were the pipe waited on,
// SIGTERM would have to end it.
TEST_F(CommandLineTest, NothingInTheLockFolderHoldsUpTheOpeningOfAPort) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString device = mappedDevice();
    const QString lockName = QFileInfo(platform::SerialLockPath(device)).fileName();
    // A process number above any the system gives: that process has ended.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const QByteArray ended = QByteArray::number(pidMax.readAll().trimmed().toLongLong() + 17);
    const QString busy =
        QStringLiteral(" veloMiner KoHaul|Can't Connect to Com 3 : the Port is Busy (/var/lock/") + lockName +
        QStringLiteral(
            " of the user root, where the port's lock file belongs, is a named pipe; only the user "
            "root or an administrator may remove it, and then the port is free).     |OK|critical");
    struct Case {
        const char* name;
        bool readOnly;   // kohaulop may not write the lock folder
        QString pipe;    // where the pipe stands
        bool staleLock;  // the lock of an ended process stands at the lock path
        bool sent;       // the port opens and the command reaches the logger
    };
    const Case cases[] = {
        {"a pipe at the lock path, in a folder kohaulop may not write", true, lockName, false, false},
        {"a pipe beside the lock of an ended process", false, lockName + QStringLiteral(".rmlock"), true,
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString locks = home.root() + QStringLiteral("/locks-") + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(locks));
        const QString pipe = locks + QLatin1Char('/') + c.pipe;
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (c.staleLock)
            WriteFile(locks, lockName, ended + "\nkohaulop\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        const QStringList ownLocks = testenv::OwnLockFolder(locks, c.readOnly);
        ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
        kohaulop.setWrapper(ownLocks);

        ASSERT_TRUE(kohaulop.start({QStringLiteral("::5 %STATUS")}, start));
        int waiting = -1;
        ASSERT_TRUE(PumpUntil(
            [&] { return !kohaulop.running() || (waiting = testenv::WriteEndOnceRead(pipe)) >= 0; }, 30000));
        if (waiting >= 0) {
            ADD_FAILURE() << "kohaulop waits on the pipe";
            ::kill(static_cast<pid_t>(kohaulop.processId()), SIGTERM);
            EXPECT_TRUE(kohaulop.finish(10000)) << "SIGTERM does not end it";
            ::close(waiting);
            if (kohaulop.running()) ::kill(static_cast<pid_t>(kohaulop.processId()), SIGKILL);
            kohaulop.finish(10000);
            continue;
        }
        ASSERT_TRUE(kohaulop.finish(30000)) << kohaulop.errors().toStdString();
        if (c.sent) {
            EXPECT_EQ(kohaulop.exitCode(), 0);
            EXPECT_EQ(kohaulop.boxes(), QStringList{kSentBox});
            EXPECT_TRUE(logger.waitForLine("STATUS"));
        } else {
            EXPECT_EQ(kohaulop.exitCode(), 3);
            EXPECT_EQ(kohaulop.boxes(), QStringList{busy});
        }
        EXPECT_EQ(
            QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{c.pipe})
            << "the pipe is left as it was, the ended process's lock taken over, and no lock of kohaulop's "
               "is left";
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// A device another program holds locked for itself, with no lock file (a terminal program
// run as root, say), is not opened under it: the box says the port is busy and names that
// program, the command reaches no logger and the command line ends as not done. This test's own
// process stands for the other program; kohaulop runs with a lock folder of its own.
TEST_F(CommandLineTest, ADeviceAnotherProgramHoldsLockedIsNotOpenedUnderIt) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString device = mappedDevice();
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    const QStringList ownLocks = testenv::OwnLockFolder(locks);
    ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
    kohaulop.setWrapper(ownLocks);
    const int other =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    runKohaulop({QStringLiteral("::5 %STATUS")});

    EXPECT_EQ(kohaulop.exitCode(), 3);
    EXPECT_EQ(
        kohaulop.boxes(),
        QStringList{QStringLiteral(" veloMiner KoHaul|Can't Connect to Com 3 : the Port is Busy") +
                    testenv::InUseByThisProcess(QStringLiteral("root")) + QStringLiteral(", which holds ") +
                    device + QStringLiteral(" locked for itself).     |OK|critical")});
    EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
    EXPECT_EQ(QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList())
        << "no lock of kohaulop's is left";
    ::close(other);
}

// The name of the program a process runs, as the busy box names it: its executable's.
QString ExecutableOf(qint64 pid) {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

// The first line a program the test started prints (what it says of itself once ready); what
// it printed until then when it ends first, or prints no line for ten seconds.
QByteArray FirstLineOf(QProcess& program) {
    QByteArray printed;
    PumpUntil(
        [&] {
            printed += program.readAllStandardOutput();
            return printed.endsWith('\n') || program.state() != QProcess::Running;
        },
        10000);
    return printed;
}

// Whether the command (unshare and its options) starts a program here.
bool UserMayUnshare(const QStringList& unshare) {
    QProcess probe;
    probe.start(unshare.constFirst(), unshare.mid(1) + QStringList{QStringLiteral("true")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// How kohaulop's box says COM 3 is busy, with what holds it.
QString BusyBox(const QString& clause) {
    return QStringLiteral(" veloMiner KoHaul|Can't Connect to Com 3 : the Port is Busy") + clause +
           QStringLiteral(".     |OK|critical");
}

// A port's lock holds while its writer runs, whatever that process is called: a terminal
// program started through a wrapper script (the lock names minicom, the process runs
// minicom.real), a script run by python3 and one run by the shell, each writing its own lock
// as it starts. The port is busy, the box names the process that holds it, nothing reaches
// the logger, and the lock and its writer stay. kohaulop runs with a lock folder of its own.
TEST_F(CommandLineTest, APortsLockHoldsWhileItsWriterRunsWhateverItIsCalled) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString lockName = QFileInfo(platform::SerialLockPath(mappedDevice())).fileName();
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    const QStringList ownLocks = testenv::OwnLockFolder(locks);
    ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
    kohaulop.setWrapper(ownLocks);
    const QString lock = locks + QLatin1Char('/') + lockName;
    const QString bin = home.root() + QStringLiteral("/bin/");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    ASSERT_TRUE(QFile::copy(sleep, bin + QStringLiteral("minicom.real")));
    WriteFile(bin, QStringLiteral("minicom"),
              "#!/bin/sh\n"
              "printf '%10d minicom root\\n' $$ > \"$1\"\n"
              "exec \"$0.real\" 3600\n");
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("minicom"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    WriteFile(bin, QStringLiteral("myterm.py"),
              "import os, sys\n"
              "with open(sys.argv[1], 'w') as lock:\n"
              "    lock.write('%d myterm.py\\n' % os.getpid())\n"
              "sys.stdin.read()\n");
    WriteFile(bin, QStringLiteral("myterm.sh"),
              "echo \"$$ myterm.sh\" > \"$1\"\n"
              "read -r line\n");
    struct Case {
        const char* name;
        QStringList command;  // the lock's path follows
        QString program;      // what the process runs once it has written its lock; empty: as it started
    };
    const Case cases[] = {
        {"a wrapper script", {bin + QStringLiteral("minicom")}, QStringLiteral("minicom.real")},
        {"python3 and its script",
         {QStringLiteral("/usr/bin/python3"), bin + QStringLiteral("myterm.py")},
         {}},
        {"the shell and its script", {QStringLiteral("/bin/sh"), bin + QStringLiteral("myterm.sh")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess holder;
        holder.start(c.command.constFirst(), c.command.mid(1) + QStringList{lock});
        ASSERT_TRUE(holder.waitForStarted(10000)) << holder.errorString().toStdString();
        const qint64 pid = holder.processId();
        QByteArray written;
        ASSERT_TRUE(PumpUntil(
            [&] {
                QFile file(lock);
                written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return written.endsWith('\n') && (c.program.isEmpty() || ExecutableOf(pid) == c.program);
            },
            10000))
            << "the holder wrote its lock: " << written.constData();
        ASSERT_TRUE(written.trimmed().startsWith(QByteArray::number(pid))) << written.constData();

        runKohaulop({QStringLiteral("::5 %STATUS")});

        EXPECT_EQ(kohaulop.exitCode(), 3);
        // The process is named by its executable, or by its own name where the system does not
        // show kohaulop that (to a normal user in a namespace of its own).
        const auto busy = [&](const QString& program) {
            return QStringList{
                BusyBox(QStringLiteral(" (in use by %1 (process %2) of the user root; its lock file "
                                       "is /var/lock/")
                            .arg(program)
                            .arg(pid) +
                        lockName + QLatin1Char(')'))};
        };
        const QStringList boxes = kohaulop.boxes();
        EXPECT_TRUE(boxes == busy(ExecutableOf(pid)) || boxes == busy(platform::ProcessName(pid)))
            << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
        QFile kept(lock);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly)) << "the holder's lock stays";
        EXPECT_EQ(kept.readAll(), written);
        EXPECT_EQ(holder.state(), QProcess::Running);
        holder.kill();
        holder.waitForFinished(10000);
        QFile::remove(lock);
    }
}

// A port's lock holds while a process has its number or another has the line open, whatever
// their starts and the lock's time say: a wrapper that writes its own number while a child of
// it holds the line, its lock dated before it started (as once the clock is set forward); a
// holder of the line so dated; the wrapper in a PID namespace of its own (a container sharing
// the lock folder), where its number is not this system's, and a holder there. The port is
// busy and the box names the process that holds the line, nothing reaches the logger, and the
// lock stays. Where kohaulop is not shown other processes' open files (a normal user's, run in
// a user namespace of its own here for a lock folder of its own), it names the process of the
// lock's number instead, and says which file to delete if that process does not use the port.
// A holder in a PID namespace of its own whose number a process here has too is named beside
// that process, either of which may have written the lock; one whose number is a thread of the
// kernel's here (which no program runs as) is named alone. Last, kohaulop itself in a PID
// namespace of its own, where the holder outside has no number: the port is the holder's all the
// same.
TEST_F(CommandLineTest, APortsLockHoldsWhileAProcessHasItsNumberOrAnotherHasTheLine) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString device = mappedDevice();
    const QString lockName = QFileInfo(platform::SerialLockPath(device)).fileName();
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    const QString lock = locks + QLatin1Char('/') + lockName;
    const QString shown = QStringLiteral("/var/lock/") + lockName;
    // Given a number above 0, the holder takes it in its namespace (the next number that
    // namespace gives). It writes its number into the lock; the line is held by itself
    // ("line"), by a child of it ("child"), or by none ("closed"). It prints, as the system's
    // own /proc gives them, its number here and that of the process that holds the line.
    const QString holderScript = home.root() + QStringLiteral("/holder.py");
    WriteFile(home.root(), QStringLiteral("holder.py"),
              "import os, sys\n"
              "lock, device, number, mode = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]\n"
              "if number > 0:\n"
              "    with open('/proc/sys/kernel/ns_last_pid', 'w') as last:\n"
              "        last.write(str(number - 1))\n"
              "    child = os.fork()\n"
              "    if child:\n"
              "        os.waitpid(child, 0)\n"
              "        sys.exit(0)\n"
              "with open(lock, 'w') as written:\n"
              "    written.write('%10d myterm root\\n' % os.getpid())\n"
              "here = os.readlink('/proc/self')\n"
              "if mode == 'line':\n"
              "    line = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
              "    print(here, here, flush=True)\n"
              "elif mode == 'child':\n"
              "    if os.fork() == 0:\n"
              "        line = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
              "        print(here, os.readlink('/proc/self'), flush=True)\n"
              "else:\n"
              "    print(here, 0, flush=True)\n"
              "sys.stdin.read()\n");
    // A number no process has here.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    qint64 unused = pidMax.readAll().trimmed().toLongLong() - 1;
    while (unused > 300 && (QFileInfo::exists(QStringLiteral("/proc/%1").arg(unused)) ||
                            QFileInfo::exists(QStringLiteral("/proc/%1").arg(unused + 1))))
        --unused;
    // A process here whose number a holder in a PID namespace of its own takes too; a thread of
    // the kernel's that lasts (one of each processor's), whose number such a holder takes.
    QProcess numberedHere;
    numberedHere.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(numberedHere.waitForStarted(10000));
    qint64 kernelThread = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
        if (platform::ProcessName(entry.toLongLong()).startsWith(QLatin1String("ksoftirqd/")))
            kernelThread = std::max(kernelThread, entry.toLongLong());
    ASSERT_GT(kernelThread, 0) << "the system shows no thread of the kernel's";
    // A namespace of its own needs root, or a user namespace of its own to a normal user.
    const bool root = ::geteuid() == 0;
    const QStringList unshare =
        root ? QStringList{QStringLiteral("unshare"), QStringLiteral("-pf"), QStringLiteral("--kill-child")}
             : QStringList{QStringLiteral("unshare"), QStringLiteral("-rpf"), QStringLiteral("--kill-child")};
    // What the box says: the line's holder, certain; or the process of the lock's number, which
    // seems to have started after the lock, or goes by the number in a namespace of its own, or
    // cannot be seen from kohaulop's; the file to delete if it does not use the port.
    enum class Said { InUse, StartedAfter, OtherNamespace, Unseen, HereOrOtherNamespace };
    struct Case {
        const char* name;
        QStringList command;  // the holder's arguments follow
        qint64 number;        // the number it takes in a namespace of its own; 0: none
        const char* mode;
        bool beforeBoot;  // its lock's time is set before the machine started
        Said asRoot;      // kohaulop sees the open files of every process
        Said asUser;      // kohaulop sees no other process's open files
        bool ownPids;     // kohaulop runs in a PID namespace of its own
    };
    const Case cases[] = {
        {"a wrapper whose child holds the line, its lock dated before it started",
         {},
         0,
         "child",
         true,
         Said::InUse,
         Said::StartedAfter,
         false},
        {"a holder of the line, its lock dated before it started",
         {},
         0,
         "line",
         true,
         Said::InUse,
         Said::StartedAfter,
         false},
        {"a wrapper in a PID namespace of its own whose child holds the line", unshare, unused, "child",
         false, Said::InUse, Said::OtherNamespace, false},
        {"a holder of the line in a PID namespace of its own", unshare, unused, "line", false, Said::InUse,
         Said::OtherNamespace, false},
        {"a holder in a PID namespace of its own whose number a process here has too", unshare,
         numberedHere.processId(), "closed", false, Said::HereOrOtherNamespace, Said::HereOrOtherNamespace,
         false},
        {"a holder in a PID namespace of its own whose number is a thread of the kernel's here", unshare,
         kernelThread, "closed", false, Said::OtherNamespace, Said::OtherNamespace, false},
        {"a holder outside kohaulop's own PID namespace",
         {},
         0,
         "closed",
         false,
         Said::Unseen,
         Said::Unseen,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logger.sim().clearReceived();
        const QStringList ownLocks = testenv::OwnLockFolder(locks, false, c.ownPids);
        // A normal user gets a PID namespace only inside a user namespace of its own, which a
        // machine may refuse; root always gets one.
        const bool namespaceCase = c.ownPids || !c.command.isEmpty();
        if (!root && namespaceCase && (ownLocks.isEmpty() || !UserMayUnshare(unshare)))
            GTEST_SKIP() << "this machine gives a normal user no PID namespace in a user namespace of its "
                            "own; the root stage runs the namespace cases";
        ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount or PID namespace";
        kohaulop.setWrapper(ownLocks);
        QProcess holder;
        const QStringList arguments{holderScript, lock, device, QString::number(c.number),
                                    QLatin1String(c.mode)};
        const QStringList command = c.command + QStringList{QStringLiteral("python3")} + arguments;
        holder.start(command.constFirst(), command.mid(1));
        ASSERT_TRUE(holder.waitForStarted(10000)) << holder.errorString().toStdString();
        const QByteArray printed = FirstLineOf(holder);
        const QList<QByteArray> pids = printed.trimmed().split(' ');
        ASSERT_EQ(pids.size(), 2) << printed.constData() << holder.readAllStandardError().constData();
        const qint64 numbered = pids[0].toLongLong();
        const qint64 lineHolder = pids[1].toLongLong();
        ASSERT_GT(numbered, 0);
        if (c.beforeBoot) {
            ASSERT_TRUE(testenv::AgeBeforeBoot(lock));
        }
        QFile written(lock);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray contents = written.readAll();
        written.close();
        if (c.number > 0) {
            ASSERT_TRUE(contents.trimmed().startsWith(QByteArray::number(c.number))) << contents.constData();
        }

        runKohaulop({QStringLiteral("::5 %STATUS")});

        EXPECT_EQ(kohaulop.exitCode(), 3);
        const Said said = root ? c.asRoot : c.asUser;
        const qint64 pid = said == Said::InUse ? lineHolder : numbered;
        const auto box = [&](const QString& program) {
            const QString process =
                program + QStringLiteral(" (process ") + QString::number(pid) + QLatin1Char(')');
            const QString deleteIt =
                QStringLiteral(": if it does not use the port, delete ") + shown + QLatin1Char(')');
            switch (said) {
                case Said::InUse:
                    return BusyBox(QStringLiteral(" (in use by ") + process +
                                   QStringLiteral(" of the user root; its lock file is ") + shown +
                                   QLatin1Char(')'));
                case Said::StartedAfter:
                    return BusyBox(QStringLiteral(" (in use by ") + process +
                                   QStringLiteral(", which started after the lock was written") + deleteIt);
                case Said::OtherNamespace:
                    return BusyBox(QStringLiteral(" (in use by ") + process +
                                   QStringLiteral(", which goes by the lock's number in a PID namespace of "
                                                  "its own") +
                                   deleteIt);
                case Said::HereOrOtherNamespace:
                    return BusyBox(QStringLiteral(" (in use by sleep (process ") +
                                   QString::number(numberedHere.processId()) + QStringLiteral("), or by ") +
                                   process +
                                   QStringLiteral(", which goes by the lock's number in a PID namespace of "
                                                  "its own: if neither uses the port, delete ") +
                                   shown + QLatin1Char(')'));
                case Said::Unseen:
                    break;
            }
            return BusyBox(QStringLiteral(" (in use by ") + process +
                           QStringLiteral(", which this program cannot see from its own PID namespace") +
                           deleteIt);
        };
        const QStringList boxes = kohaulop.boxes();
        const QStringList named = said == Said::Unseen
                                      ? QStringList{box(QStringLiteral("myterm"))}
                                      : QStringList{box(ExecutableOf(pid)), box(platform::ProcessName(pid))};
        EXPECT_TRUE(boxes.size() == 1 && named.contains(boxes.value(0)))
            << boxes.join(QLatin1Char('\n')).toStdString() << "\nwanted " << named.value(0).toStdString();
        EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
        QFile kept(lock);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly)) << "the holder's lock stays";
        EXPECT_EQ(kept.readAll(), contents);
        EXPECT_EQ(holder.state(), QProcess::Running);
        holder.closeWriteChannel();
        if (!holder.waitForFinished(10000)) holder.kill();
        holder.waitForFinished(10000);
        QFile::remove(lock);
    }
    numberedHere.kill();
    numberedHere.waitForFinished(10000);
}

// A lock that names kohaulop's own number was written by another program: kohaulop holds no
// lock it did not take. Where it runs in a PID namespace of its own (a container started afresh,
// whose every run gets the numbers the last one had), such a lock, left by an earlier run, is
// said as one of a number kohaulop cannot see, with the file to delete if no program uses the
// port, never as its own.
TEST_F(CommandLineTest, ALockOfKohaulopsOwnNumberIsAnotherProgramsOrLeftBehind) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString lockName = QFileInfo(platform::SerialLockPath(mappedDevice())).fileName();
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    // kohaulop is the first process of its namespace: its number there is 1.
    const QStringList ownPids = testenv::OwnLockFolder(locks, false, true);
    if (ownPids.isEmpty() && ::geteuid() != 0)
        GTEST_SKIP()
            << "this machine gives a normal user no PID namespace in a user namespace of its own; the "
               "root stage runs this";
    ASSERT_FALSE(ownPids.isEmpty()) << "this machine refuses a mount or PID namespace";
    kohaulop.setWrapper(ownPids);
    const QByteArray left = "         1 myterm root\n";
    WriteFile(locks, lockName, left);

    runKohaulop({QStringLiteral("::5 %STATUS")});

    EXPECT_EQ(kohaulop.exitCode(), 3);
    EXPECT_EQ(
        kohaulop.boxes(),
        QStringList{BusyBox(QStringLiteral(" (in use by myterm (process 1), which this program cannot see "
                                           "from its own PID namespace: if it does not use the port, "
                                           "delete /var/lock/") +
                            lockName + QLatin1Char(')'))});
    EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
    QFile kept(locks + QLatin1Char('/') + lockName);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), left);
}

// Only a lock left behind is taken over, or said to have been left by a program that has ended
// with who may remove it: one whose number no process has (kohaulop sees every process) is
// taken over, or named so in a lock folder kohaulop may not write. One whose number the system
// shows on a process that seems to have started after the lock was written holds all the same
// (the clock may have been set forward since), and the box says which file to delete if that
// process does not use the port. A lock file a process holds locked is no lock left behind,
// whatever number it holds: that process holds the port. This test's own process stands for it;
// kohaulop runs with a lock folder of its own.
TEST_F(CommandLineTest, OnlyALockLeftBehindIsTakenOverOrSaidToHaveEnded) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString lockName = QFileInfo(platform::SerialLockPath(mappedDevice())).fileName();
    // A process started now, and a process number above any the system gives: that process has ended.
    QProcess later;
    later.start(QStringLiteral("sleep"), {QStringLiteral("3600")});
    ASSERT_TRUE(later.waitForStarted(10000));
    const QByteArray laterLock =
        QByteArray::number(later.processId()).rightJustified(10, ' ') + " sleep root\n";
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const QString ended = QString::number(pidMax.readAll().trimmed().toLongLong() + 17);
    const QByteArray endedLock = ended.toLatin1() + "\nkermit\nfield-pc\n";
    const QString lockFile = QStringLiteral("/var/lock/") + lockName;
    struct Case {
        const char* name;
        QByteArray lock;
        bool beforeBoot;  // the lock was last written before the machine started
        bool readOnly;    // kohaulop may not write the lock folder
        bool heldLocked;  // this process holds the lock file locked
        QString clause;   // what the busy box says holds the port; empty: the command is sent
    };
    const Case cases[] = {
        {"a number no process has", endedLock, false, false, false, {}},
        {"a number no process has, in a folder kohaulop may not write", endedLock, false, true, false,
         QStringLiteral(" (the lock file ") + lockFile +
             QStringLiteral(" of the user root holds it, left by kermit (process ") + ended +
             QStringLiteral("), which has ended; only the user root or an administrator may remove that "
                            "file, and then the port is free)")},
        {"a number no process has, the file held locked", endedLock, false, false, true,
         testenv::InUseByThisProcess(QStringLiteral("root")) + QStringLiteral("; its lock file is ") +
             lockFile + QLatin1Char(')')},
        {"a number the system shows on a process started after the lock", laterLock, true, false, false,
         QStringLiteral(" (in use by sleep (process ") + QString::number(later.processId()) +
             QStringLiteral("), which started after the lock was written: if it does not use the port, "
                            "delete ") +
             lockFile + QLatin1Char(')')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logger.sim().clearReceived();
        const QString locks = home.root() + QStringLiteral("/locks-") + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(locks));
        WriteFile(locks, lockName, c.lock);
        const QString lock = locks + QLatin1Char('/') + lockName;
        if (c.beforeBoot) {
            ASSERT_TRUE(testenv::AgeBeforeBoot(lock));
        }
        QFile held(lock);
        if (c.heldLocked) {
            ASSERT_TRUE(held.open(QIODevice::ReadOnly));
            ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        }
        const QStringList ownLocks = testenv::OwnLockFolder(locks, c.readOnly);
        ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
        kohaulop.setWrapper(ownLocks);

        runKohaulop({QStringLiteral("::5 %STATUS")});

        if (c.clause.isEmpty()) {
            EXPECT_EQ(kohaulop.exitCode(), 0);
            EXPECT_EQ(kohaulop.boxes(), QStringList{kSentBox});
            EXPECT_TRUE(logger.waitForLine("STATUS"));
            EXPECT_EQ(QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                      QStringList())
                << "taken over, and no lock of kohaulop's is left";
        } else {
            EXPECT_EQ(kohaulop.exitCode(), 3);
            EXPECT_EQ(kohaulop.boxes(), QStringList{BusyBox(c.clause)});
            EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
            QFile kept(lock);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the lock stays";
            EXPECT_EQ(kept.readAll(), c.lock);
        }
    }
    later.kill();
    later.waitForFinished(10000);
}

// A line another program made its own alone (TIOCEXCL) is busy also to root, whom the kernel
// lets open it: the box says another program holds it, naming that program where it holds a
// lock on the device, nothing reaches the logger, and the line stays that program's alone.
// To a normal user the kernel refuses the open itself, and the box says the same. Where no
// process but the line's far end is seen with it open (the far end made it its own, or keeps it
// so after a program that did has ended, as one that is killed leaves it), the box names the far
// end, which keeps it so, where it is shown the far end's open files (as root). This test's own
// process stands for the other program and holds the far end; kohaulop runs with a lock folder
// of its own.
TEST_F(CommandLineTest, ALineAnotherProgramMadeItsOwnIsBusyToRootToo) {
    const QString locks = home.root() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(locks));
    const QStringList ownLocks = testenv::OwnLockFolder(locks);
    ASSERT_FALSE(ownLocks.isEmpty()) << "this machine refuses a mount namespace";
    kohaulop.setWrapper(ownLocks);
    const QString farEnd = QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                           QStringLiteral(" (process %1)").arg(QCoreApplication::applicationPid());
    enum class Other { Alone, AloneAndLocked, Ended };
    struct Case {
        const char* name;
        Other other;
    };
    const Case cases[] = {
        {"made its own alone by the far end", Other::Alone},
        {"made its own alone and locked", Other::AloneAndLocked},
        {"made its own alone by a program that has ended", Other::Ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A line of its own each time: the kernel lets a line go only once no process has it open.
        Logger logger(Via::Pty, install);
        ASSERT_TRUE(logger.ok());
        loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
        const QString device = mappedDevice();
        int other = -1;
        if (c.other == Other::Ended) {
            QProcess ended;
            ended.start(
                QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import fcntl, os, sys, termios\n"
                                "line = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
                                "fcntl.ioctl(line, termios.TIOCEXCL)\n"),
                 device});
            ASSERT_TRUE(ended.waitForFinished(10000));
            ASSERT_EQ(ended.exitCode(), 0) << ended.readAllStandardError().constData();
        } else {
            other = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(other, 0);
            ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
        }
        if (c.other == Other::AloneAndLocked) {
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(other, F_SETLK, &whole), 0);
        }

        runKohaulop({QStringLiteral("::5 %STATUS")});

        EXPECT_EQ(kohaulop.exitCode(), 3);
        QString clause =
            QStringLiteral(" (another program holds ") + device + QStringLiteral(" locked for itself");
        if (c.other == Other::AloneAndLocked)
            clause = testenv::InUseByThisProcess(QStringLiteral("root")) + QStringLiteral(", which holds ") +
                     device + QStringLiteral(" locked for itself");
        // A normal user is not shown this process's open files, nor so its far end.
        else if (::geteuid() == 0)
            clause += QStringLiteral(", and none this program can see has it open but its far end, ") +
                      farEnd +
                      QStringLiteral(
                          ": that one holds it so, or keeps it so after the program that held it has "
                          "ended");
        clause += QLatin1Char(')');
        EXPECT_EQ(kohaulop.boxes(), QStringList{BusyBox(clause)});
        EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
        EXPECT_EQ(QDir(locks).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList())
            << "no lock of kohaulop's is left";
        if (other < 0) continue;
        int exclusive = 0;
        ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_NE(exclusive, 0) << "the line is still the other program's alone";
        // The other program ends: the line is no one's alone again.
        ASSERT_EQ(::ioctl(other, TIOCNXCL), 0);
        ::close(other);
    }
}

// Another program that has the line open holds it, whether it made the line its own alone
// (which the kernel lets root open all the same) or has it open and wrote no lock: the box
// names that program as the system shows it, whoever runs kohaulop, nothing reaches the
// logger, and kohaulop leaves no lock. The logger simulator, which holds the line's other end
// (and the line itself, to keep it up), is the line's far end, never a user of it.
TEST_F(CommandLineTest, AnotherProgramWithTheLineOpenHoldsItAndIsNamed) {
    Logger logger(Via::Pty, install);
    ASSERT_TRUE(logger.ok());
    loggers({LoggerRecord(logger.portField(), QStringLiteral("::5"))});
    const QString device = mappedDevice();
    WriteFile(home.root(), QStringLiteral("opener.py"),
              "import fcntl, os, sys, termios\n"
              "line = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
              "if sys.argv[2] == 'alone':\n"
              "    fcntl.ioctl(line, termios.TIOCEXCL)\n"
              "print(os.getpid(), flush=True)\n"
              "sys.stdin.read()\n"
              "if sys.argv[2] == 'alone':\n"
              "    fcntl.ioctl(line, termios.TIOCNXCL)\n");
    const QString user = platform::UserName(::geteuid());
    struct Case {
        const char* name;
        const char* how;
        QString held;
    };
    const Case cases[] = {
        {"made its own alone", "alone",
         QStringLiteral(", which holds ") + device + QStringLiteral(" locked for itself)")},
        {"open, without a lock", "open", QStringLiteral(", which has ") + device + QStringLiteral(" open)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess opener;
        opener.start(QStringLiteral("python3"),
                     {home.root() + QStringLiteral("/opener.py"), device, QLatin1String(c.how)});
        ASSERT_TRUE(opener.waitForStarted(10000));
        const QByteArray printed = FirstLineOf(opener);
        const qint64 pid = printed.trimmed().toLongLong();
        ASSERT_GT(pid, 0) << opener.readAllStandardError().constData();

        runKohaulop({QStringLiteral("::5 %STATUS")});

        EXPECT_EQ(kohaulop.exitCode(), 3);
        EXPECT_EQ(kohaulop.boxes(), QStringList{BusyBox(QStringLiteral(" (in use by ") + ExecutableOf(pid) +
                                                        QStringLiteral(" (process ") + QString::number(pid) +
                                                        QStringLiteral(") of the user ") + user + c.held)});
        EXPECT_TRUE(logger.sim().received().isEmpty()) << "nothing reached the logger";
        EXPECT_FALSE(QFileInfo::exists(platform::SerialLockPath(device))) << "no lock of kohaulop's is left";
        opener.closeWriteChannel();
        if (!opener.waitForFinished(10000)) opener.kill();
        opener.waitForFinished(10000);
    }
}

// A language file that is a FIFO (or anything but a regular file) is never waited on: it is
// named with the reason, which ends the start-up with its box, as a start that failed.
TEST_F(CommandLineTest, ALanguageFileThatIsAFifoIsNamedWithTheReason) {
    WriteFile(install, QStringLiteral("options.ini"),
              OptionsIni({QStringLiteral("UseLangFile=True"), QStringLiteral("Language=Deutsch")}));
    loggers({LoggerRecord(QStringLiteral("4"), QStringLiteral("::5"))});
    ASSERT_EQ(::mkfifo(QFile::encodeName(install + QStringLiteral("Deutsch.txt")).constData(), 0600), 0);

    ASSERT_TRUE(kohaulop.run({}, start, 30000)) << "the start-up waits on no FIFO";
    EXPECT_EQ(kohaulop.exitCode(), 3);
    EXPECT_EQ(kohaulop.boxes(),
              QStringList{QStringLiteral(" KoHaul|The file ") + install +
                          QStringLiteral("Deutsch.txt could not be read (") + platform::NotRegularReason() +
                          QStringLiteral(").     |OK|critical")});
}

// Both programs hold in memory the passwords they opened: killed by a signal that leaves a
// core dump, neither leaves one. A program that does not keep its memory out (sleep) shows
// that this folder and limit take core dumps.
TEST_F(CommandLineTest, NeitherProgramLeavesACoreDumpOfItsMemory) {
    Logger logger(Via::Tcp, install);
    ASSERT_TRUE(logger.ok());
    // Schedule A selected, so that kohaul goes to the logger.
    QStringList fields = LoggerRecord(logger.portField(), QStringLiteral("::5")).split(QLatin1Char(','));
    fields[8] = QStringLiteral("1");
    loggers({fields.join(QLatin1Char(','))});
    WriteFile(install, QStringLiteral("options.ini"),
              OptionsIni({QStringLiteral("RunKoHaulOnStartup=True")}));
    const QStringList withCoreDumps = {QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                                       QStringLiteral("ulimit -c 8192 && exec \"$@\""),
                                       QStringLiteral("bash")};
    auto cores = [](const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files);
    };
    auto quit = [](qint64 pid) { ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGQUIT), 0); };

    const QString control = home.root() + QStringLiteral("/control");
    QDir().mkpath(control);
    testenv::ProgramRun sleeper(QStringLiteral("/bin/sleep"), home);
    sleeper.setWrapper(withCoreDumps);
    ASSERT_TRUE(sleeper.start({QStringLiteral("60")}, control));
    const QString comm = QStringLiteral("/proc/%1/comm").arg(sleeper.processId());
    ASSERT_TRUE(PumpUntil([&] {
        QFile name(comm);
        return name.open(QIODevice::ReadOnly) && name.readAll().startsWith("sleep");
    }));
    quit(sleeper.processId());
    sleeper.finish();
    EXPECT_FALSE(cores(control).isEmpty()) << "this machine writes core dumps into the folder";

    struct Case {
        const char* program;
        QString path;
        QStringList arguments;
    };
    const Case cases[] = {
        {"kohaulop", testenv::ProgramPath(QStringLiteral("kohaulop")), {QStringLiteral("::5 %STATUS")}},
        {"kohaul", testenv::ProgramPath(QStringLiteral("kohaul")), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        logger.sim().clearReceived();
        testenv::ProgramRun program(c.path, home);
        program.setWrapper(withCoreDumps);
        // At its own pace: it is still talking to the logger when the signal comes.
        program.setTimeScale(1);
        ASSERT_TRUE(program.start(c.arguments, start));
        ASSERT_TRUE(PumpUntil([&] { return !logger.sim().received().isEmpty(); }, 30000))
            << "it has started: " << program.boxes().join(QLatin1Char('\n')).toStdString();
        quit(program.processId());
        EXPECT_FALSE(program.finish()) << "killed";
        EXPECT_TRUE(cores(start).isEmpty()) << cores(start).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(cores(install).isEmpty());
    }
}

}  // namespace
