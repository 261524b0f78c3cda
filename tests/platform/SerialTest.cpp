#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/tty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/FakeSerial.h"
#include "platform/MSComm.h"
#include "platform/SerialLock.h"
#include "tests/common/TestEnv.h"

using testenv::PumpUntil;

namespace {
struct FakeLines {
    FakeLines() { platform::FakeSerialHub::instance().install(); }
    ~FakeLines() {
        platform::FakeSerialHub::instance().uninstall();
        platform::FakeSerialHub::instance().removeAll();
        platform::SetComPortMapFolder(QString());
    }
};
}  // namespace

TEST(ComPortMap, ListedPortsMapAndOthersAreTtyS) {
    testenv::TempHome home;
    home.writeFile(QStringLiteral("comports.ini"),
                   "# map\r\nCOM3=/dev/ttyUSB0\r\ncom5 = /dev/ttyACM1\nCOM7=\n");
    platform::SetComPortMapFolder(home.appPath());
    EXPECT_EQ(platform::ComPortDevice(3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(platform::ComPortDevice(5), QStringLiteral("/dev/ttyACM1"));
    EXPECT_EQ(platform::ComPortDevice(7), QStringLiteral("/dev/ttyS6"));
    EXPECT_EQ(platform::ComPortDevice(1), QStringLiteral("/dev/ttyS0"));
    platform::SetComPortMapFolder(QString());
}

TEST(MSCommFake, AbsentBusyAndOpenPorts) {
    FakeLines lines;
    testenv::TempHome home;
    home.writeFile(QStringLiteral("comports.ini"), "COM2=/dev/fake2\nCOM4=/dev/fake4\n");
    platform::SetComPortMapFolder(home.appPath());
    auto* busy = platform::FakeSerialHub::instance().addLine(QStringLiteral("/dev/fake4"));
    busy->setBusy(true);
    platform::FakeSerialHub::instance().addLine(QStringLiteral("/dev/fake2"));

    platform::MSComm comm;
    comm.setCommPort(1);
    EXPECT_EQ(comm.setPortOpen(true), 8002);
    comm.setCommPort(4);
    EXPECT_EQ(comm.setPortOpen(true), 8005);
    EXPECT_FALSE(comm.PortOpen());
    comm.setCommPort(2);
    EXPECT_EQ(comm.setPortOpen(true), 0);
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.setCommPort(3), platform::MSComm::kErrPortOpen);
    // A second control on the same line finds it in use.
    platform::MSComm other;
    other.setCommPort(2);
    EXPECT_EQ(other.setPortOpen(true), 8005);
}

TEST(MSCommFake, SettingsTheDeviceRefusesLeaveThoseInForce) {
    FakeLines lines;
    auto* line = platform::FakeSerialHub::instance().addLine(QStringLiteral("/dev/ttyS0"));
    line->refuseBaud(56000);
    platform::MSComm comm;
    comm.setCommPort(1);
    ASSERT_EQ(comm.setSettings(QStringLiteral("57600,N,8,1")), 0);
    comm.setHandshaking(1);
    ASSERT_EQ(comm.setPortOpen(true), 0);

    // Open: the port goes on at the rate in force, and the control says so.
    EXPECT_EQ(comm.setSettings(QStringLiteral("56000,E,7,1")), platform::kCommErrBaudRate);
    EXPECT_EQ(comm.Settings(), QStringLiteral("57600,N,8,1"));
    EXPECT_EQ(line->settings().baud, 57600);
    EXPECT_EQ(line->settings().parity, 'N');
    EXPECT_EQ(line->settings().handshaking, 1);
    EXPECT_EQ(comm.setSettings(QStringLiteral("38400,N,8,1")), 0);
    EXPECT_EQ(line->settings().baud, 38400);

    // Closed: a port that would run at another rate than asked does not open.
    comm.setPortOpen(false);
    EXPECT_EQ(comm.setSettings(QStringLiteral("56000,N,8,1")), 0);
    EXPECT_EQ(comm.setPortOpen(true), platform::kCommErrBaudRate);
    EXPECT_FALSE(comm.PortOpen());
}

TEST(MSCommFake, ReceiveEventsInputAndCarrier) {
    FakeLines lines;
    auto* line = platform::FakeSerialHub::instance().addLine(QStringLiteral("/dev/ttyS0"));
    platform::MSComm comm;
    comm.setCommPort(1);
    EXPECT_EQ(comm.setSettings(QStringLiteral("19200,E,7,2")), 0);
    comm.setHandshaking(1);
    comm.setRThreshold(1);
    ASSERT_EQ(comm.setPortOpen(true), 0);
    EXPECT_EQ(line->settings().baud, 19200);
    EXPECT_EQ(line->settings().parity, 'E');
    EXPECT_EQ(line->settings().dataBits, 7);
    EXPECT_EQ(line->settings().handshaking, 1);
    // A rejected settings text keeps the old one.
    EXPECT_NE(comm.setSettings(QStringLiteral("fast,N,8,1")), 0);
    EXPECT_EQ(comm.Settings(), QStringLiteral("19200,E,7,2"));

    EXPECT_EQ(comm.Output(QStringLiteral("TEST0\r\n")), 0);
    EXPECT_EQ(line->written(), QByteArray("TEST0\r\n"));

    std::vector<int> events;
    QObject::connect(&comm, &platform::MSComm::OnComm, [&] { events.push_back(comm.CommEvent()); });
    line->sendToHost("T,abc\r\n");
    EXPECT_EQ(comm.InBufferCount(), 7);
    EXPECT_TRUE(events.empty()) << "arrival is reported from the event loop";
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.front(), platform::MSComm::comEvReceive);
    comm.setInputLen(2);
    EXPECT_EQ(comm.Input(), QStringLiteral("T,"));
    comm.setInputLen(0);
    EXPECT_EQ(comm.Input(), QStringLiteral("abc\r\n"));

    events.clear();
    EXPECT_FALSE(comm.CDHolding());
    line->setCarrier(true);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.front(), platform::MSComm::comEvCD);
    EXPECT_TRUE(comm.CDHolding());

    // Threshold 0: no receive event.
    events.clear();
    comm.setRThreshold(0);
    line->sendToHost("x");
    platform::PumpForMs(30);
    EXPECT_TRUE(events.empty());
    comm.setInBufferCount(0);
    EXPECT_EQ(comm.InBufferCount(), 0);

    comm.setPortOpen(false);
    EXPECT_FALSE(line->hostOpen());
    EXPECT_EQ(comm.Output(QStringLiteral("x")), platform::MSComm::kErrPortNotOpen);
}

TEST(MSCommSerialPort, BytesAndBaudReachAPseudoTerminal) {
    testenv::TempHome home;
    const testenv::ComPortPty pty(home, 6);
    ASSERT_TRUE(pty.ok());
    const int master = pty.master();
    const QString& slave = pty.slavePath();

    platform::MSComm comm;
    comm.setCommPort(6);
    comm.setSettings(QStringLiteral("4800,N,8,1"));
    comm.setRThreshold(1);
    ASSERT_EQ(comm.setPortOpen(true), 0) << slave.toStdString();
    termios tio{};
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B4800);
    comm.setSettings(QStringLiteral("9600,N,8,1"));
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B9600);
    // A rate the terminal settings do not name (the baud scan tries 56000, 28800 and 14400)
    // reaches the line as the number it is, with the stop bits (a pseudo-terminal keeps no
    // parity or data bits); a named one after it is named again.
    struct KernelTermios2 {
        tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
        cc_t c_line;
        cc_t c_cc[19];
        speed_t c_ispeed, c_ospeed;
    } tio2{};
    ASSERT_EQ(comm.setSettings(QStringLiteral("56000,E,7,2")), 0);
    ASSERT_EQ(::ioctl(master, _IOR('T', 0x2A, KernelTermios2), &tio2), 0);
    EXPECT_EQ(tio2.c_ospeed, 56000u);
    EXPECT_NE(tio2.c_cflag & CSTOPB, 0u);
    comm.setSettings(QStringLiteral("9600,N,8,1"));
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);

    comm.Output(QStringLiteral("ath0\r\n"));
    char buf[64];
    QByteArray got;
    platform::Stopwatch w;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    while (got.size() < 6 && w.elapsedMs() < 2000) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else
            platform::PumpEvents(5);
    }
    EXPECT_EQ(got, QByteArray("ath0\r\n"));

    bool received = false;
    QObject::connect(&comm, &platform::MSComm::OnComm, [&] { received = true; });
    ASSERT_EQ(::write(master, "OK\r\n", 4), 4);
    ASSERT_TRUE(PumpUntil([&] { return received && comm.InBufferCount() >= 4; }));
    EXPECT_EQ(comm.Input(), QStringLiteral("OK\r\n"));

    comm.setPortOpen(false);
    platform::SetComPortMapFolder(QString());
}

// The far end hangs up: the control says the device is lost, counts the port as closed, and
// what arrived before stays to be read.
TEST(MSCommSerialPort, AHangUpIsADeviceLostAndKeepsWhatCameBefore) {
    testenv::TempHome home;
    testenv::ComPortPty pty(home, 6);
    ASSERT_TRUE(pty.ok());
    platform::MSComm comm;
    comm.setCommPort(6);
    ASSERT_EQ(comm.setPortOpen(true), 0);
    std::vector<int> events;
    QObject::connect(&comm, &platform::MSComm::OnComm, &comm, [&] { events.push_back(comm.CommEvent()); });
    ASSERT_EQ(::write(pty.master(), "last\r\n", 6), 6);
    ASSERT_TRUE(PumpUntil([&] { return comm.InBufferCount() >= 6; }));

    pty.hangUp();

    ASSERT_TRUE(PumpUntil([&] { return !comm.PortOpen(); })) << "the port stays open on a dead line";
    EXPECT_EQ(events.back(), platform::MSComm::comEventDeviceLost);
    EXPECT_EQ(comm.Input(), QStringLiteral("last\r\n"));
    EXPECT_EQ(comm.Output(QStringLiteral("x")), platform::MSComm::kErrPortNotOpen);
    platform::SetComPortMapFolder(QString());
}

TEST(MSCommSerialPort, ADeviceWithNoPortBehindItIs8002) {
    // A terminal whose other end was never unlocked fails to open with an I/O error, as a
    // node of the serial driver without a UART does.
    const int locked = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(locked, 0);
    const QByteArray lockedPath = ::ptsname(locked);
    testenv::TempHome home;
    home.writeFile(QStringLiteral("comports.ini"),
                   "COM9=/dev/nonexistent-kohaul-port\nCOM10=" + lockedPath + "\n");
    platform::SetComPortMapFolder(home.appPath());
    for (const int port : {9, 10}) {
        SCOPED_TRACE(port);
        platform::MSComm comm;
        comm.setCommPort(port);
        EXPECT_EQ(comm.setPortOpen(true), 8002);
        EXPECT_FALSE(comm.PortOpen());
    }
    ::close(locked);
    platform::SetComPortMapFolder(QString());
}

// A port another holder has open is busy, and the lock file that holds it is named with its
// process and user. A lock whose process has ended does not keep the port busy, and a port
// closed leaves no lock behind.
TEST(MSCommSerialPort, ABusyPortNamesItsLockAndAStaleLockGivesWay) {
    testenv::TempHome home;
    testenv::ComPortPty pty(home, 4);
    ASSERT_TRUE(pty.ok());
    const QString lockPath = platform::SerialLockPath(pty.slavePath());
    ASSERT_FALSE(QFileInfo::exists(lockPath)) << "a terminal whose port a lock names is passed over";

    platform::MSComm holder;
    holder.setCommPort(4);
    ASSERT_EQ(holder.setPortOpen(true), 0);
    platform::MSComm second;
    second.setCommPort(4);
    EXPECT_EQ(second.setPortOpen(true), platform::kCommErrPortBusy);
    const auto lock = second.BusyLock();
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->path, lockPath);
    EXPECT_EQ(lock->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(lock->program, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(lock->owner, QFileInfo(lockPath).owner());
    EXPECT_TRUE(lock->running);
    holder.setPortOpen(false);
    EXPECT_FALSE(QFileInfo::exists(lockPath));

    // The lock of a process that has ended, as the serial port writes it.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    QFile stale(lockPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(endedPid) + "\nkohaul\n" + QSysInfo::machineHostName().toLocal8Bit() +
                "\n");
    stale.close();
    const auto read = platform::ReadSerialLockFile(lockPath);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->running);
    EXPECT_EQ(read->program, QStringLiteral("kohaul"));
    EXPECT_EQ(second.setPortOpen(true), 0) << "the stale lock gave way";
    second.setPortOpen(false);
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    QFile::remove(lockPath);
    platform::SetComPortMapFolder(QString());
}

// A thread of the kernel's own, one that stays as long as the machine runs (one of each
// processor's); 0 where the system shows none (in a PID namespace of its own).
qint64 LastingKernelThread() {
    qint64 found = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (!number || !comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("ksoftirqd/")) continue;
        found = std::max(found, pid);
    }
    return found;
}

// A lock file names its process in the form its program writes. It holds while a process of
// its number runs, whatever that process is called (a program started through a wrapper goes
// by another name than its lock says) and whenever it seems to have started: one that seems to
// have started after the file was written (a number given again, or a clock set forward since)
// holds too, said so. Only a number no process has, seen from the first PID namespace, is a
// lock left behind; one that names no process never is. No program writes the number of the
// process that reads the lock, which holds no lock it did not take, nor that of a thread of
// the kernel's: their number was given again since the lock's writer ended.
TEST(SerialLockFile, EveryFormNamesItsProcessWhichHoldsItWheneverItStarted) {
    testenv::TempHome home;
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    const qint64 living = holder.processId();
    const QByteArray pid = QByteArray::number(living);
    const QByteArray padded = pid.rightJustified(10, ' ');
    const QString program = QStringLiteral("sleep");
    const QByteArray named = program.toLocal8Bit();
    const qint32 binaryLiving = static_cast<qint32>(living);
    const QByteArray binary(reinterpret_cast<const char*>(&binaryLiving), sizeof binaryLiving);
    const qint64 self = QCoreApplication::applicationPid();
    const qint64 kernel = LastingKernelThread();
    ASSERT_GT(kernel, 0) << "the system shows no thread of the kernel's";
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const qint64 none = pidMax.readAll().trimmed().toLongLong() + 17;
    using Doubt = platform::SerialLock::Doubt;
    struct Case {
        const char* name;
        QByteArray contents;
        bool beforeBoot;  // the file was last written before the machine started
        qint64 pid;
        QString program;  // as the file names it when its process does not hold the port
        bool running;
        Doubt doubt;
        bool leftBehind;
    };
    const Case cases[] = {
        {"the number, program and computer a line each", pid + "\n" + named + "\nfield-pc\n", false, living,
         program, true, Doubt::None, false},
        {"a terminal program's one line", padded + " " + named + " root\n", false, living, program, true,
         Doubt::None, false},
        {"the number and the program", pid + " " + named + "\n", false, living, program, true, Doubt::None,
         false},
        {"the number alone, padded", padded + "\n", false, living, program, true, Doubt::None, false},
        {"the number alone, line ended CR LF", pid + "\r\n", false, living, program, true, Doubt::None,
         false},
        {"four bytes", binary, false, living, program, true, Doubt::None, false},
        {"a terminal program's line, its process going by another name", padded + " minicom root\n", false,
         living, program, true, Doubt::None, false},
        {"three lines, naming a script its interpreter runs", pid + "\nmyterm.py\nfield-pc\n", false, living,
         program, true, Doubt::None, false},
        {"written before its process started by the clock", pid + "\n" + named + "\nfield-pc\n", true, living,
         program, true, Doubt::StartedAfter, false},
        {"a terminal program's line, written before its process started", padded + " minicom root\n", true,
         living, program, true, Doubt::StartedAfter, false},
        {"a number no process has", QByteArray::number(none) + " kermit\n", false, none, "kermit", false,
         Doubt::None, true},
        {"the number of the process that reads it", QByteArray::number(self) + " kermit\n", false, self,
         "kermit", false, Doubt::None, true},
        {"the number of a thread of the kernel's", QByteArray::number(kernel) + " kermit\n", false, kernel,
         "kermit", false, Doubt::None, true},
        {"empty, and old", "", true, 0, "", false, Doubt::None, false},
        {"a number that does not stand whole", pid + "x kermit\n", false, 0, "kermit", false, Doubt::None,
         false},
        {"no number", "minicom\n", false, 0, "", false, Doubt::None, false},
    };
    const QString path = home.root() + QStringLiteral("/LCK..ttyUSB3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        if (c.beforeBoot) {
            ASSERT_TRUE(testenv::AgeBeforeBoot(path));
        }
        const auto lock = platform::ReadSerialLockFile(path);
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock->pid, c.pid);
        EXPECT_EQ(lock->running, c.running);
        EXPECT_EQ(lock->doubt, c.doubt);
        EXPECT_EQ(lock->program, c.program);
        EXPECT_EQ(platform::LeftBehind(*lock), c.leftBehind);
    }
    holder.kill();
    holder.waitForFinished(10000);
}

// A device another program holds locked for itself is busy, whoever that program runs as,
// and says so by the name the port map gives it; a port that is open is held so, and let go
// when it closes.
TEST(MSCommSerialPort, ADeviceHeldLockedIsBusyAndAnOpenPortIsHeldSo) {
    testenv::TempHome home;
    testenv::ComPortPty pty(home, 5);
    ASSERT_TRUE(pty.ok());
    const QString link = home.root() + QStringLiteral("/ttyLogger");
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    home.writeFile(QStringLiteral("comports.ini"), "COM5=" + QFile::encodeName(link) + "\n");
    const int other = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    platform::MSComm comm;
    comm.setCommPort(5);
    EXPECT_EQ(comm.setPortOpen(true), platform::kCommErrPortBusy);
    EXPECT_FALSE(comm.PortOpen());
    const auto held = comm.BusyLock();
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(held->device);
    EXPECT_EQ(held->path, link);
    EXPECT_FALSE(QFileInfo::exists(platform::SerialLockPath(pty.slavePath()))) << "its lock let go";

    ASSERT_EQ(::flock(other, LOCK_UN), 0);
    ASSERT_EQ(comm.setPortOpen(true), 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    comm.setPortOpen(false);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    platform::SetComPortMapFolder(QString());
}

// A write the line refuses for another reason than being full, with no hang-up to say so,
// ends the port as a device lost, never left open with its bytes going nowhere. A line
// discipline that takes nothing (the kernel's null one) refuses every write so.
TEST(MSCommSerialPort, AWriteTheLineRefusesIsADeviceLost) {
    testenv::TempHome home;
    testenv::ComPortPty pty(home, 6);
    ASSERT_TRUE(pty.ok());
    // Opened before the port, which then holds the line for itself alone.
    const int slave = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    platform::MSComm comm;
    comm.setCommPort(6);
    ASSERT_EQ(comm.setPortOpen(true), 0);
    std::vector<int> events;
    QObject::connect(&comm, &platform::MSComm::OnComm, &comm, [&] { events.push_back(comm.CommEvent()); });
    int nullDiscipline = N_NULL;
    if (::ioctl(slave, TIOCSETD, &nullDiscipline) != 0) {
        const int error = errno;
        ::close(slave);
        GTEST_SKIP() << "this machine gives no null line discipline: " << std::strerror(error);
    }

    EXPECT_EQ(comm.Output(QStringLiteral("STATUS1\r\n")), 0);

    ASSERT_TRUE(PumpUntil([&] { return !comm.PortOpen(); })) << "the port stays open on a line that fails";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), platform::MSComm::comEventDeviceLost);
    ::close(slave);
    platform::SetComPortMapFolder(QString());
}

// Closing a line waits for what it still has queued no longer than twice its time at the
// line's rate and a second more, however slowly the far end takes it: a far end that lets one
// byte through every 0.9 s does not keep the close waiting 0.9 s a byte. What the line sends at
// its rate has all left. A program that is ending (a signal came, from before the close or
// during its wait) waits no more: what is left is dropped. The far end and the clock are the
// test's own: each look at the queue comes 5 ms after the last.
TEST(SerialClose, TheWaitForQueuedBytesHasAnEndSetByTheirTimeAtTheRateOrTheProgramsEnd) {
    using namespace std::chrono;
    platform::LineSettings line;
    line.baud = 9600;  // 8 data bits, no parity, one stop bit: 10 bits a byte, 1.04 ms each
    const qint64 queuedBytes = 200;
    const milliseconds bound = platform::QueuedBytesTime(queuedBytes, line);
    EXPECT_EQ(bound, milliseconds(1000 + 2 * 200 * 10 * 1000 / 9600));
    line.parity = 'E';
    line.stopBits = 2;
    EXPECT_EQ(platform::QueuedBytesTime(queuedBytes, line), milliseconds(1000 + 2 * 200 * 12 * 1000 / 9600))
        << "a start, a parity and two stop bits";
    line = platform::LineSettings();
    constexpr milliseconds never = hours(1);
    struct Case {
        const char* name;
        microseconds perByte;   // how long the far end takes for each byte
        milliseconds endAfter;  // when the program's end comes, since the wait began
        bool allLeft;
        milliseconds waited;  // how long the wait lasts; 0: as long as the bytes take
    };
    const Case cases[] = {
        {"taken at the line's rate", microseconds(1042), never, true, {}},
        {"taken at half the line's rate", microseconds(2084), never, true, {}},
        {"one byte now and then", milliseconds(900), never, false, bound},
        {"nothing taken", hours(1), never, false, bound},
        {"nothing taken, the program ending before", hours(1), milliseconds(0), false, milliseconds(0)},
        {"nothing taken, the program ending while it waits", hours(1), milliseconds(50), false,
         milliseconds(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const steady_clock::time_point start{};
        steady_clock::time_point clock = start;
        qint64 left = queuedBytes;
        steady_clock::time_point next = start + c.perByte;
        const auto queued = [&] { return left; };
        const auto pause = [&] {
            clock += milliseconds(5);
            for (; left > 0 && next <= clock; next += c.perByte)
                --left;
        };
        const auto ending = [&] { return clock - start >= c.endAfter; };
        const bool allLeft = platform::WaitForQueuedBytes(line, queued, pause, ending, [&] { return clock; });
        EXPECT_EQ(allLeft, c.allLeft);
        EXPECT_LE(clock - start, bound + milliseconds(5));
        if (!c.allLeft) {
            EXPECT_GE(clock - start, c.waited) << "it gave up early";
            EXPECT_LE(clock - start, c.waited + milliseconds(5)) << "it waited on";
        }
    }
}
