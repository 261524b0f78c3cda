/*
 * Tests the COM port search: the probe rate table, the scan for existing ports with its report and
 * the unload-port list built from it, the entry that list selects, and the baud search on one
 * port. Ports are fake serial lines from FakeSerialHub, or a SimLogger mapped onto a COM port, so
 * no real device is reached. DialogueTest provides the status lines, the scripted box responder
 * and the temporary home folder. Each baud-search test calls ScanComPortBaudRates and then checks
 * the module's per-port arrays, the status trail and the bytes the simulated logger received.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <string>
#include <vector>

#include "library/frmTaskbar.h"
#include "library/modComPortSearch.h"
#include "library/modCommand.h"
#include "library/modIdentify.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/FakeSerial.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace ps = modComPortSearch;

// Collects every entry text of the options window's unload-port combo box, in order, so a whole
// list can be compared in one check.
QStringList PortList() {
    QStringList items;
    const QComboBox* list = frmOptions::instance().cbxUnload_Ports;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The rates of the search, fastest first, with each probe's wait for "<<" (ms).
struct RateWait {
    const char* rate;
    double waitMs;
};
// Kept apart from ps::kProbeRates so the first test can check the module's table against it;
// RatesDownTo also derives the expected tried order from it.
constexpr RateWait kRatesAndWaits[] = {
    {"115200", 10}, {"57600", 20}, {"56000", 30}, {"38400", 40}, {"28800", 50},  {"19200", 100},
    {"14400", 200}, {"9600", 300}, {"4800", 400}, {"2400", 500}, {"1200", 1000},
};

// The rates from the fastest down to the given one.
QStringList RatesDownTo(int baud) {
    QStringList rates;
    for (const RateWait& r : kRatesAndWaits) {
        rates << QLatin1String(r.rate);
        // The break comes after the append, so the given rate is included: 9600 gives the eight
        // rates 115200 down to 9600. A baud not in the table, such as 0, never breaks and gives
        // all eleven.
        if (rates.last() == QString::number(baud)) break;
    }
    return rates;
}

// The rates of the "Trying Com 4 : ... baud" status lines, in order.
QStringList TriedOnPort4(const QStringList& statuses) {
    QStringList tried;
    for (const QString& s : statuses)
        if (s.startsWith(QStringLiteral("Trying Com 4 : "))) tried << s.mid(15).chopped(5);
    return tried;
}

TEST(ProbeRates, ElevenRatesFastestFirstEachWithItsWait) {
    // Each entry becomes one string such as "115200 baud, 10 ms", so a wrong rate, wait or order
    // shows up as a readable difference between the two vectors.
    const auto text = [](const char* rate, double waitMs) {
        return std::string(rate) + " baud, " + QString::number(waitMs).toStdString() + " ms";
    };
    std::vector<std::string> expected, actual;
    for (const RateWait& r : kRatesAndWaits)
        expected.push_back(text(r.rate, r.waitMs));
    for (const ps::ProbeRate& r : ps::kProbeRates)
        actual.push_back(text(r.rate, r.waitMs));
    EXPECT_EQ(actual, expected);
}

// COM port n is the fake line of its default device.
platform::FakeSerialLine* FakePort(int n) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    // The line's device index is n - 1, so COM 4 is /dev/ttyS3. install runs on every call, so the
    // hub is in place whichever helper comes first.
    return hub.addLine(QStringLiteral("/dev/ttyS%1").arg(n - 1));
}

TEST_F(DialogueTest, TheScanListsThePortsThatExistAndTheListOffersThem) {
    struct Case {
        std::vector<int> ports;
        std::vector<int> busy;
        QString available;
        QString report;
        QStringList list;
    };
    // available is what AvailablePorts must hold after the scan, with each port followed by a
    // comma. report is the last status line and list is the combo entries. With no ports the
    // report keeps its double space and the list is only " All Ports". A single port gives "Com 3"
    // alone, with no all-ports entry and no leading space.
    const Case cases[] = {
        {{}, {}, QString(), QStringLiteral("Com ports  are available"), {QStringLiteral(" All Ports")}},
        {{3}, {}, QStringLiteral("3,"), QStringLiteral("Com port 3 is available"), {QStringLiteral("Com 3")}},
        {{1, 5},
         {},
         QStringLiteral("1,5,"),
         QStringLiteral("Com ports 1, 5 are available"),
         {QStringLiteral(" All Ports"), QStringLiteral(" Com 1"), QStringLiteral(" Com 5")}},
        // A port another program holds is there all the same.
        {{16},
         {2},
         QStringLiteral("2,16,"),
         QStringLiteral("Com ports 2, 16 are available"),
         {QStringLiteral(" All Ports"), QStringLiteral(" Com 2"), QStringLiteral(" Com 16")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available.toStdString());
        // Only fake lines exist: the scan must never reach a real device.
        platform::FakeSerialHub::instance().removeAll();
        platform::FakeSerialHub::instance().install();
        for (int n : c.ports)
            FakePort(n);
        for (int n : c.busy)
            FakePort(n)->setBusy(true);
        // Set before each scan so the check shows that the scan itself wrote the value; "0" is
        // also the value the list treats as no scan result.
        modOptions::AvailablePorts = QStringLiteral("0");

        ps::FindAvailableComPorts();
        ps::ReportAvailableComPorts();
        ps::FillComPortList(false);

        EXPECT_EQ(modOptions::AvailablePorts, c.available);
        // Every port from 1 to kPorts is checked: a busy port counts as available and in use, a
        // listed one as available only, and the rest as neither.
        for (int n = 1; n <= ps::kPorts; ++n) {
            const bool busy = std::find(c.busy.begin(), c.busy.end(), n) != c.busy.end();
            const bool there = busy || std::find(c.ports.begin(), c.ports.end(), n) != c.ports.end();
            EXPECT_EQ(ps::PortAvailable[n], there) << n;
            EXPECT_EQ(ps::PortInUse[n], busy) << n;
        }
        // Only the last two status lines are compared, because earlier loop cases leave their
        // lines in the same list.
        EXPECT_EQ(statuses().mid(statuses().size() - 2),
                  (QStringList{QStringLiteral("Looking for Available Com Ports ..."), c.report}));
        EXPECT_EQ(PortList(), c.list);
    }
    // The scan leaves the link alone and shows no box, a busy port included.
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    EXPECT_EQ(modRS232::CurrentComPort, 0);
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(DialogueTest, ThePortListSelectsTheLastSearchOrWhatWasSelected) {
    ps::PortAvailable[1] = ps::PortAvailable[4] = true;
    modOptions::AvailablePorts = QStringLiteral("1,4,");
    QComboBox* list = frmOptions::instance().cbxUnload_Ports;
    struct Case {
        const char* lastSearch;
        bool useLastSearch;
        int before;
        int selected;
    };
    // With ports 1 and 4 available the list has three entries. When the last search is used, "2"
    // selects entry 2, while "7" and an empty value leave nothing selected whatever was selected
    // before. Otherwise the index set just before the refill survives, -1 included.
    const Case cases[] = {
        {"2", true, 0, 2}, {"7", true, 0, -1}, {"", true, 1, -1}, {"2", false, 1, 1}, {"0", false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastSearch);
        // A first fill builds the three entries so that setCurrentIndex(c.before) has something to
        // select before the fill under test runs.
        ps::FillComPortList(true);
        list->setCurrentIndex(c.before);
        modOptions::LastSearch = QLatin1String(c.lastSearch);
        ps::FillComPortList(c.useLastSearch);
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->currentIndex(), c.selected);
    }
    // No scan result known: the single entry for all ports, selected.
    modOptions::AvailablePorts = QStringLiteral("0");
    modOptions::LastSearch = QStringLiteral("2");
    ps::FillComPortList(true);
    EXPECT_EQ(PortList(), QStringList{QStringLiteral(" All Ports")});
    EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(DialogueTest, ALoggerIsFoundAtItsOwnRateOnlyAndIdentified) {
    // The first three rates are not the fastest, so each scan must pass over faster rates before
    // the logger answers.
    for (const int baud : {57600, 14400, 9600, 1200}) {
        SCOPED_TRACE(baud);
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
        scenario.ident = QStringLiteral(":536,4");
        scenario.baud = baud;
        SimLogger sim(scenario, home);
        ASSERT_TRUE(sim.mapToComPort(4));
        modVeloMinerSettings::CurrentVeloMiner = 0;
        modPanelState::SearchRunning = true;
        // The status count is taken before the scan so only this scan's trying lines are compared;
        // the four scans share one status list.
        const qsizetype before = statuses().size();

        ps::ScanComPortBaudRates(4, QStringLiteral("127"));

        EXPECT_EQ(ps::FoundBaud, static_cast<float>(baud));
        EXPECT_EQ(ps::PortBaud[4], QString::number(baud));
        EXPECT_TRUE(ps::ProbeFound);
        EXPECT_EQ(modIdentify::FoundModel[1], QStringLiteral("VX727 with a EXU"));
        EXPECT_EQ(modIdentify::SeriesText[1], QStringLiteral("1"));
        EXPECT_EQ((QStringList{ps::PortParity[4], ps::PortDataBits[4], ps::PortStopBits[4],
                               ps::PortFlowControl[4]}),
                  (QStringList{"N", "8", "1", "SWFC"}));
        // Every faster rate was tried first, none after; the port stays open at the rate.
        const QStringList tried = TriedOnPort4(statuses().mid(before));
        EXPECT_EQ(tried, RatesDownTo(baud));
        EXPECT_TRUE(sawStatus(QStringLiteral("Found a VX727 with a EXU Series 1 on Com 4")));
        EXPECT_TRUE(frmTaskbar::instance().MSComm1.PortOpen());
        EXPECT_TRUE(frmTaskbar::instance().MSComm1.Settings().startsWith(QString::number(baud) + ",N,8,1"));
        EXPECT_EQ(frmTaskbar::instance().MSComm1.Handshaking(), 1);
        // One probe of two attention characters per rate tried, the last at the logger's
        // own rate, and none during the identification that follows.
        const QByteArray received = sim.logger.received();
        // Each tried rate sends two 0x7f attention characters, so at 9600 the eight rates give 16.
        EXPECT_EQ(received.count('\x7f'), 2 * tried.size());
        // Every attention character comes before the first identification command, so probing had
        // stopped before identification began.
        EXPECT_LT(received.lastIndexOf('\x7f'), received.indexOf("Q /H/r"));
        EXPECT_EQ(sim.logger.commandsReceived().value(0), "Q /H/r");
        // Closed so the next rate's scan opens the port afresh.
        modRS232::CloseComPort();
    }
}

TEST_F(DialogueTest, APortWithoutALoggerIsTriedAtEveryRate) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.silent = true;
    SimLogger sim(scenario, home);
    ASSERT_TRUE(sim.mapToComPort(4));
    // A stale rate is set so the test shows that a failed search overwrites it with "0".
    ps::PortBaud[4] = QStringLiteral("9600");

    ps::ScanComPortBaudRates(4, QStringLiteral("127"));

    EXPECT_EQ(ps::FoundBaud, 0.0f);
    EXPECT_FALSE(ps::ProbeFound);
    EXPECT_EQ(ps::PortBaud[4], QStringLiteral("0"));
    // RatesDownTo(0) matches no rate and so gives all eleven.
    EXPECT_EQ(TriedOnPort4(statuses()), RatesDownTo(0));
    EXPECT_EQ(statuses().last(), QStringLiteral("No veloMiners Found on Com 4"));
    EXPECT_EQ(frmMessages::instance().progressValue(), 0);
    EXPECT_EQ(modVeloMinerSettings::CurrentVeloMiner, 0) << "nothing was identified";
    // Two attention characters, each as a line, per rate.
    EXPECT_EQ(sim.logger.received().count("\x7f\r\n"), 22);
}

TEST_F(DialogueTest, ABusyOrAbsentPortIsNotSearched) {
    FakePort(3)->setBusy(true);
    // Port 3 exists but is busy, and port 7 does not exist. Both keep PortBaud and try no rate,
    // and BusyPorts names the port in both cases, but only the busy one shows a critical box.
    FakePort(5);  // exists, but the search is for 7, which does not
    for (const int port : {3, 7}) {
        SCOPED_TRACE(port);
        responder.clear();
        ps::PortBaud[port] = QStringLiteral("kept");
        ps::ScanComPortBaudRates(port, QStringLiteral("127"));
        EXPECT_EQ(ps::PortBaud[port], QStringLiteral("kept"));
        EXPECT_TRUE(statuses().filter(QStringLiteral("Trying")).isEmpty());
        EXPECT_EQ(modRS232::BusyPorts, QString::number(port));
        EXPECT_EQ(boxes(), port == 3 ? QStringList{QStringLiteral(
                                           "critical|Can't Connect to Com 3 : the Port is Busy.     ")}
                                     : QStringList{});
    }
}

TEST_F(DialogueTest, ClosingTheOptionsWindowDuringAProbeStopsTheSearch) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.baud = 1200;
    SimLogger sim(scenario, home);
    ASSERT_TRUE(sim.mapToComPort(2));
    ps::PortBaud[2] = QStringLiteral("kept");
    // The messages window title changes with each rate. On the 19200 title the lambda sets
    // CommsAbort, so the search must stop there, well before the logger's own 1200.
    QObject::connect(&frmMessages::instance(), &QWidget::windowTitleChanged, [](const QString& title) {
        if (title.endsWith(QStringLiteral(": 19200 baud"))) modPanelState::CommsAbort = true;
    });

    ps::ScanComPortBaudRates(2, QStringLiteral("127"));

    EXPECT_EQ(statuses().filter(QStringLiteral("Trying")).last(),
              QStringLiteral("Trying Com 2 : 19200 baud"));
    EXPECT_EQ(ps::PortBaud[2], QStringLiteral("kept"));
    EXPECT_FALSE(sawStatus(QStringLiteral("No veloMiners Found on Com 2")));
    // No command reached the logger, so the abort also skipped identification.
    EXPECT_TRUE(sim.logger.commandsReceived().isEmpty());
}

TEST_F(DialogueTest, AMissingOptionsFileLooksForThePortsFirst) {
    FakePort(2);
    FakePort(9);
    ASSERT_FALSE(QFile::exists(home.file(QStringLiteral("options.ini"))));
    // With no options.ini, reading an option first creates the file and runs the port scan; the
    // option itself still reads empty, but PortAvailable then reflects the two fake lines.
    EXPECT_EQ(modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("AvailablePorts")), QString());
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("options.ini"))));
    EXPECT_TRUE(ps::PortAvailable[2]);
    EXPECT_TRUE(ps::PortAvailable[9]);
    EXPECT_FALSE(ps::PortAvailable[1]);
}

}  // namespace
