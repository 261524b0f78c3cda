/*
 * Tests how a logger is identified: the lookup of older-series codes, DecodeIdentReply on prepared
 * replies, and IdentifyLogger against simulated loggers over a pseudo-terminal and over TCP. The
 * decode writes the model, series, version and serial into the slot tables at CurrentVeloMiner. It
 * reads the last reply from modReply::LastResponse and later answers from the taskbar's character
 * window. Panel flags (SearchRunning, InstallFolderHeld, TerminalConnecting, CommsAbort) change
 * what IdentifyLogger does. The dialog responder answers password prompts from its queue.
 * IdentifyLogger(true) keeps the current slot; IdentifyLogger(false) moves on to the next one.
 */
#include <gtest/gtest.h>

#include "library/frmTaskbar.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modIdentify.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "platform/PasswordProtection.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace vm = modVeloMinerSettings;
namespace id = modIdentify;

// Every older-series code the table holds, with the model text stored for it; the codes
// of VX73 and VX76 exist in series 3 only.
TEST_F(DialogueTest, EveryOlderCodeNamesItsModelInItsSeries) {
    // One row per code in each older series, plus codes that are not valid in that series, for
    // which model and series are null.
    struct Case {
        const char* code;   // with its comma and series digit
        const char* model;  // nullptr: not a code
        const char* series;
    };
    const Case cases[] = {
        {":51,4", "VX72", "1"},
        {":514,4", "VX72 with a Display", "1"},
        {":52,4", "VX722", "1"},
        {":526,4", "VX722 with a EXU", "1"},
        {":5266,4", "VX722 with 2 EXUs", "1"},
        {":53,4", "VX727", "1"},
        {":536,4", "VX727 with a EXU", "1"},
        {":5366,4", "VX727 with a 2 EXUs", "1"},
        {":553,4", "VX737", "1"},
        {":5536,4", "VX737 with a EXU", "1"},
        {":55366,4", "VX737 with 2 EXUs", "1"},
        {":524,4", "VX922", "1"},
        {":5246,4", "VX922 with a EXU", "1"},
        {":52466,4", "VX922 with 2 EXUs", "1"},
        {":534,4", "VX927", "1"},
        {":5346,4", "VX927 with a EXU", "1"},
        {":53466,4", "VX927 with 2 EXUs", "1"},
        {":5534,4", "VX937", "1"},
        {":55346,4", "VX937 with a EXU", "1"},
        {":553466,4", "VX937 with 2 EXUs", "1"},
        {":57,4", nullptr, nullptr},
        {":574,4", nullptr, nullptr},
        {":59,4", nullptr, nullptr},
        {":594,4", nullptr, nullptr},

        {":51,5", "VX72", "2"},
        {":514,5", "VX72 with Display", "2"},
        {":52,5", "VX722", "2"},
        {":526,5", "VX722 with a EXU", "2"},
        {":5266,5", "VX722 with 2 EXUs", "2"},
        {":53,5", "VX727", "2"},
        {":536,5", "VX727 with a EXU", "2"},
        {":5366,5", "VX727 with 2 EXUs", "2"},
        {":553,5", "VX737", "2"},
        {":5536,5", "VX737 with a EXU", "2"},
        {":55366,5", "VX737 with 2 EXUs", "2"},
        {":524,5", "VX922", "2"},
        {":5246,5", "VX922 with a EXU", "2"},
        {":52466,5", "VX922 with 2 EXUs", "2"},
        {":534,5", "VX927", "2"},
        {":5346,5", "VX927 with a EXU", "2"},
        {":53466,5", "VX927 with 2 EXUs", "2"},
        {":5534,5", "VX937", "2"},
        {":55346,5", "VX937 with a EXU", "2"},
        {":553466,5", "VX937 with 2 EXUs", "2"},
        {":57,5", nullptr, nullptr},
        {":574,5", nullptr, nullptr},
        {":59,5", nullptr, nullptr},
        {":594,5", nullptr, nullptr},

        {":51,7", "VX72", "3"},
        {":514,7", "VX72 with a Display", "3"},
        {":57,7", "VX73", "3"},
        {":574,7", "VX73 with a Display", "3"},
        {":59,7", "VX76", "3"},
        {":594,7", "VX76 with a Display", "3"},
        {":52,7", "VX722", "3"},
        {":526,7", "VX722 with a EXU", "3"},
        {":5266,7", "VX722 with 2 EXUs", "3"},
        {":53,7", "VX727", "3"},
        {":536,7", "VX727 with a EXU", "3"},
        {":5366,7", "VX727 with 2 EXUs", "3"},
        {":553,7", "VX737", "3"},
        {":5536,7", "VX737 with a EXU", "3"},
        {":55366,7", "VX737 with 2 EXUs", "3"},
        {":524,7", "VX922", "3"},
        {":5246,7", "VX922 with a EXU", "3"},
        {":52466,7", "VX922 with 2 EXUs", "3"},
        {":534,7", "VX927", "3"},
        {":5346,7", "VX927 with a EXU", "3"},
        {":53466,7", "VX927 with 2 EXUs", "3"},
        {":5534,7", "VX937", "3"},
        {":55346,7", "VX937 with a EXU", "3"},
        {":553466,7", "VX937 with 2 EXUs", "3"},
    };
    vm::CurrentVeloMiner = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The reply as an older logger sends it: the code first, the version at 26 to 29.
        const QString reply = QString::fromLatin1(c.code).leftJustified(25) + QStringLiteral("1.23 Ready");
        const QString model = QLatin1String(c.model);
        // The same "kept" sentinel stands for both "no series found" and "series left untouched",
        // so both checks read the same way.
        const QString series = c.series ? QLatin1String(c.series) : QStringLiteral("kept");

        // The lookup returns null for codes not in the table. The series is stored as a single
        // character.
        const id::OlderCode* code = id::FindOlderCode(reply);
        EXPECT_EQ(code ? code->model : QString(), model);
        EXPECT_EQ(code ? QString(QLatin1Char(code->series)) : QStringLiteral("kept"), series);

        // Clearing the model and seeding the series before each decode means a value left by the
        // previous case cannot pass for this one.
        id::FoundModel[1].clear();
        id::SeriesText[1] = QStringLiteral("kept");
        modReply::LastResponse = reply;
        id::DecodeIdentReply();
        EXPECT_EQ(id::FoundModel[1], model);
        EXPECT_EQ(id::SeriesText[1], series);
        // The version comes from its fixed position, so even a reply with an unknown code yields
        // "1.23".
        EXPECT_EQ(id::FoundVersion[1], QStringLiteral("1.23"));
    }
}

// DecodeIdentReply on a test reply; a job-based logger's version line and
// characteristics are already in the reply buffer (no link: nothing is sent).
TEST_F(DialogueTest, DecodeIdentReplyReadsTheModelVersionAndSerial) {
    struct Case {
        QString reply;
        QString answers;  // what the logger sent after the test reply
        QString model;    // "" = none
        QString series;
        QString version;
        QString serial;
    };
    // Before each case the slot holds series "2" and version and serial "old".
    const QString old = QStringLiteral("old");
    const QString kept = QStringLiteral("2");
    // With 18 dots, the text after "Serial Number" is 1 + 18 + 2 = 21 characters, so the serial
    // starts at 22. With 23 dots it is 26 characters and the serial starts at 27.
    const auto serialLine = [](int dots, const char* serial) {
        return QStringLiteral("Serial Number ") + QString(dots, QLatin1Char('.')) + QStringLiteral(": ") +
               QLatin1String(serial) + QStringLiteral("\r\n");
    };
    // Builds an older-style reply: the code padded to 25 characters, then the version.
    const auto older = [](const QString& head) {
        return head.leftJustified(25) + QStringLiteral("1.23 Ready");
    };
    const Case cases[] = {
        // The serial stands at position 22 of the text after "Serial Number" for a VX422,
        // at 27 for the others.
        {QStringLiteral("veloMiner 422 ;Firmware Version Number 2.01.0003;Serial 654321"),
         QStringLiteral("veloMiner 422 Version 2.01.0003\r\n") + serialLine(18, "654321"),
         QStringLiteral("VX422"), kept, QStringLiteral("2.01.0003"), QStringLiteral("654321")},
        // Letter case is ignored; a version is cut to 9 characters.
        {QStringLiteral("VELOMINER 42 ;x"),
         QStringLiteral("veloMiner 42 Version 3.10.00045b\r\n") + serialLine(23, "112233"),
         QStringLiteral("VX42"), kept, QStringLiteral("3.10.0004"), QStringLiteral("112233")},
        // A serial reply shorter than the position gives no serial, or what it holds.
        {QStringLiteral("veloMiner 43 ;x"),
         QStringLiteral("veloMiner 43 Version 1.0\r\nSerial Number : 12\r\n"), QStringLiteral("VX43"), kept,
         QStringLiteral("1.0"), QString()},
        {QStringLiteral("xx veloMiner 47 ;x"),
         QStringLiteral("veloMiner 47 Version 4.2\r\n") + serialLine(23, "98"), QStringLiteral("VX47"), kept,
         QStringLiteral("4.2"), QStringLiteral("98")},
        // Neither the version line nor the serial came.
        {QStringLiteral("veloMiner 422 ;x"), QString(), QStringLiteral("VX422"), kept, QString(), QString()},
        // The banner ends in a blank: "veloMiner 4222" names no model.
        {QStringLiteral("veloMiner 4222"), QString(), QString(), kept, QStringLiteral(" 422"), old},
        {older(QStringLiteral(":51,4")), QString(), QStringLiteral("VX72"), QStringLiteral("1"),
         QStringLiteral("1.23"), old},
        // Series by series, each from the top of the table: the first code found wins.
        {older(QStringLiteral(":52,7 :51,4")), QString(), QStringLiteral("VX72"), QStringLiteral("1"),
         QStringLiteral("1.23"), old},
        {older(QStringLiteral(":52,4 :51,4")), QString(), QStringLiteral("VX72"), QStringLiteral("1"),
         QStringLiteral("1.23"), old},
        // A code that ends at the 30th character is found, one beyond it is not (the
        // version then comes from the code's own characters, its comma dropped).
        {QString(25, QLatin1Char('x')) + QStringLiteral(":52,5"), QString(), QStringLiteral("VX722"),
         QStringLiteral("2"), QStringLiteral(":52"), old},
        {QString(26, QLatin1Char('x')) + QStringLiteral(":52,5"), QString(), QString(), kept,
         QStringLiteral("x:52"), old},
        {QStringLiteral(":526,5"), QString(), QStringLiteral("VX722 with a EXU"), QStringLiteral("2"),
         QStringLiteral("526"), old},
        // Shorter than 5 characters: a shorter version.
        {QStringLiteral("abc"), QString(), QString(), kept, QStringLiteral("ab"), old},
        {QString(), QString(), QString(), kept, QString(), old},
    };
    vm::CurrentVeloMiner = 1;
    // Port 3 is the one named in the "No veloMiners were Found" status expected below.
    modRS232::CurrentComPort = 3;
    // Keeps every status line, repeats included, so each case can check exactly what it added.
    recordEveryStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        id::FoundModel[1].clear();
        id::SeriesText[1] = kept;
        // FirmwareVersion must track FoundVersion, so it is seeded with the same sentinel.
        id::FoundVersion[1] = id::FoundSerial[1] = vm::FirmwareVersion[1] = old;
        frmTaskbar::instance().txtCharacterWindow.setText(c.answers);
        const qsizetype before = statuses().size();
        modReply::LastResponse = c.reply;

        id::DecodeIdentReply();

        EXPECT_EQ(id::FoundModel[1], c.model);
        EXPECT_EQ(id::SeriesText[1], c.series);
        EXPECT_EQ(id::FoundVersion[1], c.version);
        EXPECT_EQ(vm::FirmwareVersion[1], c.version);
        EXPECT_EQ(id::FoundSerial[1], c.serial);
        // A reply that names no model adds exactly one status; a named model adds none.
        EXPECT_EQ(statuses().mid(before),
                  c.model.isEmpty() ? QStringList{QStringLiteral("No veloMiners were Found on Com 3")}
                                    : QStringList{});
    }
}

// Runs each test once per link type, as listed in INSTANTIATE_TEST_SUITE_P below.
class Identify : public DialogueTest, public ::testing::WithParamInterface<Via> {};

// What a family identified over each link records, and the dialogue as the logger saw it.
TEST_P(Identify, EachFamilyIsIdentifiedWithVersionAndSerialOrSeries) {
    struct Case {
        const char* model;
        const char* ident;
        const char* firmware;
        QString foundModel, series, version, serial;
    };
    // The two job-based models report a serial and no series. The two older ones report a series
    // and no serial.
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
        // The simulator starts from the model's defaults, with the identification code, firmware
        // and serial set per case.
        auto scenario = sim::Scenario::forModel(QLatin1String(c.model));
        scenario.ident = QLatin1String(c.ident);
        scenario.firmware = QLatin1String(c.firmware);
        scenario.serial = QStringLiteral("654321");
        SimLogger sim(scenario, home);
        ASSERT_TRUE(sim.open(GetParam()));
        vm::CurrentVeloMiner = 7;
        id::IdentifyLogger(true);

        // Identifying in place leaves the current slot at 7.
        EXPECT_EQ(vm::CurrentVeloMiner, 7);
        EXPECT_EQ(id::FoundModel[7], c.foundModel);
        EXPECT_EQ(id::SeriesText[7], c.series);
        EXPECT_EQ(id::FoundVersion[7], c.version);
        EXPECT_EQ(vm::FirmwareVersion[7], c.version);
        EXPECT_EQ(id::FoundSerial[7], c.serial);
        // The two wake-ups, two identification requests, END and TEST0 come first. Job-based
        // models then get "/h/U/N" and CHARAC1 for the serial. Every run ends with "/h/R/U/N".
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
        // Clears slot 7's series and serial so the next family's expectations are not met by
        // leftovers.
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
    // With a search running, a successful identification adds the "Found a" status counted below.
    modPanelState::SearchRunning = true;
    // The password prompt will be answered with the logger's real password.
    responder.queueText(QStringLiteral("s3cret"));
    recordEveryStatus();  // a second decode would show the same line again

    id::IdentifyLogger(true);

    ASSERT_EQ(responder.boxes().size(), 1u);
    const auto& prompt = responder.boxes().front();
    EXPECT_EQ(prompt.kind, platform::Dialogs::Kind::PasswordBox);
    EXPECT_EQ(prompt.title, QStringLiteral(" KoHaul"));
    EXPECT_TRUE(prompt.text.startsWith(QStringLiteral("A veloMiner was found but there was an error")));
    EXPECT_EQ(vm::LoggerPassword[2], QStringLiteral("s3cret"));
    // Once the retry succeeds, the retry flag is cleared.
    EXPECT_FALSE(id::PasswordRetry);
    EXPECT_EQ(id::FoundModel[2], QStringLiteral("VX422"));
    EXPECT_EQ(id::FoundVersion[2], QStringLiteral("2.01.0003"));
    // The repeated identification decoded the reply; it is not decoded a second time.
    testenv::PumpUntil([&] { return !sim.logger.hasPendingOutput(); });
    EXPECT_EQ(sim.logger.commandsReceived().count("CHARAC1"), 1);
    EXPECT_EQ(sim.logger.commandsReceived().count("/h/R/U/N"), 1);
    // A single "Found a" line shows the reply was reported once, even though identification ran
    // twice.
    EXPECT_EQ(statuses().count(QStringLiteral("Found a VX422 on Com %1").arg(modRS232::CurrentComPort)), 1);
    // The stored password was sent once, the typed one (retry's wake-up) twice in all.
    EXPECT_EQ(sim.logger.commandsReceived().count("stale"), 1);
    EXPECT_EQ(sim.logger.commandsReceived().count("s3cret"), 2);
}

// The password typed for a locked logger replaces the stored one in the logger's record and
// in found.ini, every other field of the record left as it was. During a search the slot's
// record is still an earlier logger's, and beside a control panel that has the install
// folder open nothing is written: both keep the record, and the latter says so.
TEST_P(Identify, ATypedPasswordIsStoredInItsLoggersRecord) {
    struct Case {
        const char* name;
        bool search;
        bool folderHeld;
        bool stored;
    };
    const Case cases[] = {
        {"the logger's own record", false, true, true},
        {"during a search", true, true, false},
        {"beside another control panel", false, false, false},
    };
    // Each case sets up a fresh simulator, tables and found.ini so that only its search and folder
    // flags differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
        scenario.password = QStringLiteral("s3cret4");
        SimLogger sim(scenario, home);
        ASSERT_TRUE(sim.open(GetParam()));
        responder.clear();
        vm::Reset();
        vm::Model[2] = QStringLiteral("VX422");
        vm::PortOrAddress[2] = QStringLiteral("4");
        vm::Description[2] = QStringLiteral("Pond_4");
        vm::LoggerPassword[2] = QStringLiteral("stale");
        vm::LoggerKey[2] = QStringLiteral("::14");
        // The record is built from the tables just set, then written, so found.ini and the slot
        // start out identical.
        vm::SettingsRecords[2] = vm::BuildVeloMinerRecord(2);
        ASSERT_TRUE(modFoundIni::WriteFoundIni());
        const QString before = vm::SettingsRecords[2];
        const QByteArray found = home.readFile(QStringLiteral("found.ini"));
        vm::CurrentVeloMiner = 2;
        modPanelState::SearchRunning = c.search;
        modPanelState::InstallFolderHeld = c.folderHeld;
        responder.queueText(QStringLiteral("s3cret4"));

        id::IdentifyLogger(true);
        // The flags are reset right after the call, before any ASSERT below can leave the loop
        // with them still set.
        modPanelState::SearchRunning = false;
        modPanelState::InstallFolderHeld = true;

        EXPECT_EQ(id::FoundModel[2], QStringLiteral("VX422"));
        EXPECT_EQ(vm::LoggerPassword[2], QStringLiteral("s3cret4")) << "this run sends it from now on";
        // Compares every field except 73, the protected password, which is decoded separately
        // below.
        const QStringList fields = vm::SettingsRecords[2].split(QLatin1Char(','));
        const QStringList old = before.split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), old.size());
        for (qsizetype k = 0; k < fields.size(); ++k) {
            if (k == 73) continue;
            EXPECT_EQ(fields[k], old[k]) << "field " << k;
        }
        EXPECT_EQ(platform::UnprotectPassword(fields[73]),
                  c.stored ? QStringLiteral("s3cret4") : QStringLiteral("stale"));
        // Only slot 2 is filled, so found.ini must still hold exactly one record.
        const auto records = dialoguetest::FoundIniRecords(home.appPath());
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(platform::UnprotectPassword(records[0][73]),
                  c.stored ? QStringLiteral("s3cret4") : QStringLiteral("stale"));
        // When another options panel holds the folder, found.ini stays byte for byte the same, and
        // a second box explains why the password was not stored.
        if (!c.folderHeld) {
            EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
            ASSERT_EQ(responder.boxes().size(), 2u);
            EXPECT_EQ(responder.boxes()[1].text,
                      QStringLiteral("The veloMiner accepted the password, but it was not stored: KoHaul "
                                     "Options is open for the install folder ") +
                          home.appPath() +
                          QStringLiteral(" and keeps its settings. Enter the password there (Set Com in the "
                                         "veloMiner's settings) to keep it.     "));
        } else {
            EXPECT_EQ(responder.boxes().size(), 1u) << "the prompt alone";
        }
    }
}

TEST_P(Identify, AWrongOrCancelledPasswordStoresNothingAndFindsNothing) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "wrong");
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
        scenario.password = QStringLiteral("s3cret");
        SimLogger sim(scenario, home);
        ASSERT_TRUE(sim.open(GetParam()));
        vm::CurrentVeloMiner = 1;
        // ProbeFound is set true so the test can see whether the failed password clears it.
        modComPortSearch::ProbeFound = true;
        responder.clear();
        if (cancel)
            responder.queueCancel();
        else
            responder.queueText(QStringLiteral("guess"));

        id::IdentifyLogger(true);

        // A wrong or cancelled password gets a single prompt, with no second try.
        EXPECT_EQ(responder.boxes().size(), 1u) << "one prompt, no second one";
        EXPECT_TRUE(vm::LoggerPassword[1].isEmpty());
        EXPECT_TRUE(id::FoundModel[1].isEmpty());
        // A wrong password leaves ProbeFound true; a cancel clears it.
        EXPECT_EQ(modComPortSearch::ProbeFound, !cancel);
        // The status names the port the simulator opened for each link type.
        const int port = GetParam() == Via::Tcp ? 9 : 4;
        EXPECT_TRUE(sawStatus(QStringLiteral("No veloMiners were Found on Com %1").arg(port)));
        // The typed text is sent only when one was entered, not on cancel.
        EXPECT_EQ(sim.logger.commandsReceived().contains("guess"), !cancel);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, Identify, ::testing::Values(Via::Pty, Via::Tcp));

TEST_F(DialogueTest, ASearchGivesTheNextNumberAndSendsNoPasswordOfAnotherLogger) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
    scenario.ident = QStringLiteral(":526,5");
    // If the comma and CR reached the stored firmware, they would split the comma-separated record
    // or end its line early.
    scenario.firmware = QStringLiteral("1,2\r");  // a logger's text must not cut a record
    SimLogger sim(scenario, home);
    ASSERT_TRUE(sim.open(Via::Pty, 3));
    vm::CurrentVeloMiner = 4;
    // Slot 5 still holds another logger's password. A search must neither send it nor keep it.
    vm::LoggerPassword[5] = QStringLiteral("other-loggers");
    modPanelState::SearchRunning = true;

    id::IdentifyLogger(false);

    // A search moves on from slot 4 to 5 before identifying.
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
    // The slot number can exceed 50 here; slot 50 is the last one the call fills.
    EXPECT_EQ(vm::CurrentVeloMiner, 51);
}

TEST_F(DialogueTest, ACommandLineWithoutTheTerminalGetsOnlyTheWakeUp) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    vm::CurrentVeloMiner = 1;
    vm::LoggerPassword[1] = QStringLiteral("pw");
    // While the terminal is connecting, identification stops after the wake-up.
    modPanelState::TerminalConnecting = true;
    id::IdentifyLogger(true);
    // The pump's result is not checked: the exact comparison below reports any shortfall.
    testenv::PumpUntil([&] { return sim.logger.commandsReceived().size() >= 2; }, 500);
    EXPECT_EQ(sim.logger.commandsReceived(), (QList<QByteArray>{"Q /H/r", "Q /H/r"}));
}

TEST_F(DialogueTest, CommsAbortStopsTheIdentificationBeforeItStarts) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    vm::CurrentVeloMiner = 1;
    // When CommsAbort is set, IdentifyLogger returns before sending anything or changing the slot.
    modPanelState::CommsAbort = true;
    id::IdentifyLogger(false);
    EXPECT_EQ(vm::CurrentVeloMiner, 1);
    // Waits briefly so that any command that had been sent would have reached the simulator.
    modReply::Delay(50);
    EXPECT_TRUE(sim.logger.received().isEmpty());
}

}  // namespace
