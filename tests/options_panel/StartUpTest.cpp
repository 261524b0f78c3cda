/*
 * Checks how the options panel starts up: how a command line is split into a form, a logger key, a
 * program path and a command, how that key is looked up among the found.ini records, and which
 * window opens and when the program ends for each form. The fixture installs fake serial lines and
 * resets program state around each test. It also records the exit code through the end handler
 * instead of quitting. Tests that start the program first write options.ini and found.ini into a
 * temporary install folder and register it for the start folder. They then run Form_Load from the
 * start folder with the given arguments.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <optional>

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmTerminal.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modStartUp.h"
#include "platform/ComPortMap.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "platform/UserSetting.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/options_panel/StartUpTestSupport.h"

namespace {

using modStartUp::CommandForm;
using startuptest::FoundIni;
using startuptest::LoggerRecord;
using startuptest::OptionsIni;
using startuptest::WriteFile;

// Without a leading "::" nothing is run. The id stops at the first space only when a path or a
// percent sign follows, so "::5 extra" and "::5 &" keep the whole tail as the id, and "::5%STATUS"
// keeps "5%STATUS". A path starting with "/" may hold spaces. The command is everything after the
// first "%", with inner percent signs and double spaces kept. A trailing "%" asks for the terminal
// and is dropped, so "::5 %STATUS%" gives STATUS. A command wins over a path, and the path is then
// left empty.
TEST(CommandLineForms, AreToldApartByAPathAndAPercentSign) {
    struct Case {
        const char* line;
        CommandForm form;
        const char* id;
        const char* path;
        const char* command;
    };
    const Case cases[] = {
        {"", CommandForm::None, "", "", ""},
        {"5 %STATUS", CommandForm::None, "", "", ""},
        {"::5", CommandForm::SettingsWindow, "5", "", ""},
        {"::5 extra", CommandForm::SettingsWindow, "5 extra", "", ""},
        {"::5 &", CommandForm::SettingsWindow, "5 &", "", ""},
        {"::5 /home/tech/prog.txt", CommandForm::Program, "5", "/home/tech/prog.txt", ""},
        {"::5 /home/tech/my prog.txt", CommandForm::Program, "5", "/home/tech/my prog.txt", ""},
        {"::5 %STATUS", CommandForm::Command, "5", "", "STATUS"},
        {"::5 %SET A 10% of  2", CommandForm::Command, "5", "", "SET A 10% of  2"},
        {"::5 /home/tech/prog.txt %RUN", CommandForm::Command, "5", "", "RUN"},
        {"::5%STATUS", CommandForm::Command, "5%STATUS", "", "STATUS"},
        {"::5 %", CommandForm::CommandWithTerminal, "5", "", ""},
        {"::5 %STATUS%", CommandForm::CommandWithTerminal, "5", "", "STATUS"},
        {"::5 %%", CommandForm::CommandWithTerminal, "5", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto job = modStartUp::ReadCommandLine(QString::fromUtf8(c.line));
        EXPECT_EQ(job.form, c.form);
        EXPECT_EQ(job.id, QString::fromUtf8(c.id));
        EXPECT_EQ(job.programPath, QString::fromUtf8(c.path));
        EXPECT_EQ(job.commandText, QString::fromUtf8(c.command));
    }
}

// The start-up in this process: fake serial lines only, the end of the program recorded.
class StartUpTest : public ::testing::Test {
protected:
    // The fake serial hub is installed before anything can open a port, and the end handler only
    // stores the exit code, so a test can check whether and how the program would have ended.
    void SetUp() override {
        platform::FakeSerialHub::instance().install();
        linktest::ResetProgram();
        platform::SetEndHandler([this](int code) { ended = code; });
        QDir().mkpath(start);
    }
    // Undoes SetUp so the next test starts with fresh program state, no end handler and no fake
    // lines.
    void TearDown() override {
        linktest::ResetProgram();
        platform::SetEndHandler(nullptr);
        platform::FakeSerialHub::instance().removeAll();
        platform::FakeSerialHub::instance().uninstall();
    }

    // The start-up as the program runs it from the folder with the arguments.
    void startUp(const QString& folder, const QStringList& arguments) {
        testenv::CurrentFolder here(folder);
        // The arguments are set before Form_Load, which reads them.
        modStartUp::SetProgramArguments(arguments);
        modStartUp::Form_Load();
    }
    // The install folder is set up and named for the start folder.
    void install(const QByteArray& options) {
        // The start folder's stored setting names the install folder, and install.ini marks that
        // folder as installed, so start-up reads its options from there and skips the first run.
        startuptest::RegisterInstall(start, home.appPath());
        startuptest::StampInstall(home.appPath());
        configure(home.appPath(), options);
    }
    // Options and one configured logger, "::5", in the folder.
    static void configure(const QString& folder, const QByteArray& options) {
        WriteFile(folder, QStringLiteral("options.ini"), options);
        WriteFile(folder, QStringLiteral("found.ini"),
                  FoundIni({LoggerRecord(QStringLiteral("4"), QStringLiteral("::5"))}));
    }
    // found.ini as the text and read in, as the start-up reads it before the command line.
    void readFoundIni(const QByteArray& text) {
        // AppPath is set first because ReadFoundIni reads found.ini from it.
        modAppPath::SetAppPath(home.appPath());
        WriteFile(home.appPath(), QStringLiteral("found.ini"), text);
        modFoundIni::ReadFoundIni();
    }

    testenv::TempHome home;
    const QString start = home.root() + QStringLiteral("/start");
    platform::Dialogs::ScriptedResponder responder;
    // Empty until the end handler runs; then it holds the exit code the program would have ended
    // with.
    std::optional<int> ended;
};

TEST_F(StartUpTest, FindsTheLoggerByItsExactKeyOnTheFirstLineThatHasIt) {
    // The key is field 76 of a record, compared whole. "::5" is on slots 3 and 4 and the first, 3,
    // wins. Slot 2's description "pond ::5" does not count, so "7" finds 2. An empty id, a
    // trailing space, a leading zero and an unknown key all find 0.
    readFoundIni(
        FoundIni({LoggerRecord(QStringLiteral("127.0.0.1:4001"), QStringLiteral("::52")),
                  LoggerRecord(QStringLiteral("3"), QStringLiteral("::7"), QStringLiteral("pond ::5")),
                  LoggerRecord(QStringLiteral("4"), QStringLiteral("::5")),
                  LoggerRecord(QStringLiteral("5"), QStringLiteral("::5"))}));
    struct Case {
        const char* id;
        int slot;
    };
    for (const Case& c : {Case{"5", 3}, Case{"52", 1}, Case{"7", 2}, Case{"9", 0}, Case{"", 0}, Case{"5 ", 0},
                          Case{"05", 0}}) {
        EXPECT_EQ(modStartUp::FindLoggerSlot(QString::fromUtf8(c.id)), c.slot) << "id " << c.id;
    }
}

// A line whose number names no slot holding its logger sends no job to another logger.
TEST_F(StartUpTest, ALineNumberThatDoesNotNameItsLoggersSlotFindsNone) {
    const QByteArray five = LoggerRecord(QStringLiteral("4"), QStringLiteral("::5")).toUtf8();
    const QByteArray three = LoggerRecord(QStringLiteral("3"), QStringLiteral("::3")).toUtf8();
    struct Case {
        QByteArray foundIni;
        int slot;
    };
    // The number before veloMinerSettings must equal the line's position in the file, and leading
    // spaces are allowed. A matching record on the second line but numbered 1 is not found. A
    // missing or wrong number gives 0, and "51" does not count as 1.
    const Case cases[] = {
        {"1veloMinerSettings=" + five + "\r\n", 1},
        {"  1veloMinerSettings=" + five + "\r\n", 1},
        {"7veloMinerSettings=" + five + "\r\n", 0},
        {"veloMinerSettings=" + five + "\r\n", 0},
        {"51veloMinerSettings=" + five + "\r\n", 0},
        {"2veloMinerSettings=" + three + "\r\n1veloMinerSettings=" + five + "\r\n", 0},
        {"1veloMinerSettings=" + three + "\r\n2veloMinerSettings=" + five + "\r\n", 2},
    };
    for (const Case& c : cases) {
        readFoundIni(c.foundIni);
        EXPECT_EQ(modStartUp::FindLoggerSlot(QStringLiteral("5")), c.slot) << c.foundIni.left(24).constData();
    }
    // Without a found.ini there is nothing to find.
    QFile::remove(home.file(QStringLiteral("found.ini")));
    EXPECT_EQ(modStartUp::FindLoggerSlot(QStringLiteral("5")), 0) << "no found.ini";
}

TEST_F(StartUpTest, WithoutACommandLineTheOptionsWindowOpensAndShowsTheVersionAWhile) {
    // Of "3,17,0,x,5," only 3 and 5 name a port from 1 to kPorts; 17, 0 and x mark none. An empty
    // Language falls back to English.
    install(OptionsIni({QStringLiteral("AvailablePorts=3,17,0,x,5,"), QStringLiteral("Language=")}));
    frmOptions& options = frmOptions::instance();
    QStringList seen;
    // Every title the window takes is collected, to see the version shown first and then dropped.
    QObject::connect(&options, &QWidget::windowTitleChanged, &options,
                     [&](const QString& title) { seen << title; });

    startUp(start, {});

    EXPECT_FALSE(ended.has_value());
    EXPECT_TRUE(options.loadRan());
    EXPECT_TRUE(options.isVisible());
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" veloMiner KoHaul Options 2.37"),
                                 QStringLiteral(" veloMiner KoHaul Options")}));

    EXPECT_EQ(modAppPath::AppPath, home.appPath());
    EXPECT_EQ(platform::ComPortMapFolder(), home.appPath());
    EXPECT_TRUE(modPanelState::CommandLine.isEmpty());
    EXPECT_TRUE(modOptions::ShowMessages);
    EXPECT_EQ(modOptions::Language, QStringLiteral("English"));
    EXPECT_FALSE(modLanguage::LanguageInUse);
    // These are the values when options.ini does not set these keys.
    EXPECT_EQ(modReply::DefaultReplyTimeout, 5000);
    EXPECT_EQ(modOptions::TerminalWidth, 6345);
    EXPECT_TRUE(modFoundIni::VeloMinerConfigured);
    // Only the fields that name a port from 1 to 16 mark one.
    for (int port = 1; port <= modComPortSearch::kPorts; ++port)
        EXPECT_EQ(modComPortSearch::PortAvailable[port], port == 3 || port == 5) << "COM" << port;
    EXPECT_TRUE(QDir(home.desktop()).isEmpty()) << "no first run";
}

TEST_F(StartUpTest, TheOptionsWindowOpensBeforeTheCommandLineWhenThePortsAreSearched) {
    // FindPorts=True is written before the FindPorts=False default that OptionsIni adds. The hub
    // offers lines on COM3 and COM5 only, so the search should store "3,5,".
    install(OptionsIni({QStringLiteral("FindPorts=True")}));
    auto& hub = platform::FakeSerialHub::instance();
    hub.addLine(platform::ComPortDevice(3));
    hub.addLine(platform::ComPortDevice(5));

    // A key that matches nothing ends the program after the opening, saying so.
    startUp(start, {QStringLiteral("::9")});

    EXPECT_EQ(ended, modPanelState::kExitNoSuchLogger);
    EXPECT_TRUE(frmOptions::instance().loadRan());
    // The window loaded for the port search but is not shown, since the command line ends the
    // program.
    EXPECT_FALSE(frmOptions::instance().isVisible());
    EXPECT_EQ(modOptions::AvailablePorts, QStringLiteral("3,5,"));
    QStringList ports;
    for (int i = 0; i < frmOptions::instance().cbxUnload_Ports->count(); ++i)
        ports << frmOptions::instance().cbxUnload_Ports->itemText(i);
    EXPECT_EQ(ports, (QStringList{QStringLiteral(" All Ports"), QStringLiteral(" Com 3"),
                                  QStringLiteral(" Com 5")}));
    // Exactly one message box, naming the missing key.
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("found.ini has the ID ::9")));
}

// With no install folder stored for the start folder, the start folder is the install
// folder: its settings are read, and the first run (unless "&" skips it) registers it.
TEST_F(StartUpTest, WithoutAStoredInstallFolderTheStartFolderIsTheInstallFolder) {
    // Each pass uses its own folder and resets program state and the recorded end, so the two runs
    // share no stored setting.
    for (const bool ampersand : {true, false}) {
        SCOPED_TRACE(ampersand ? "with &" : "without &");
        const QString folder =
            QDir(home.root()).filePath(ampersand ? QStringLiteral("a") : QStringLiteral("b"));
        QDir().mkpath(folder);
        // canonicalPath resolves links and dot parts, so the expectations use it rather than the
        // folder as built.
        const QString canonical = QDir(folder).canonicalPath();
        configure(folder, OptionsIni({QStringLiteral("SiteID=Weir")}));
        linktest::ResetProgram();
        ended.reset();

        // Here the "&" is joined straight to the key. No logger has ::9, so each pass ends once
        // the folder is decided.
        startUp(folder, {ampersand ? QStringLiteral("::9&") : QStringLiteral("::9")});

        EXPECT_EQ(ended, modPanelState::kExitNoSuchLogger) << "no logger ::9";
        EXPECT_EQ(modAppPath::AppPath, canonical + QLatin1Char('/'));
        EXPECT_EQ(modOptions::SiteID, QStringLiteral("Weir"));
        // Without "&" the first run writes install.ini and stores the folder under its own key;
        // with it, neither happens.
        EXPECT_EQ(QFile::exists(QDir(folder).filePath(QStringLiteral("install.ini"))), !ampersand);
        EXPECT_EQ(platform::GetSetting(platform::SettingKeyForFolder(canonical)),
                  ampersand ? QString() : canonical);
    }
}

// "::" and a logger's key opens that logger's settings window on its unload options page;
// the program lives while it is open and ends when it closes, whichever way.
TEST_F(StartUpTest, TheSettingsWindowFormOpensTheLoggersWindowOnItsThirdPageUntilItCloses) {
    install(OptionsIni());
    // Each way of closing starts from fresh program state and a fresh options.ini, so the later
    // check for Icons= cannot pass on a file written by the previous pass.
    for (const char* close : {"close box", "Cancel", "OK"}) {
        SCOPED_TRACE(close);
        linktest::ResetProgram();
        ended.reset();
        QFile::remove(home.file(QStringLiteral("options.ini")));
        WriteFile(home.appPath(), QStringLiteral("options.ini"), OptionsIni());

        startUp(start, {QStringLiteral("::5")});

        EXPECT_FALSE(ended.has_value()) << "the program lives while the window is open";
        EXPECT_FALSE(modPanelState::VeloMinerFromCommandLine);
        // The logger was found on slot 1, so its window sits at index 1 and carries Tag 1.
        QPointer<frmVeloMiners> window = VeloMinerForms[1];
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Tag, 1);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->tsVelominers->currentWidget(), window->fraUnloadOptions);
        EXPECT_EQ(modVeloMinerSettings::LastTab[1], 3);
        // The title is built from the record: port field 4, then the serial fields 9600, None, 8,
        // 1 and NOFC.
        EXPECT_EQ(window->windowTitle(), QStringLiteral(" VX422 on Com 4 @ 9600,None,8,1,NOFC"));
        EXPECT_TRUE(window->fraVX422Schedules->isVisibleTo(window));
        EXPECT_FALSE(frmOptions::instance().isVisible());
        // The options window is neither shown nor usable while the logger window is open.
        EXPECT_FALSE(frmOptions::instance().isEnabled());

        if (QString::fromUtf8(close) == QLatin1String("close box"))
            window->close();
        else if (QString::fromUtf8(close) == QLatin1String("Cancel"))
            window->cmdCancel->click();
        else
            window->cmdOk->click();
        // Every way of closing ends the program with 0 and shows no message box.
        EXPECT_EQ(ended, 0);
        EXPECT_TRUE(responder.boxes().empty());
        // Written before the end: the options, and the logger as it was or as OK saved it.
        EXPECT_TRUE(QString::fromUtf8(home.readFile(QStringLiteral("options.ini")))
                        .contains(QStringLiteral("Icons=")));
        // found.ini is written back with the logger on slot 1 and its port field 4 first.
        EXPECT_TRUE(home.readFile(QStringLiteral("found.ini")).startsWith("1veloMinerSettings=4,VX422,"));
    }
}

// A command line ending with "%": the terminal opens, the command reaches the logger over
// the link the terminal then holds, and the program lives until the terminal closes.
TEST_F(StartUpTest, TheTerminalFormLivesUntilItsTerminalCloses) {
    // Same setup as install(), but the found.ini record uses the simulated logger's TCP port field
    // instead of port 4.
    startuptest::RegisterInstall(start, home.appPath());
    startuptest::StampInstall(home.appPath());
    startuptest::Logger logger(startuptest::Via::Tcp, home.appPath());
    ASSERT_TRUE(logger.ok());
    WriteFile(home.appPath(), QStringLiteral("options.ini"), OptionsIni());
    WriteFile(home.appPath(), QStringLiteral("found.ini"),
              FoundIni({LoggerRecord(logger.portField(), QStringLiteral("::5"))}));

    // The trailing "%" asks for the terminal, and the command STATUS is sent over the terminal's
    // link.
    startUp(start, {QStringLiteral("::5 %STATUS%")});

    EXPECT_FALSE(ended.has_value()) << "the program lives while the terminal is open";
    ASSERT_TRUE(frmTerminal::isLoaded());
    EXPECT_TRUE(frmTerminal::instance().isVisible());
    EXPECT_TRUE(modPanelState::IconTerminal);
    EXPECT_FALSE(modPanelState::TerminalConnecting);
    EXPECT_TRUE(logger.waitForLine("STATUS"));

    frmTerminal::instance().close();
    // Closing the terminal does not end the program at once, so events are pumped until the end
    // handler has recorded a code.
    ASSERT_TRUE(testenv::PumpUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(ended, 0);
    // The default terminal width is written to options.ini before the end.
    EXPECT_TRUE(home.readFile(QStringLiteral("options.ini")).contains("TerminalWidth=6345\r\n"));
}

}  // namespace
