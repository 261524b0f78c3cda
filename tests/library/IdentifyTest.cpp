#include <gtest/gtest.h>

#include "library/frmTaskbar.h"
#include "library/modComPortSearch.h"
#include "library/modIdentify.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/panel/modPanelState.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace vm = modVeloMinerSettings;
namespace id = modIdentify;

TEST(DecodeIdentReply, RepliesNameTheirModelSeriesAndVersion) {
    struct Case {
        QString reply;
        QString model;  // "" = none
        QString series;
        QString olderVersion;
    };
    // The version stands at characters 26 to 29 of an older model's reply.
    const auto older = [](const char* code) {
        return QString::fromLatin1(code).leftJustified(25) + QStringLiteral("1.23 Ready");
    };
    const Case cases[] = {
        // The banner ends in a blank: a 422 is never taken for a 42; letter case is ignored.
        {QStringLiteral("veloMiner 422 ;Firmware"), QStringLiteral("VX422"), {}, {}},
        {QStringLiteral("VELOMINER 42 ;x"), QStringLiteral("VX42"), {}, {}},
        {QStringLiteral("veloMiner 43 "), QStringLiteral("VX43"), {}, {}},
        {QStringLiteral("xx veloMiner 47 yy"), QStringLiteral("VX47"), {}, {}},
        {QStringLiteral("veloMiner 4222"), QString(), {}, {}},
        // Older codes: the series comes from the digit after the comma.
        {older(":51,4"), QStringLiteral("VX72"), QStringLiteral("1"), QStringLiteral("1.23")},
        {older(":553466,4"), QStringLiteral("VX937 with 2 EXUs"), QStringLiteral("1"),
         QStringLiteral("1.23")},
        {QStringLiteral(":526,5"), QStringLiteral("VX722 with a EXU"), QStringLiteral("2"),
         QStringLiteral("526,")},
        {QStringLiteral(":5266,5"), QStringLiteral("VX722 with 2 EXUs"), QStringLiteral("2"),
         QStringLiteral("266,")},
        // The series-specific wordings.
        {QStringLiteral(":514,5"), QStringLiteral("VX72 with Display"), QStringLiteral("2"), {}},
        {QStringLiteral(":514,4"), QStringLiteral("VX72 with a Display"), QStringLiteral("1"), {}},
        {QStringLiteral(":5366,4"), QStringLiteral("VX727 with a 2 EXUs"), QStringLiteral("1"), {}},
        {QStringLiteral(":5366,7"), QStringLiteral("VX727 with 2 EXUs"), QStringLiteral("3"), {}},
        // VX73 and VX76 exist only in series 3.
        {QStringLiteral(":57,7"), QStringLiteral("VX73"), QStringLiteral("3"), {}},
        {QStringLiteral(":594,7"), QStringLiteral("VX76 with a Display"), QStringLiteral("3"), {}},
        {QStringLiteral(":57,5"), QString(), {}, {}},
        // A code beyond the 30th character is not seen.
        {QString(29, QLatin1Char('x')) + QStringLiteral(":52,5"), QString(), {}, QStringLiteral("xxxx")},
        {QStringLiteral("abc"), QString(), {}, QStringLiteral("ab")},
        {QString(), QString(), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        const id::JobBanner* banner = id::FindJobBanner(c.reply);
        const id::OlderCode* code = banner ? nullptr : id::FindOlderCode(c.reply);
        EXPECT_EQ(banner ? banner->model : code ? code->model : QString(), c.model);
        if (code) {
            EXPECT_EQ(QString(QLatin1Char(code->series)), c.series);
        }
        if (!banner && !c.olderVersion.isNull()) {
            EXPECT_EQ(id::OlderVersion(c.reply), c.olderVersion);
        }
    }
    EXPECT_EQ(id::FindJobBanner(QStringLiteral("veloMiner 422 "))->serialPosition, 22);
    EXPECT_EQ(id::FindJobBanner(QStringLiteral("veloMiner 47 "))->serialPosition, 27);
}

class Identify : public DialogueTest, public ::testing::WithParamInterface<Via> {};

// What a family identified over each link records, and the dialogue as the logger saw it.
TEST_P(Identify, EachFamilyIsIdentifiedWithVersionAndSerialOrSeries) {
    struct Case {
        const char* model;
        const char* ident;
        const char* firmware;
        QString foundModel, series, version, serial;
    };
    const Case cases[] = {
        {"VX422", "", "2.01.0003", QStringLiteral("VX422"), QString(), QStringLiteral("2.01.0003"),
         QStringLiteral("654321")},
        {"VX42", "", "3.10", QStringLiteral("VX42"), QString(), QStringLiteral("3.10"),
         QStringLiteral("654321")},
        {"VX722", ":526,5", "1.07", QStringLiteral("VX722 with a EXU"), QStringLiteral("2"),
         QStringLiteral("1.07"), QString()},
        {"VX937", ":55346,7", "2.00", QStringLiteral("VX937 with a EXU"), QStringLiteral("3"),
         QStringLiteral("2.00"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto scenario = sim::Scenario::forModel(QLatin1String(c.model));
        scenario.ident = QLatin1String(c.ident);
        scenario.firmware = QLatin1String(c.firmware);
        scenario.serial = QStringLiteral("654321");
        SimLogger sim(scenario, home);
        ASSERT_TRUE(sim.open(GetParam()));
        vm::CurrentVeloMiner = 7;
        id::IdentifyLogger(true);

        EXPECT_EQ(vm::CurrentVeloMiner, 7);
        EXPECT_EQ(id::FoundModel[7], c.foundModel);
        EXPECT_EQ(id::SeriesText[7], c.series);
        EXPECT_EQ(id::FoundVersion[7], c.version);
        EXPECT_EQ(vm::FirmwareVersion[7], c.version);
        EXPECT_EQ(id::FoundSerial[7], c.serial);
        QList<QByteArray> expected{"Q /H/r", "Q /H/r", "Q /H/r/M/U/N", "Q /H/r/M/U/N", "END", "TEST0"};
        if (!c.serial.isEmpty())
            expected << "/h/U/N"
                     << "CHARAC1";
        expected << "/h/R/U/N";
        EXPECT_TRUE(
            testenv::PumpUntil([&] { return sim.logger.commandsReceived().size() >= expected.size(); }));
        EXPECT_EQ(sim.logger.commandsReceived(), expected);
        // Outside a search nothing says "Found a".
        for (const QString& status : statuses())
            EXPECT_FALSE(status.startsWith(QStringLiteral("Found a"))) << status.toStdString();
        sim.close();
        id::SeriesText[7].clear();
        id::FoundSerial[7].clear();
    }
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_P(Identify, ALockedLoggerIsUnlockedByThePromptAndKeepsWhatTheRetryFound) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.password = QStringLiteral("s3cret");
    SimLogger sim(scenario, home);
    ASSERT_TRUE(sim.open(GetParam()));
    vm::CurrentVeloMiner = 2;
    vm::LoggerPassword[2] = QStringLiteral("stale");
    modPanelState::SearchRunning = true;
    responder.queueText(QStringLiteral("s3cret"));

    id::IdentifyLogger(true);

    ASSERT_EQ(responder.boxes().size(), 1u);
    const auto& prompt = responder.boxes().front();
    EXPECT_EQ(prompt.kind, platform::Dialogs::Kind::PasswordBox);
    EXPECT_EQ(prompt.title, QStringLiteral(" KoHaul"));
    EXPECT_TRUE(prompt.text.startsWith(QStringLiteral("A veloMiner was found but there was an error")));
    EXPECT_EQ(vm::LoggerPassword[2], QStringLiteral("s3cret"));
    EXPECT_FALSE(id::PasswordRetry);
    EXPECT_EQ(id::FoundModel[2], QStringLiteral("VX422"));
    EXPECT_EQ(id::FoundVersion[2], QStringLiteral("2.01.0003"));
    // The repeated identification decoded the reply; it is not decoded a second time.
    testenv::PumpUntil([&] { return !sim.logger.hasPendingOutput(); });
    EXPECT_EQ(sim.logger.commandsReceived().count("CHARAC1"), 1);
    EXPECT_EQ(sim.logger.commandsReceived().count("/h/R/U/N"), 1);
    EXPECT_EQ(statuses().count(QStringLiteral("Found a VX422 on Com %1").arg(modRS232::CurrentComPort)), 1);
    // The stored password was sent once, the typed one (retry's wake-up) twice in all.
    EXPECT_EQ(sim.logger.commandsReceived().count("stale"), 1);
    EXPECT_EQ(sim.logger.commandsReceived().count("s3cret"), 2);
}

TEST_P(Identify, AWrongOrCancelledPasswordStoresNothingAndFindsNothing) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "wrong");
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
        scenario.password = QStringLiteral("s3cret");
        SimLogger sim(scenario, home);
        ASSERT_TRUE(sim.open(GetParam()));
        vm::CurrentVeloMiner = 1;
        modComPortSearch::ProbeFound = true;
        responder.clear();
        if (cancel)
            responder.queueCancel();
        else
            responder.queueText(QStringLiteral("guess"));

        id::IdentifyLogger(true);

        EXPECT_EQ(responder.boxes().size(), 1u) << "one prompt, no second one";
        EXPECT_TRUE(vm::LoggerPassword[1].isEmpty());
        EXPECT_TRUE(id::FoundModel[1].isEmpty());
        EXPECT_EQ(modComPortSearch::ProbeFound, !cancel);
        const int port = GetParam() == Via::Tcp ? 9 : 4;
        EXPECT_TRUE(sawStatus(QStringLiteral("No veloMiners were Found on Com %1").arg(port)));
        EXPECT_EQ(sim.logger.commandsReceived().contains("guess"), !cancel);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, Identify, ::testing::Values(Via::Pty, Via::Tcp));

TEST_F(DialogueTest, ASearchGivesTheNextNumberAndSendsNoPasswordOfAnotherLogger) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
    scenario.ident = QStringLiteral(":526,5");
    scenario.firmware = QStringLiteral("1,2\r");  // a logger's text must not cut a record
    SimLogger sim(scenario, home);
    ASSERT_TRUE(sim.open(Via::Pty, 3));
    vm::CurrentVeloMiner = 4;
    vm::LoggerPassword[5] = QStringLiteral("other-loggers");
    modPanelState::SearchRunning = true;

    id::IdentifyLogger(false);

    EXPECT_EQ(vm::CurrentVeloMiner, 5);
    EXPECT_EQ(id::FoundModel[5], QStringLiteral("VX722 with a EXU"));
    EXPECT_FALSE(vm::FirmwareVersion[5].contains(QLatin1Char(',')));
    EXPECT_FALSE(vm::FirmwareVersion[5].contains(QLatin1Char('\r')));
    EXPECT_TRUE(vm::LoggerPassword[5].isEmpty());
    EXPECT_FALSE(sim.logger.received().contains("other-loggers"));
    EXPECT_TRUE(sawStatus(QStringLiteral("Found a VX722 with a EXU Series 2 on Com 3")));

    // Nothing answers: the number still moves on, and slot 50 is the last one filled.
    sim.close();
    vm::CurrentVeloMiner = 49;
    id::IdentifyLogger(false);
    EXPECT_EQ(vm::CurrentVeloMiner, 50);
    EXPECT_TRUE(id::FoundModel[50].isEmpty());
    id::IdentifyLogger(false);
    EXPECT_EQ(vm::CurrentVeloMiner, 51);
}

TEST_F(DialogueTest, ACommandLineWithoutTheTerminalGetsOnlyTheWakeUp) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    vm::CurrentVeloMiner = 1;
    vm::LoggerPassword[1] = QStringLiteral("pw");
    modPanelState::TerminalConnecting = true;
    id::IdentifyLogger(true);
    testenv::PumpUntil([&] { return sim.logger.commandsReceived().size() >= 2; }, 500);
    EXPECT_EQ(sim.logger.commandsReceived(), (QList<QByteArray>{"Q /H/r", "Q /H/r"}));
}

TEST_F(DialogueTest, CommsAbortStopsTheIdentificationBeforeItStarts) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    vm::CurrentVeloMiner = 1;
    modPanelState::CommsAbort = true;
    id::IdentifyLogger(false);
    EXPECT_EQ(vm::CurrentVeloMiner, 1);
    modReply::Delay(50);
    EXPECT_TRUE(sim.logger.received().isEmpty());
}

}  // namespace
