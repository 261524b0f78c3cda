#include "tests/library/DialogueTestSupport.h"

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modRS232.h"
#include "options/panel/frmMessages.h"
#include "platform/ComPortMap.h"
#include "platform/FakeSerial.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/sim/PtyTransport.h"
#include "tests/sim/TcpTransport.h"

namespace dialoguetest {

SimLogger::SimLogger(const sim::Scenario& scenario, const testenv::TempHome& home)
    : logger(scenario), home_(home) {}

SimLogger::~SimLogger() {
    close();
}

void SimLogger::close() {
    if (openVia_ == Via::Tcp)
        modEthernet::CloseEthernet();
    else if (openVia_ == Via::Pty)
        modRS232::CloseComPort();
    openVia_.reset();
}

int SimLogger::tcpConnections() const {
    const auto* tcp = qobject_cast<const sim::TcpTransport*>(transport_.get());
    return tcp ? tcp->connectionCount() : 0;
}

bool SimLogger::mapToComPort(int port) {
    auto pty = std::make_unique<sim::PtyTransport>(&logger);
    if (!pty->open()) {
        ADD_FAILURE() << pty->errorString().toStdString();
        return false;
    }
    home_.writeFile(QStringLiteral("comports.ini"),
                    QStringLiteral("COM%1=%2\r\n").arg(port).arg(pty->slavePath()).toLatin1());
    platform::SetComPortMapFolder(home_.appPath());
    transport_ = std::move(pty);
    return true;
}

bool SimLogger::open(Via via, int port) {
    openVia_ = via;
    if (via == Via::Pty) {
        if (!mapToComPort(port)) return false;
        modMaintenanceState::LinkType = links::LinkType::RS232;
        modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                     QStringLiteral("1"), QStringLiteral("NOFC"));
        modRS232::OpenComPort(port);
        return frmTaskbar::instance().MSComm1.PortOpen();
    }
    auto tcp = std::make_unique<sim::TcpTransport>(&logger);
    if (!tcp->listen()) return false;
    modMaintenanceState::LinkType = links::LinkType::Ethernet;
    QString protocol = QStringLiteral("TCP");
    modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(tcp->port()), protocol);
    transport_ = std::move(tcp);
    return testenv::PumpUntil([] { return modReceive::TcpConnected; });
}

void DialogueTest::SetUp() {
    linktest::ResetProgram();
    modAppPath::SetAppPath(home.appPath());
    // The options a new options.ini gives: status lines shown, no port scan yet.
    modOptions::ShowMessages = true;
    modOptions::AvailablePorts = QStringLiteral("0");

    // The messages window exists from the start, so every status line is seen.
    frmMessages* window = &frmMessages::instance();
    QObject::connect(window, &QWidget::windowTitleChanged, window, [this, window](const QString& title) {
        if (title.isEmpty()) return;  // the blank between two status lines
        statuses_ << (title.startsWith(QStringLiteral("<- ")) ? title.mid(3) : title);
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
