// The install folder scripts/try sets up (scripts/simulated-loggers.sh: two simulated loggers
// and the settings kohaul-config writes for them), opened as try opens it: the control panel
// started from that folder, driven through its real windows. Each logger's settings window
// saves with OK and shows what was written, Create Icon makes the logger's launcher, Unload
// starts kohaul, which unloads the logger, and the terminal opens with room to type and
// talks to the logger.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmIcon.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmReceive.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/frmTransmit.h"
#include "options/maintenance/modConnect.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modStartUp.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/ProgramLauncher.h"
#include "platform/UserSetting.h"
#include "tests/common/LauncherFile.h"
#include "tests/common/ProgramRun.h"
#include "tests/library/LinkTestSupport.h"

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using testenv::PumpUntil;
namespace vms = modVeloMinerSettings;

// The loggers scripts/simulated-loggers.sh serves, in the order of found.ini.
struct TryLogger {
    int slot;
    const char* description;
    const char* csvFiles;     // schedules unloaded into CSV files
    const char* replayFiles;  // schedules unloaded into replay files
    const char* htmlPages;    // schedules with an HTML page
    bool database;
};
const TryLogger kLoggers[] = {
    {1, "River_Station", "AB", "", "AB", true},
    {2, "Hill_Farm", "A", "B", "A", false},
};

// scripts/simulated-loggers.sh sourced as try sources it, with the test's folder as its own
// (its home and install folders are the test's): the loggers serve until this ends.
class SimulatedLoggers {
public:
    explicit SimulatedLoggers(const QString& folder) {
        const QString script = QStringLiteral(
            "set -euo pipefail\n"
            "BUILD=$1 DEMO=$2\n"
            "source \"$3/scripts/simulated-loggers.sh\"\n"
            "simulate_loggers --option FindPorts=0 >&2\n"
            "echo ready\n"
            "read -r _ || true\n");
        process_.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"), script, QStringLiteral("try"), QStringLiteral(KOHAUL_BUILD_DIR),
                        folder, QStringLiteral(KOHAUL_SOURCE_DIR)});
        platform::Stopwatch watch;
        while (!ready_ && process_.state() != QProcess::NotRunning && watch.elapsedMs() < 60000) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(1000)) continue;
            ready_ = process_.readLine().trimmed() == "ready";
        }
    }
    ~SimulatedLoggers() {
        // The end of its input ends the script, which stops the loggers.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
    bool ready_ = false;
};

// Runs `show`; once a modal window is up inside it, `act` runs on that window.
void WhileModal(const std::function<void(QWidget*)>& act, const std::function<void()>& show) {
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&act] {
        QWidget* modal = nullptr;
        PumpUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
        if (!modal) return;
        act(modal);
        if (QApplication::activeModalWidget() == modal) modal->close();
    });
    timer.start(0);
    show();
}

class TrySetUp : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetProgram();
        platform::SetEndHandler([this](int code) { ended = code; });
    }
    void TearDown() override {
        linktest::ResetProgram();
        modStartUp::SetProgramArguments(std::nullopt);
        platform::SetEndHandler(nullptr);
    }

    // The fields of a found.ini line (1 on) as the file holds it now.
    QStringList foundFields(int line) const {
        const QStringList lines =
            QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).split(QStringLiteral("\r\n"));
        const QString text = lines.value(line - 1);
        return text.mid(text.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
    }
    // The logger's settings window, opened as the options window's View button opens it.
    QPointer<frmVeloMiners> view(int slot) {
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->setCurrentIndex(slot - 1);
        options.cmdUnload_View->click();
        QPointer<frmVeloMiners> window = VeloMinerForms[slot];
        EXPECT_TRUE(window && window->isVisible()) << "slot " << slot;
        return window;
    }

    testenv::TempHome home;
    platform::Dialogs::ScriptedResponder responder;
    std::optional<int> ended;
};

TEST_F(TrySetUp, EachLoggerSavesMakesItsIconUnloadsAndTalksInTheTerminal) {
    SimulatedLoggers loggers(home.root());
    ASSERT_TRUE(loggers.ready()) << loggers.errors().toStdString();
    // kohaul as the control panel finds it: where try runs it, beside kohaulop in the build;
    // this test's program has none beside it, so the install folder's: a copy of the user's own,
    // as an install the user made holds (a link to the build is the build owner's file).
    ASSERT_TRUE(
        QFile::copy(testenv::ProgramPath(QStringLiteral("kohaul")), home.file(QStringLiteral("kohaul"))));

    // try: the control panel started in the install folder, with no arguments.
    {
        testenv::CurrentFolder here(home.appPath());
        modStartUp::SetProgramArguments(QStringList());
        modStartUp::Form_Load();
    }
    ASSERT_FALSE(ended.has_value());
    ASSERT_TRUE(frmOptions::isLoaded() && frmOptions::instance().isVisible());
    ASSERT_EQ(frmOptions::instance().cbxUnload_VeloMiners->count(), 2);

    platform::RecordedLauncher launcher;
    std::vector<platform::Launch> unloads;
    for (const TryLogger& logger : kLoggers) {
        SCOPED_TRACE(logger.description);
        const QStringList written = foundFields(logger.slot);
        EXPECT_EQ(written.value(74), QLatin1String(logger.description));

        // OK stores the window as it showed the logger: what kohaul-config wrote.
        QPointer<frmVeloMiners> window = view(logger.slot);
        ASSERT_TRUE(window);
        window->cmdOk->click();
        EXPECT_FALSE(window && window->isVisible()) << "the window stays open";
        const QStringList saved = foundFields(logger.slot);
        for (int field = 8; field <= 70; ++field)
            EXPECT_EQ(saved.value(field), written.value(field)) << "field " << field;
        for (const int field : {74, 76, 79})
            EXPECT_EQ(saved.value(field), written.value(field)) << "field " << field;

        // Create Icon: an unload icon of the logger on the desktop.
        window = view(logger.slot);
        ASSERT_TRUE(window);
        bool iconAsked = false;
        WhileModal(
            [&](QWidget* modal) {
                auto* icon = qobject_cast<frmIcon*>(modal);
                ASSERT_NE(icon, nullptr) << "another window is modal";
                iconAsked = true;
                icon->optUnload->click();
                icon->cmdOk->click();
            },
            [&] { window->cmdCreateIcon->click(); });
        EXPECT_TRUE(iconAsked);
        const QString key = vms::LoggerKey[logger.slot];
        const QString launcherPath =
            home.desktop() + QLatin1Char('/') + written.value(74) + QStringLiteral(".desktop");
        ASSERT_TRUE(QFile::exists(launcherPath)) << QDir(home.desktop()).entryList().join(u' ').toStdString();
        const QStringList exec =
            testenv::ExecArguments(testenv::ReadLauncher(launcherPath).value(QStringLiteral("Exec")));

        // Unload: kohaul for this logger alone, as the icon starts it.
        launcher.clear();
        window->cmdVeloMinersUnload->click();
        ASSERT_EQ(launcher.launches().size(), 1u);
        const platform::Launch unload = launcher.launches().front();
        EXPECT_EQ(unload.arguments, QStringList{key});
        EXPECT_EQ(exec, QStringList(unload.program) << key);
        unloads.push_back(unload);
        window->cmdCancel->click();
        ASSERT_FALSE(window && window->isVisible());

        // The terminal: connected to the logger, a send pane a line fits in, and the
        // logger's answer to what is typed there.
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->setCurrentIndex(logger.slot - 1);
        ASSERT_TRUE(options.cmdTerminal->isEnabled());
        options.cmdTerminal->click();
        ASSERT_TRUE(frmTerminal::isLoaded());
        EXPECT_TRUE(modConnect::VeloMinerConnected);
        QPlainTextEdit* send = frmTransmit::instance().txtTransmit;
        EXPECT_TRUE(send->isVisible());
        EXPECT_GE(send->viewport()->height(), send->fontMetrics().lineSpacing())
            << "the send pane is " << frmTerminal::instance().transmitWindow()->height() << " pixels high";
        send->setFocus();
        for (const QChar c : QStringLiteral("TEST0"))
            testenv::Key(send, Qt::Key_unknown, QString(c));
        testenv::Key(send, Qt::Key_Return);
        EXPECT_TRUE(PumpUntil([] {
            return frmReceive::instance().txtReceive->toPlainText().contains(QLatin1String("T,"));
        })) << frmReceive::instance().txtReceive->toPlainText().toStdString();
        frmTerminal::instance().close();
        ASSERT_TRUE(PumpUntil([] { return !frmTerminal::isLoaded(); }));
    }
    EXPECT_TRUE(responder.boxes().empty()) << responder.boxes().front().text.toStdString();

    // What each Unload started, run: the logger's data in its folder, whole.
    for (size_t n = 0; n < unloads.size(); ++n) {
        const TryLogger& logger = kLoggers[n];
        SCOPED_TRACE(logger.description);
        testenv::ProgramRun kohaul(unloads[n].program, home);
        // The programs' own pauses a tenth long, as in the demo.
        kohaul.setTimeScale(std::max(platform::TimeScale(), 0.1));
        ASSERT_TRUE(kohaul.run(unloads[n].arguments, unloads[n].workingFolder, 120000))
            << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << kohaul.boxes().join(u'\n').toStdString();
        const QDir folder(home.home() + QStringLiteral("/veloMiner/") + QLatin1String(logger.description));
        // The files of a schedule letter, matched by their names' ends.
        const auto files = [&folder](char letter, const char* extension) {
            return folder.entryList({QStringLiteral("*") + QLatin1Char(letter) + QLatin1String(extension)},
                                    QDir::Files);
        };
        for (const char* letter = logger.csvFiles; *letter; ++letter)
            EXPECT_EQ(files(*letter, ".csv").size(), 1)
                << *letter << ": " << folder.entryList().join(u' ').toStdString();
        for (const char* letter = logger.replayFiles; *letter; ++letter)
            EXPECT_EQ(files(*letter, ".khp").size(), 1) << *letter;
        for (const char letter : {'A', 'B', 'C', 'D', 'X'}) {
            const bool page = std::string_view(logger.htmlPages).find(letter) != std::string_view::npos;
            EXPECT_EQ(QFile::exists(folder.filePath(QStringLiteral("html/") + QLatin1Char(letter) +
                                                    QStringLiteral(".htm"))),
                      page)
                << letter;
        }
        const QString database = folder.filePath(QLatin1String(logger.description) + QStringLiteral(".mdb"));
        ASSERT_EQ(QFile::exists(database), logger.database);
        if (!logger.database) continue;
        platform::Database db;
        ASSERT_TRUE(db.Open(database));
        for (const QString& table : {QStringLiteral("Schedule A"), QStringLiteral("Schedule B")})
            EXPECT_FALSE(db.Rows(table).empty()) << table.toStdString();
    }
}

// Started from the start folder kohaul-config recorded, the control panel opens the install
// folder with no first run of its own. A search over every port (Find Ports ticked, then
// Find) finds Hill_Farm's logger again at its port: it takes the place of its record (its key,
// description and settings kept, as for a logger added by hand), and River_Station stays as
// it was written; no logger is listed twice.
TEST_F(TrySetUp, FromTheRecordedStartFolderASearchKeepsTheLoggersWritten) {
    SimulatedLoggers loggers(home.root());
    ASSERT_TRUE(loggers.ready()) << loggers.errors().toStdString();
    const QString start = home.root() + QStringLiteral("/start");
    // Every other port is a device that is not there: no serial line of the machine is touched.
    QByteArray map = home.readFile(QStringLiteral("comports.ini"));
    for (int port = 1; port <= 16; ++port)
        if (port != 3)
            map += "COM" + QByteArray::number(port) + "=" + QFile::encodeName(home.root()) + "/no-device-" +
                   QByteArray::number(port) + "\r\n";
    home.writeFile(QStringLiteral("comports.ini"), map);
    const QStringList written = QString::fromUtf8(home.readFile(QStringLiteral("found.ini")))
                                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), 2);

    {
        testenv::CurrentFolder here(start);
        modStartUp::SetProgramArguments(QStringList());
        modStartUp::Form_Load();
    }
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(modAppPath::AppPath, home.appPath());
    EXPECT_EQ(QDir(platform::GetSetting(platform::SettingKeyForFolder(start))), QDir(home.appPath()));
    EXPECT_FALSE(QFile::exists(start + QStringLiteral("/install.ini")));
    EXPECT_TRUE(QDir(home.desktop()).isEmpty()) << "a first run placed its icons";
    frmOptions& options = frmOptions::instance();
    ASSERT_EQ(options.cbxUnload_VeloMiners->count(), 2);

    options.chkUnload_FindPorts->setChecked(true);
    responder.queueButton(platform::Dialogs::vbOK);  // found loggers are replaced
    options.cmdUnload_FindVelominers->click();

    // The logger found on COM 3 first, in Hill_Farm's place; then River_Station as written.
    const QStringList found = QString::fromUtf8(home.readFile(QStringLiteral("found.ini")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(found.size(), 2) << found.join(u'\n').toStdString();
    const QStringList hill = written[1].section(QLatin1Char('='), 1).split(QLatin1Char(','));
    EXPECT_EQ(foundFields(1).value(0), QStringLiteral("3"));
    EXPECT_EQ(foundFields(1).value(1), QStringLiteral("VX722 Series 2"));
    EXPECT_EQ(foundFields(1).value(74), QStringLiteral("Hill_Farm"));
    EXPECT_EQ(foundFields(1).value(76), hill.value(76)) << "the key stays with its logger";
    EXPECT_EQ(found[1].section(QLatin1Char('='), 1), written[0].section(QLatin1Char('='), 1))
        << kLoggers[0].description;
}

}  // namespace
