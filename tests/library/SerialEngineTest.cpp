/*
 * Drives the serial engine end to end and checks the bytes on the wire with their timing, the
 * program's port state and the message boxes a scripted responder records. Tests open a COM port
 * mapped to a pseudo-terminal or to a line of the fake serial hub, then send commands, wait for
 * replies, hang up and close. The SerialEngine fixture resets the program before and after each
 * test, and on tear-down uninstalls and empties the hub and unloads the messages window, so any
 * test may install the hub or show that window. PtyPort writes comports.ini in the temporary home
 * so that COM n names its slave, and plays the logger through the master side. The lock-file and
 * permission texts are also checked directly against modComPortErrors.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modMaintenanceState.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "options/panel/frmMessages.h"
#include "platform/ComPortMap.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "platform/SerialLock.h"
#include "platform/SmallFile.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"

using linktest::PumpUntil;
namespace D = platform::Dialogs;

class SerialEngine : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetProgram(); }
    void TearDown() override {
        linktest::ResetProgram();
        // Uninstalling and emptying the hub here means a test that added fake lines leaves none
        // behind for the next test.
        platform::FakeSerialHub::instance().uninstall();
        platform::FakeSerialHub::instance().removeAll();
        frmMessages::unloadInstance();
    }
    // The taskbar singleton; the tests read the port's state through its MSComm1 control and the
    // received text through its character window.
    frmTaskbar& taskbar = frmTaskbar::instance();
    // A fresh temporary home for each test, into whose app folder PtyPort and the permission test
    // write comports.ini.
    testenv::TempHome home;
};

// A pseudo-terminal whose slave is COM port `port`; the test reads the master.
struct PtyPort {
    // Must be built before the program opens the port, because the watch descriptor can only be
    // opened while the port is still free.
    explicit PtyPort(const testenv::TempHome& home, int port) {
        // The master is opened with O_NONBLOCK, so collect's read returns at once when nothing
        // waits; slave receives the path of the slave device.
        master = platform::OpenPseudoTerminal(O_NONBLOCK, &slave);
        // Opened before the program takes the port for its own (which locks others out).
        watch = ::open(QFile::encodeName(slave).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        // Maps the COM number to the slave's path; for example, port 4 and a slave of /dev/pts/3
        // give the line "COM4=/dev/pts/3" followed by CR LF.
        home.writeFile(QStringLiteral("comports.ini"),
                       QStringLiteral("COM%1=%2\r\n").arg(port).arg(slave).toLatin1());
        // Points the port map at the temporary home, so the program finds this comports.ini.
        platform::SetComPortMapFolder(home.appPath());
    }
    ~PtyPort() {
        ::close(watch);
        ::close(master);
    }
    // Bytes from the logger that reach the program's port, and wait there unread (no
    // events are pumped): as when the program is held up while the logger answers.
    bool arrive(const QByteArray& bytes) const {
        // Waits up to 5 seconds for the written bytes to become readable on the test's own slave
        // descriptor. That proves they sit in the slave's input queue before the program looks.
        pollfd p{watch, POLLIN, 0};
        // Returns false if watch never opened (no write is tried then), if the write was short, or
        // if poll timed out.
        return watch >= 0 && ::write(master, bytes.constData(), bytes.size()) == bytes.size() &&
               ::poll(&p, 1, 5000) == 1;
    }
    // Reads as bytes arrive, while the code under test pumps events.
    void listen() {
        // The notifier only fires while an event loop is pumped, which is what the code under test
        // does while it waits or pauses.
        notifier = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
        // Each activation calls collect(0), which reads exactly once, so each readiness adds at
        // most one piece.
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { collect(0); });
    }
    // Reads what arrived, each piece with the time it was seen.
    void collect(double forMs) {
        // This stopwatch only bounds the loop; the piece times come from clock, which a test may
        // restart.
        platform::Stopwatch w;
        // A do-while loop, so forMs 0 reads once and returns without pumping. With forMs above 0
        // it keeps reading until the time is up, pumping events after each empty read so the
        // program can write.
        do {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            // A result of zero or less means nothing was waiting on the nonblocking master (or the
            // read failed); it adds no piece.
            if (n > 0)
                pieces.push_back({clock.elapsedMs(), QByteArray(buf, n)});
            else if (forMs > 0)
                platform::PumpEvents(1);
        } while (w.elapsedMs() < forMs);
    }
    // All pieces joined in arrival order, whatever sizes the reads happened to split them into.
    QByteArray all() const {
        QByteArray b;
        for (auto& p : pieces)
            b += p.bytes;
        return b;
    }
    // Returns the time of the first piece after which the joined bytes contain the text, so text
    // split across reads takes the time of its last part. For example, pieces "at" at 3 ms and
    // "z\r\n" at 5 ms give timeOf("atz") = 5; text never seen gives -1.
    double timeOf(const QByteArray& text) const {
        QByteArray b;
        for (auto& p : pieces) {
            b += p.bytes;
            if (b.contains(text)) return p.at;
        }
        return -1;
    }
    struct Piece {
        // Milliseconds on clock at the moment the read returned these bytes.
        double at;
        QByteArray bytes;
    };
    int master = -1;
    QString slave;
    // Our own descriptor of the slave, to see what waits there for the program.
    int watch = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    // Starts when PtyPort is built; restart() moves the origin of every later Piece::at.
    platform::Stopwatch clock;
    std::vector<Piece> pieces;
};

TEST_F(SerialEngine, CommandLineGoesOutWithCrLfAndRepliesComeIn) {
    PtyPort pty(home, 4);
    modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("NOFC"));
    modRS232::OpenComPort(4);
    ASSERT_TRUE(taskbar.MSComm1.PortOpen());
    EXPECT_EQ(modRS232::CurrentComPort, 4);
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::ComPort);
    // Opening the port sets an input buffer of 2048 and turns RTS on.
    EXPECT_EQ(taskbar.MSComm1.InBufferSize(), 2048);
    EXPECT_TRUE(taskbar.MSComm1.RTSEnable());

    modCommand::SendCommand(QStringLiteral("TEST0"));
    // Collects for 50 ms while pumping events, so the whole command line has time to pass through
    // the pty.
    pty.collect(50);
    EXPECT_EQ(pty.all(), QByteArray("TEST0\r\n"));

    // What the reply buffer held is cleared; the answer comes during the wait.
    ASSERT_EQ(::write(pty.master, "stale", 5), 5);
    // Waits until the stale bytes have reached the program, in its input buffer or in the
    // character window. Only then do the clear and the wait below really face old data.
    linktest::PumpUntil(
        [&] { return taskbar.MSComm1.InBufferCount() > 0 || taskbar.txtCharacterWindow.Length() > 0; });
    taskbar.txtCharacterWindow.clear();
    // The reply is written 20 ms into the wait, so it is only seen if WaitForReply pumps events
    // meanwhile; 10 is the length of "T,:526,5" plus CR LF.
    QTimer::singleShot(20, [&] { (void)!::write(pty.master, "T,:526,5\r\n", 10); });
    // The result is the text between the start marker "T," and the end marker "\r": ":526,5", with
    // neither marker.
    EXPECT_EQ(modReply::WaitForReply(QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 100000, false),
              QStringLiteral(":526,5"));

    // Closing resets CurrentComPort to 0 and the connection type to None; a send after that must
    // not fail.
    modRS232::CloseComPort();
    EXPECT_FALSE(taskbar.MSComm1.PortOpen());
    EXPECT_EQ(modRS232::CurrentComPort, 0);
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    modRS232::ComPortSend(QStringLiteral("closed"));  // harmless
}

// A logger may answer before the program starts waiting (a busy machine holds the program
// up between the command and the wait): the reply is found. What came before the command
// is no reply to it.
TEST_F(SerialEngine, AReplyIsFoundHoweverSoonItComesAndNothingFromBeforeTheCommandIs) {
    PtyPort pty(home, 4);
    modRS232::OpenComPort(4);
    ASSERT_TRUE(taskbar.MSComm1.PortOpen());

    // The whole reply waits unread in the slave's queue before WaitForReply is even called, and it
    // must still be found.
    ASSERT_TRUE(pty.arrive("T,:526,5\r\n"));
    EXPECT_EQ(modReply::WaitForReply(QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 5000, false),
              QStringLiteral(":526,5"));

    // Cleared so that the first reply, still in the window, cannot answer the next wait.
    taskbar.txtCharacterWindow.clear();
    // This line arrives before the command is sent, so LastReply must not become ":51,2".
    ASSERT_TRUE(pty.arrive("T,:51,2\r\n"));
    // The logger answers the command as it arrives.
    pty.listen();
    // Plays the logger: it answers only once exactly "TEST0\r\n" has arrived. Qt calls slots in
    // connection order, so listen's handler has already added the new piece when this one checks
    // all().
    QObject::connect(pty.notifier.get(), &QSocketNotifier::activated, [&] {
        if (pty.all() == "TEST0\r\n") (void)!::write(pty.master, "T,:536,3\r\n", 10);
    });
    // SendTest sends the command, waits for the reply between the same markers, and leaves it in
    // LastReply.
    modReply::SendTest(QStringLiteral("TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 5000);
    EXPECT_EQ(modReply::LastReply, QStringLiteral(":536,3"));
    modRS232::CloseComPort();
}

// A modem without a call (no carrier) is in command mode: the hang-up's commands go at once,
// each followed by its pause; no escape. (A call that stands: ConnectTest.)
TEST_F(SerialEngine, DialupCloseHangsUpWithPausesFirst) {
    // A time scale of 0.2 shrinks the engine's pauses, so the hang-up pause stays measurable but
    // short.
    platform::SetTimeScale(0.2);
    PtyPort pty(home, 2);
    modMaintenanceState::LinkType = links::LinkType::Dialup;
    modRS232::OpenComPort(2);
    ASSERT_TRUE(taskbar.MSComm1.PortOpen());
    // Restarting the clock makes the piece times count from the close.
    pty.clock.restart();
    // The notifier timestamps each command as it arrives during CloseComPort; the gap only shows
    // if the close pumps events while it pauses.
    pty.listen();
    modRS232::CloseComPort();
    pty.collect(30);
    platform::SetTimeScale(0.02);
    EXPECT_EQ(pty.all(), QByteArray("ath0\r\natz\r\n"));
    const double pause = platform::ScaledPauseMs(100) * 0.2;  // 100 ms at scale 0.2, with slack
    // "atz" must come at least one scaled pause after "ath0".
    EXPECT_GE(pty.timeOf("atz") - pty.timeOf("ath0"), pause);
    EXPECT_FALSE(taskbar.MSComm1.PortOpen());

    // A serial logger is only closed.
    PtyPort direct(home, 3);
    modMaintenanceState::LinkType = links::LinkType::RS232;
    modRS232::OpenComPort(3);
    modRS232::CloseComPort();
    // 20 ms is enough for any bytes to appear; none must, since RS232 links get no hang-up.
    direct.collect(20);
    EXPECT_EQ(direct.all(), QByteArray());
}

TEST_F(SerialEngine, BusyPortIsReportedAndAbsentPortIsNot) {
    auto& hub = platform::FakeSerialHub::instance();
    // With the hub installed, opening a port reaches fake lines rather than real devices.
    hub.install();
    // COM 3 opens this line in this test; marking it busy makes the open fail with the busy
    // message.
    hub.addLine(QStringLiteral("/dev/ttyS2"))->setBusy(true);
    D::ScriptedResponder responder;
    // The messages window is created first so the test can check its title and that it is shown
    // again after the box.
    frmMessages::instance();

    // BusyPorts is a string of port digits, and each failed port is appended to it: "1" becomes
    // "13".
    modRS232::BusyPorts = QStringLiteral("1");
    modRS232::OpenComPort(3);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" veloMiner KoHaul"));
    EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("Can't Connect to Com 3 : the Port is Busy.     "));
    EXPECT_EQ(responder.boxes()[0].iconName(), QStringLiteral("critical"));
    EXPECT_EQ(frmMessages::instance().windowTitle(),
              QStringLiteral("<- Can't Connect to Com 3 : the Port is Busy"));
    EXPECT_TRUE(frmMessages::instance().isVisible()) << "shown again after the box";
    EXPECT_TRUE(modRS232::PortFailed[3]);
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("13"));
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    EXPECT_EQ(modRS232::CurrentComPort, 0);

    responder.clear();
    // A port with no device shows no box and is not marked failed, yet it is still appended: "13"
    // becomes "135".
    modRS232::OpenComPort(5);  // no such device
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_FALSE(modRS232::PortFailed[5]);
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("135"));
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);

    // Started with a command line, a busy port ends the program: the job was not done.
    int ended = -1;
    // The handler records the end code instead of ending the test process; it is removed again
    // right after the open.
    platform::SetEndHandler([&](int code) { ended = code; });
    // A command line naming port 3, so that a busy port 3 ends the run with kExitNotDone.
    modPanelState::CommandLine = QStringLiteral("::3 %STATUS");
    modRS232::OpenComPort(3);
    platform::SetEndHandler(nullptr);
    EXPECT_EQ(ended, modPanelState::kExitNotDone);
}

// A port busy under a lock file says whose lock it is and where; a lock left behind (by a
// process that has ended) says who may remove it, and one whose process is not known to use
// the port which file to delete if it does not.
TEST_F(SerialEngine, ABusyPortNamesTheLockThatHoldsIt) {
    {
        // Keeps COM 3 held under a lock for this block; the box must carry held.heldBy() between
        // the busy text and the closing period.
        const testenv::HeldComPort held(home, 3);
        ASSERT_TRUE(held.ok());
        D::ScriptedResponder responder;
        frmMessages::instance();
        modRS232::OpenComPort(3);
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("Can't Connect to Com 3 : the Port is Busy") +
                                                 held.heldBy() + QStringLiteral(".     "));
    }

    using Doubt = platform::SerialLock::Doubt;
    // Builds a lock from the fields each case needs; device, deviceOpen, otherPid and otherProgram
    // stay at their defaults unless set afterwards.
    const auto lock = [](const char* path, const char* owner, qint64 pid, const char* program, bool running,
                         Doubt doubt = Doubt::None) {
        platform::SerialLock made;
        made.path = QString::fromLatin1(path);
        made.owner = QString::fromLatin1(owner);
        made.pid = pid;
        made.program = QString::fromLatin1(program);
        made.running = running;
        made.doubt = doubt;
        return made;
    };
    // A lock of this user's own needs no word on who may delete it.
    const QByteArray self = platform::UserName(::geteuid()).toLatin1();
    // A device path in place of a lock path, with device and deviceOpen set: the clause names the
    // program that has the device open.
    platform::SerialLock openedBy = lock("/dev/ttyUSB0", "tech", 812, "cat", true);
    openedBy.device = openedBy.deviceOpen = true;
    // Two candidate processes: the lock's number 1 here, and 30211 in a PID namespace of its own.
    platform::SerialLock twoNumbered =
        lock("/run/lock/LCK..ttyS0", "uucp", 1, "systemd", true, Doubt::HereOrOtherNamespace);
    twoNumbered.otherPid = 30211;
    twoNumbered.otherProgram = QStringLiteral("python3");
    const struct {
        const char* name;
        platform::SerialLock lock;
        QString clause;
    } cases[] = {
        {"in use", lock("/run/lock/LCK..ttyUSB0", "tech", 4410, "minicom.real", true),
         QStringLiteral(" (in use by minicom.real (process 4410) of the user tech; its lock file is "
                        "/run/lock/LCK..ttyUSB0)")},
        {"ended", lock("/run/lock/LCK..pts_2", "root", 5876, "kohaulop", false),
         QStringLiteral(" (the lock file /run/lock/LCK..pts_2 of the user root holds it, left by kohaulop "
                        "(process 5876), which has ended; only the user root or an administrator may remove "
                        "that file, and then the port is free)")},
        {"started after its lock, another user's",
         lock("/run/lock/LCK..ttyS0", "uucp", 917, "sleep", true, Doubt::StartedAfter),
         QStringLiteral(
             " (in use by sleep (process 917), which started after the lock was written: if it does "
             "not use the port, delete /run/lock/LCK..ttyS0, which only the user uucp or an "
             "administrator may do)")},
        {"started after its lock, the user's own",
         lock("/run/lock/LCK..ttyS0", self.constData(), 917, "sleep", true, Doubt::StartedAfter),
         QStringLiteral(
             " (in use by sleep (process 917), which started after the lock was written: if it does "
             "not use the port, delete /run/lock/LCK..ttyS0)")},
        {"a number in a PID namespace of its own",
         lock("/run/lock/LCK..ttyS0", self.constData(), 30211, "python3", true, Doubt::OtherNamespace),
         QStringLiteral(
             " (in use by python3 (process 30211), which goes by the lock's number in a PID namespace "
             "of its own: if it does not use the port, delete /run/lock/LCK..ttyS0)")},
        {"a number this program cannot see",
         lock("/run/lock/LCK..ttyS0", self.constData(), 733, "kermit", true, Doubt::Unseen),
         QStringLiteral(" (in use by kermit (process 733), which this program cannot see from its own PID "
                        "namespace: if it does not use the port, delete /run/lock/LCK..ttyS0)")},
        {"a number a process has here and another in a PID namespace of its own", twoNumbered,
         QStringLiteral(" (in use by systemd (process 1), or by python3 (process 30211), which goes by the "
                        "lock's number in a PID namespace of its own: if neither uses the port, delete "
                        "/run/lock/LCK..ttyS0, which only the user uucp or an administrator may do)")},
        {"a number a process has here, seen from a PID namespace of its own",
         lock("/run/lock/LCK..ttyS0", self.constData(), 12, "sh", true, Doubt::HereOrUnseen),
         QStringLiteral(
             " (in use by sh (process 12), or by a process this program cannot see from its own PID "
             "namespace: if neither uses the port, delete /run/lock/LCK..ttyS0)")},
        {"naming no process", lock("/var/lock/LCK..ttyS4", "uucp", 0, "", false),
         QStringLiteral(
             " (the lock file /var/lock/LCK..ttyS4 of the user uucp names no process: if no program "
             "uses the port, delete it, which only the user uucp or an administrator may do)")},
        {"a device another program has open", openedBy,
         QStringLiteral(" (in use by cat (process 812) of the user tech, which has /dev/ttyUSB0 open)")},
    };
    // SCOPED_TRACE names the failing case in the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modComPortErrors::PortLockClause(c.lock), c.clause);
    }
    // Without a lock the clause is empty, so the busy text ends right after "Busy".
    EXPECT_EQ(modComPortErrors::PortLockClause(std::nullopt), QString());
}

// A group other than root, for a device file of the test's that its group may open: as
// root any such group; as another user the user's own, which is never root.
gid_t OtherThanRootGroup(const QString& path) {
    // Not root: returns the effective group and leaves the file's group unchanged.
    if (::geteuid() != 0) return ::getegid();
    // As root, the first group in the group database with a nonzero id is taken, and the file is
    // given that group.
    setgrent();
    gid_t found = 0;
    while (const group* g = getgrent())
        if (g->gr_gid != 0) {
            found = g->gr_gid;
            break;
        }
    endgrent();
    // Fails the test if no such group exists; found then stays 0.
    EXPECT_NE(found, 0u);
    // A uid of -1 leaves the owner unchanged and sets only the group.
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), found), 0);
    return found;
}

TEST_F(SerialEngine, APortTheUserMayNotOpenIsToldWhatWouldHelp) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    // COM3 is mapped to an empty file in the temporary home, whose mode and group the test
    // controls.
    const QString device = home.file(QStringLiteral("ttyUSB0"));
    home.writeFile(QStringLiteral("comports.ini"), "COM3=" + device.toLocal8Bit());
    home.writeFile(QStringLiteral("ttyUSB0"), "");
    platform::SetComPortMapFolder(home.appPath());
    const gid_t gid = OtherThanRootGroup(device);
    const QString group = platform::DeviceGroup(device);
    ASSERT_FALSE(group.isEmpty());
    // The hub reports permission denied when this path is opened, whatever the file's mode.
    hub.addLine(device)->setDenied(true);
    D::ScriptedResponder responder;
    frmMessages::instance();

    const QString denied = QStringLiteral("Can't Connect to Com 3 : the user may not open ") + device +
                           QStringLiteral(" (permission denied).");
    // The advice to join the group, given when the group may both read and write the device.
    const QString join = denied + QStringLiteral(" Usually the user is not in the group ") + group +
                         QStringLiteral(", which owns it: add the user to that group and log in again.     ");
    const QString ask =
        denied + QStringLiteral(" Ask an administrator to give the user access to that device.     ");
    // The device's own mode decides: its group may read and write it, or only its owner may.
    for (const auto& [mode, advice] : {std::pair{0660, join}, std::pair{0600, ask}, std::pair{0640, ask}}) {
        SCOPED_TRACE(mode);
        // Mode 0660 lets the group read and write, so joining the group would help; 0600 and 0640
        // give the group no write, so the user is told to ask an administrator.
        ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), static_cast<mode_t>(mode)), 0);
        responder.clear();
        // Cleared each round, so after one failed open BusyPorts is exactly "3".
        modRS232::BusyPorts.clear();
        modRS232::OpenComPort(3);
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].iconName(), QStringLiteral("critical"));
        EXPECT_EQ(responder.boxes()[0].text, advice);
        EXPECT_EQ(frmMessages::instance().windowTitle(),
                  QStringLiteral("<- Can't Connect to Com 3 : Permission Denied"));
        EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("3"));
        EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    }
    EXPECT_NE(gid, 0u);

    // A device of the group root, as /dev/ttyS0 often is, never has the user join root.
    EXPECT_EQ(modComPortErrors::PermissionDeniedText(3, device, {QStringLiteral("root"), true, true}), ask);
    // A device whose group is unknown (empty) also gets the advice to ask.
    EXPECT_EQ(modComPortErrors::PermissionDeniedText(3, device, {QString(), false, true}), ask);
}

TEST_F(SerialEngine, LineSettingsAndFlowWords) {
    auto& comm = taskbar.MSComm1;
    modRS232::SetComPortSettings(QStringLiteral("19200"), QStringLiteral("E"), QStringLiteral("7"),
                                 QStringLiteral("2"), QStringLiteral("HWFC"));
    EXPECT_EQ(comm.Settings(), QStringLiteral("19200,E,7,2"));
    // The flow word HWFC gives handshaking 2.
    EXPECT_EQ(comm.Handshaking(), 2);
    // SWHWFC and an empty flow word also give handshaking 2.
    for (const QString& word : {QStringLiteral("SWHWFC"), QString()}) {
        modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                     QStringLiteral("1"), word);
        EXPECT_EQ(comm.Handshaking(), 2);
    }
    modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("SWFC"));
    // SWFC gives handshaking 1.
    EXPECT_EQ(comm.Handshaking(), 1);
    // While CommsAbort is set, the call changes nothing: the settings stay 9600,N,8,1 and
    // handshaking stays 1.
    modPanelState::CommsAbort = true;
    modRS232::SetComPortSettings(QStringLiteral("1200"), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("NOFC"));
    EXPECT_EQ(comm.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(comm.Handshaking(), 1);
    // A text the control rejects leaves the previous settings.
    modPanelState::CommsAbort = false;
    modRS232::SetComPortSettings(QStringLiteral("x"), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("NOFC"));
    EXPECT_EQ(comm.Settings(), QStringLiteral("9600,N,8,1"));
}

TEST_F(SerialEngine, ErrorBoxes) {
    D::ScriptedResponder responder;
    // The default title is used for the first box below.
    D::SetDefaultTitle(QStringLiteral("kohaulop"));
    taskbar.MSComm1.setCommPort(7);
    // The codes 8005, 8012 and 8017 show no box at all.
    modRS232::ShowComPortError(8005, 7);
    modRS232::ShowComPortError(8012, 7);
    modRS232::ShowComPortError(8017, 7);
    EXPECT_TRUE(responder.boxes().empty());
    // 8002 shows the program's own message under the default title; 8019 shows "Device busy" under
    // the title "Com Port Engine".
    modRS232::ShowComPortError(8002, 7);
    modRS232::ShowComPortError(8019, 7);
    ASSERT_EQ(responder.boxes().size(), 2u);
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral("kohaulop"));
    EXPECT_EQ(responder.boxes()[0].iconName(), QStringLiteral("critical"));
    EXPECT_EQ(
        responder.boxes()[0].text,
        QStringLiteral(
            "Com Port 7 Doesn't Exist. The AvailablePorts Paramater in the term.ini File is INCORRECT.   "));
    EXPECT_EQ(responder.boxes()[1].title, QStringLiteral("Com Port Engine"));
    EXPECT_EQ(responder.boxes()[1].text, QStringLiteral("Device busy"));
}
