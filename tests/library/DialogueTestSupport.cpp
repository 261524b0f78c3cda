/*
 * Builds the benches for the link-dialogue tests. SimLogger puts one simulated logger behind
 * either a pseudo-terminal mapped to a COM port or a local TCP listener, then opens the program's
 * own serial or Ethernet link to it. PortBench stacks several pseudo-terminal loggers for the port
 * search, rewriting comports.ini and the available-port list on each add. DialogueTest resets the
 * program around every test and records status lines from the messages window's caption. Order
 * matters: the transport is mapped or listening before the program's link opens, and the link is
 * closed before the transport is destroyed.
 */
#include "tests/library/DialogueTestSupport.h"

#include <QSerialPort>

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modRS232.h"
#include "options/panel/frmMessages.h"
#include "platform/ComPortMap.h"
#include "platform/FakeSerial.h"
#include "platform/TextFile.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/sim/PtyTransport.h"
#include "tests/sim/TcpTransport.h"

namespace dialoguetest {

SimLogger::SimLogger(const sim::Scenario& scenario, const testenv::TempHome& home)
    : logger(scenario), home_(home) {}

SimLogger::~SimLogger() {
    // The destructor body runs before the members are destroyed, so the program's link is closed
    // while transport_ still exists.
    close();
}

void SimLogger::close() {
    // Only the way recorded by open is closed. After the reset, a second close does nothing, so an
    // explicit close followed by destruction closes once.
    if (openVia_ == Via::Tcp)
        modEthernet::CloseEthernet();
    else if (openVia_ == Via::Pty)
        modRS232::CloseComPort();
    openVia_.reset();
}

int SimLogger::tcpConnections() const {
    // qobject_cast gives null for a PtyTransport or an empty transport_, and either case counts as
    // 0 connections.
    const auto* tcp = qobject_cast<const sim::TcpTransport*>(transport_.get());
    return tcp ? tcp->connectionCount() : 0;
}

bool SimLogger::mapToComPort(int port) {
    // The program opens the pseudo-terminal's slave path as if it were the COM port's device.
    auto pty = std::make_unique<sim::PtyTransport>(&logger);
    if (!pty->open()) {
        ADD_FAILURE() << pty->errorString().toStdString();
        return false;
    }
    // comports.ini gets a single "COMn=path" line for this port, for example "COM4=" followed by
    // the slave path when port is 4.
    home_.writeFile(QStringLiteral("comports.ini"),
                    QStringLiteral("COM%1=%2\r\n").arg(port).arg(pty->slavePath()).toLatin1());
    // Points the COM port lookup at the temporary home, where comports.ini was just written.
    platform::SetComPortMapFolder(home_.appPath());
    transport_ = std::move(pty);
    return true;
}

bool SimLogger::open(Via via, int port) {
    // Set before anything can fail, so a close after a failed open still calls the close routine
    // for that way.
    openVia_ = via;
    if (via == Via::Pty) {
        if (!mapToComPort(port)) return false;
        // The link type is set before the port opens.
        modMaintenanceState::LinkType = links::LinkType::RS232;
        modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                     QStringLiteral("1"), QStringLiteral("NOFC"));
        modRS232::OpenComPort(port);
        // Success is read from the taskbar's serial control, since OpenComPort returns nothing to
        // test.
        return frmTaskbar::instance().MSComm1.PortOpen();
    }
    auto tcp = std::make_unique<sim::TcpTransport>(&logger);
    if (!tcp->listen()) return false;
    modMaintenanceState::LinkType = links::LinkType::Ethernet;
    QString protocol = QStringLiteral("TCP");
    // Connects over loopback to whatever port the listener was given.
    modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(tcp->port()), protocol);
    transport_ = std::move(tcp);
    // open's result is whatever PumpUntil returns while it runs events waiting for
    // modReceive::TcpConnected.
    return testenv::PumpUntil([] { return modReceive::TcpConnected; });
}

PortBench::PortBench(const testenv::TempHome& home) : home_(home) {
    // Makes kPorts + 1 empty entries, so paths_ is indexed directly by port number and entry 0
    // goes unused.
    for (int n = 0; n <= modComPortSearch::kPorts; ++n)
        paths_ << QString();
}

PortBench::~PortBench() = default;

sim::LoggerSim* PortBench::add(int port, const sim::Scenario& scenario) {
    namespace ps = modComPortSearch;
    auto logger = std::make_unique<sim::LoggerSim>(scenario);
    auto pty = std::make_unique<sim::PtyTransport>(logger.get());
    if (!pty->open()) {
        ADD_FAILURE() << pty->errorString().toStdString();
        return nullptr;
    }
    // map_ accumulates, and the whole file is rewritten from it, so the ports added earlier stay
    // mapped.
    map_ += QStringLiteral("COM%1=%2\r\n").arg(port).arg(pty->slavePath());
    paths_[port] = pty->slavePath();
    home_.writeFile(QStringLiteral("comports.ini"), map_.toLatin1());
    platform::SetComPortMapFolder(home_.appPath());
    ps::PortAvailable[port] = true;
    // Rebuilt from PortAvailable for ports 1 to kPorts, each followed by a comma; ports 3 and 7
    // give "3,7,".
    modOptions::AvailablePorts.clear();
    for (int n = 1; n <= ps::kPorts; ++n)
        if (ps::PortAvailable[n]) modOptions::AvailablePorts += QString::number(n) + QLatin1Char(',');
    loggers_.push_back(std::move(logger));
    // ptys_ is declared after loggers_, so on destruction the pseudo-terminals go before the
    // loggers they point at.
    ptys_.push_back(std::move(pty));
    return loggers_.back().get();
}

bool PortBench::hold(int port) {
    // A new holder replaces any earlier one.
    holder_ = std::make_unique<QSerialPort>();
    // A port never passed to add has an empty path here.
    holder_->setPortName(paths_[port]);
    return holder_->open(QIODevice::ReadWrite);
}

QList<QStringList> FoundIniRecords(const QString& appPath) {
    QList<QStringList> records;
    const auto lines = platform::ReadTextLines(appPath + QStringLiteral("found.ini"));
    if (!lines) return records;
    for (const QString& line : *lines)
        records << line.mid(line.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
    return records;
}

void DialogueTest::SetUp() {
    linktest::ResetProgram();
    modAppPath::SetAppPath(home.appPath());
    // The options a new options.ini gives: status lines shown, no port scan yet.
    modOptions::ShowMessages = true;
    // "0" stands for no available ports found yet.
    modOptions::AvailablePorts = QStringLiteral("0");

    // The messages window exists from the start, so every status line is seen.
    frmMessages* window = &frmMessages::instance();
    QObject::connect(window, &QWidget::windowTitleChanged, window, [this, window](const QString& title) {
        if (title.isEmpty()) return;  // the blank between two status lines
        // The "<- " prefix is stripped, so "<- Connected" is recorded as "Connected".
        statuses_ << (title.startsWith(QStringLiteral("<- ")) ? title.mid(3) : title);
        // Blanking the caption signals another change, with an empty title, which the check above
        // ignores.
        if (everyStatus_) window->setWindowTitle(QString());
    });
}

void DialogueTest::TearDown() {
    linktest::ResetProgram();
    platform::FakeSerialHub::instance().uninstall();
    platform::FakeSerialHub::instance().removeAll();
}

QStringList DialogueTest::boxes() const {
    QStringList list;
    for (const auto& box : responder.boxes())
        list << box.iconName() + QLatin1Char('|') + box.text;
    return list;
}

}  // namespace dialoguetest
