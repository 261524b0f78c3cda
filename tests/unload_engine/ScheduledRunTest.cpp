// kohaul started as a scheduler starts it (cron, a systemd timer): no display, no platform
// chosen, no runtime folder, standard input closed. It unloads without windows, no box
// waits for a person, a run that goes well prints nothing, and one that does not says why
// on standard error, a line a logger.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>

#include "tests/common/ProgramRun.h"
#include "tests/common/TestEnv.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using unloadtest::TcpLogger;

// The control panel's own defaults of the options that decide how kohaul starts and ends,
// with boxes and the output folder shown.
const QStringList kPanelDefaults{QStringLiteral("ShowKoHaulOnStartup=True"),
                                 QStringLiteral("RunKoHaulOnStartup=True"),
                                 QStringLiteral("ExitAfterUnload=True"), QStringLiteral("ShowDir=True")};

QString At(const TcpLogger& logger) {
    return QStringLiteral("127.0.0.1:") + logger.port();
}

// The names of the files in the folder.
QStringList FilesIn(const QString& folder) {
    QStringList files;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        files << name;
    return files;
}

class ScheduledRun : public ::testing::Test {
protected:
    void settings(const QList<Record>& records, const QStringList& options) {
        home.writeFile(QStringLiteral("options.ini"), OptionsIni(BaseOptions() + options));
        home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
    }
    void runScheduled(const QStringList& variables = {}) {
        kohaul.setWrapper(testenv::AsScheduled(home, variables));
        ASSERT_TRUE(kohaul.run()) << "it waited for someone: " << kohaul.errors().toStdString();
    }
    // Standard output and standard error, a line each.
    QStringList printed() const { return kohaul.errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // The logger "North Tank" was unloaded into its replay file, and the log ends with the summary.
    void expectNorthTankUnloaded(const TcpLogger& logger, const QString& summary) const {
        const QStringList log = LogMessages(home);
        EXPECT_TRUE(log.contains(QStringLiteral("Unload from North Tank at ") + At(logger) +
                                 QStringLiteral(" Complete")))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.value(log.size() - 1), summary);
        EXPECT_EQ(
            FilesIn(home.file(QStringLiteral("UnloadAll/North Tank"))).filter(QStringLiteral(".khp")).size(),
            1);
    }

    testenv::TempHome home;
    Kohaul kohaul{home};
};

// A logger that answers is unloaded, whatever display or runtime folder the scheduler leaves
// behind, and with boxes on nothing waits: a window that would wait for its Unload button to
// be pressed, with nothing to show it on, runs and ends by itself, and the job chooser of a
// logger that runs no job takes its first job. Nothing is printed: not what the X library
// says of a display that refuses, nor Qt's notes on a runtime folder or a platform it lacks.
TEST_F(ScheduledRun, AReachableLoggerIsUnloadedAndNothingIsPrinted) {
    const QString running = QStringLiteral("jobs = RIVER\ncurrent_job = RIVER\n");
    const testenv::FakeXDisplay refusing(testenv::FakeXDisplay::Refusing);
    const testenv::FakeXDisplay silent(testenv::FakeXDisplay::Silent);
    ASSERT_FALSE(refusing.name().isEmpty());
    ASSERT_FALSE(silent.name().isEmpty());
    // Runtime folders: one open to others, one that cannot be made (below a plain file),
    // and the user's own holding a Wayland socket, for a platform Qt has not here.
    const QString open = home.root() + QStringLiteral("/runtime-open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther));
    home.writeFile(QStringLiteral("runtime-file"), "");
    const QString own = home.root() + QStringLiteral("/runtime-own");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const testenv::UnixSocketServer wayland(QFile::encodeName(own + QStringLiteral("/wayland-0")), {}, false);
    ASSERT_TRUE(wayland.listening());
    const struct {
        const char* what;
        QStringList variables;
        QStringList options;
        QString jobs;
    } cases[] = {
        {"no display", {}, kPanelDefaults, running},
        {"a display nothing serves",
         {QStringLiteral("DISPLAY=") + testenv::UnservedDisplay()},
         {QStringLiteral("ShowKoHaulOnStartup=True"), QStringLiteral("RunKoHaulOnStartup=False"),
          QStringLiteral("ExitAfterUnload=False")},
         running},
        {"a display that refuses", {QStringLiteral("DISPLAY=") + refusing.name()}, kPanelDefaults, running},
        {"a display that never answers",
         {QStringLiteral("DISPLAY=") + silent.name()},
         kPanelDefaults,
         running},
        {"a Wayland display without its runtime folder",
         {QStringLiteral("WAYLAND_DISPLAY=wayland-0")},
         kPanelDefaults,
         running},
        {"a Wayland display Qt has no platform for",
         {QStringLiteral("XDG_RUNTIME_DIR=") + own, QStringLiteral("WAYLAND_DISPLAY=wayland-0")},
         kPanelDefaults,
         running},
        {"a runtime folder open to others",
         {QStringLiteral("XDG_RUNTIME_DIR=") + open},
         kPanelDefaults,
         running},
        {"a runtime folder that cannot be made",
         {QStringLiteral("XDG_RUNTIME_DIR=") + home.file(QStringLiteral("runtime-file")) +
          QStringLiteral("/runtime")},
         kPanelDefaults,
         running},
        {"no job running", {}, kPanelDefaults, QStringLiteral("jobs = RIVER, LAKE\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home.file(QStringLiteral("UnloadAll"))).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(
            *sim::Scenario::parse(QStringLiteral("model = VX422\n") + c.jobs +
                                  QStringLiteral("data.RIVER.A = 5 from 2026-01-04 23:58:00 every 60\n"
                                                 "data.LAKE.A = 3 from 2026-01-05 00:00:00 every 60\n")));
        settings({TcpRecord(At(logger), QStringLiteral("VX422"), QStringLiteral("North Tank"))}, c.options);

        runScheduled(c.variables);
        EXPECT_EQ(kohaul.exitCode(), 0);
        EXPECT_EQ(printed(), QStringList());
        expectNorthTankUnloaded(logger, QStringLiteral("Unload completed"));
    }
}

// Loggers that cannot be reached, or stop sending midway, with boxes on: the run ends by
// itself within their time-outs with code 2, each failure in the log and, a line a logger,
// on standard error. So it does where the user chose the offscreen platform: no box waits
// there either.
TEST_F(ScheduledRun, LoggersNotUnloadedEndTheRunWithTwoAndALineEach) {
    const testenv::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString closedAt = QStringLiteral("127.0.0.1:") + QString::number(closed.port());
    auto quiet = sim::Scenario::forModel(QStringLiteral("VX722"));
    quiet.silent = true;
    TcpLogger silent(quiet);
    TcpLogger cut(*sim::Scenario::parse(
        QStringLiteral("model = VX422\njobs = RIVER\ncurrent_job = RIVER\n"
                       "data.RIVER.A = 9 from 2026-01-04 23:58:00 every 60\nfault_cut_after = 4\n")));
    settings({TcpRecord(closedAt, QStringLiteral("VX722"), QStringLiteral("Closed"), 2),
              TcpRecord(At(silent), QStringLiteral("VX722"), QStringLiteral("Silent"), 2),
              TcpRecord(At(cut), QStringLiteral("VX422"), QStringLiteral("Cut"), 2)},
             kPanelDefaults);
    const QStringList failures{
        QStringLiteral("Could not Connect to Closed at ") + closedAt,
        QStringLiteral("No Reply from Silent at ") + At(silent),
        QStringLiteral("Unload from Cut at ") + At(cut) + QStringLiteral(" Incomplete")};

    for (const QStringList& variables :
         {QStringList(), QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}}) {
        SCOPED_TRACE(variables.join(QLatin1Char(' ')).toStdString());
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        runScheduled(variables);
        EXPECT_EQ(kohaul.exitCode(), 2);
        QStringList lines;
        for (const QString& failure : failures)
            lines << QStringLiteral("kohaul: ") + failure;
        EXPECT_EQ(printed(), lines);
        const QStringList log = LogMessages(home);
        for (const QString& failure : failures)
            EXPECT_TRUE(log.contains(failure)) << log.join(QLatin1Char('\n')).toStdString();
    }
}

// Started with its standard streams closed, or with standard error a pipe whose reader has
// gone (a mailer or log program that ended), the run goes on to its end: no file or socket
// of its own takes a closed stream's number, so what it says on standard error reaches none
// of them, and a line that reaches no reader does not end the program.
TEST_F(ScheduledRun, WithoutItsStandardStreamsTheRunGoesOnToTheEnd) {
    const testenv::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString closedAt = QStringLiteral("127.0.0.1:") + QString::number(closed.port());
    for (const auto& [what, streams] : {std::pair{"all closed", testenv::Streams::AllClosed},
                                        std::pair{"a reader gone", testenv::Streams::ErrorToGone}}) {
        SCOPED_TRACE(what);
        QDir(home.file(QStringLiteral("UnloadAll"))).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(
            *sim::Scenario::parse(QStringLiteral("model = VX422\njobs = RIVER\ncurrent_job = RIVER\n"
                                                 "data.RIVER.A = 7 from 2026-01-04 23:58:00 every 60\n")));
        settings({TcpRecord(closedAt, QStringLiteral("VX722"), QStringLiteral("Closed"), 2),
                  TcpRecord(At(logger), QStringLiteral("VX422"), QStringLiteral("North Tank"))},
                 kPanelDefaults);

        kohaul.setWrapper(testenv::AsScheduled(home, {}, streams));
        ASSERT_TRUE(kohaul.run()) << "it waited for someone";
        EXPECT_EQ(kohaul.exitCode(), 2);
        const QStringList log = LogMessages(home);
        EXPECT_TRUE(log.contains(QStringLiteral("Could not Connect to Closed at ") + closedAt))
            << log.join(QLatin1Char('\n')).toStdString();
        expectNorthTankUnloaded(logger, QStringLiteral("Unload incomplete"));
    }
}

// The program to run after the unload gets the signals' defaults back: kohaul catches the
// two it must live through (a write past the file-size limit, to a pipe whose reader has
// gone), and an ignored signal would stay ignored in every program it starts.
TEST_F(ScheduledRun, AProgramItStartsIgnoresNoSignalOfKohauls) {
    const QString program = home.root() + QStringLiteral("/after.sh");
    const QString seen = home.root() + QStringLiteral("/signals.txt");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    TcpLogger logger(
        *sim::Scenario::parse(QStringLiteral("model = VX422\njobs = RIVER\ncurrent_job = RIVER\n"
                                             "data.RIVER.A = 3 from 2026-01-04 23:58:00 every 60\n")));
    settings({TcpRecord(At(logger), QStringLiteral("VX422"), QStringLiteral("North Tank"))
                  .set(77, program + QLatin1Char(' ') + seen)},
             kPanelDefaults);

    runScheduled();
    EXPECT_EQ(kohaul.exitCode(), 0) << LogMessages(home).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(testenv::PumpUntil([&] { return QFileInfo::exists(seen); }, 30000)) << "the program ran";
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool ok = false;
    const qulonglong ignored = file.readAll().mid(7).trimmed().toULongLong(&ok, 16);
    ASSERT_TRUE(ok);
    for (const int signo : {SIGPIPE, SIGXFSZ})
        EXPECT_EQ(ignored & (1ULL << (signo - 1)), 0U) << "signal " << signo << " is ignored";
}

// Nothing set up to unload: no control panel is started to set it up (no one could use
// it); standard error and the log say what is missing and how to set it up, and the run
// ends with 3.
TEST_F(ScheduledRun, NothingSetUpEndsWithThreeSayingWhatIsMissing) {
    const QString launchLog = home.root() + QStringLiteral("/launches.log");
    const struct {
        const char* what;
        std::function<void()> setUp;
        QString missing;
        bool logged;
    } cases[] = {
        {"no install folder", [this] { kohaul.forgetInstall(); },
         QStringLiteral("no Install Folder is recorded for ") + kohaul.startFolder(), false},
        {"no options", [this] { QFile::remove(home.file(QStringLiteral("options.ini"))); },
         QStringLiteral("the options file ") + home.file(QStringLiteral("options.ini")) +
             QStringLiteral(" is missing"),
         true},
        {"no loggers", [this] { settings({}, kPanelDefaults); },
         QStringLiteral("the logger list ") + home.file(QStringLiteral("found.ini")) +
             QStringLiteral(" holds no veloMiner"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings({TcpRecord(QStringLiteral("127.0.0.1:1"), QStringLiteral("VX722"), QStringLiteral("Tank"))},
                 kPanelDefaults);
        kohaul.registerInstall();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        c.setUp();

        runScheduled({QStringLiteral("KOHAUL_LAUNCH_LOG=") + launchLog});
        EXPECT_EQ(kohaul.exitCode(), 3);
        const QString said = QStringLiteral("Nothing is set up to Unload here : ") + c.missing +
                             QStringLiteral(". Set it up with KoHaul Options (kohaulop started from ") +
                             kohaul.startFolder() +
                             QStringLiteral(
                                 " on a desktop) or with kohaul-config (kohaul-config --help says how); "
                                 "nothing was Unloaded");
        EXPECT_EQ(printed(), QStringList{QStringLiteral("kohaul: ") + said});
        EXPECT_EQ(LogMessages(home), c.logged ? QStringList{said} : QStringList());
        EXPECT_FALSE(QFileInfo::exists(launchLog)) << "a program was started";
    }
}

}  // namespace
