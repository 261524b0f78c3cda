// Dial-up end to end: kohaul and kohaulop as their executables, their serial port a
// pseudo-terminal with the simulator's Hayes modem behind it and the logger at the far end
// of the call; the carrier reaches the programs through the port's modem lines
// (tests/sim/ModemLines.cpp), and the logger's log holds every byte that went down the call.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "platform/Clock.h"
#include "tests/peers/SqliteTool.h"
#include "tests/sim/RecordFormat.h"
#include "tests/sim/ScheduleData.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;

// A dial pause in it, as found.ini keeps it ("|" for ",").
const QString kPhone = QStringLiteral("9|5551234");

// Schedule A (two channels, CSV, HTML page and database) and B (one channel, a replay file) of
// each series, at times of their own.
struct Series {
    const char* name;
    QByteArray scenario;
    QString model;
    qint64 startA;  // logger time, microseconds since 2000
    qint64 stepA;
    qint64 startB;
    qint64 stepB;
};
const qint64 kSecond = sim::kMicrosPerSecond;
const Series kOlder{"older series",
                    "model = VX722\nident = :526,5\n"
                    "channels.A = Temp:degC, Flow:l/s\ndata.A = 40 from 2026-01-06 01:00:00 every 300\n"
                    "channels.B = Level:m\ndata.B = 30 from 2026-02-17 22:00:00 every 600\n",
                    QStringLiteral("VX722"),
                    sim::FromCivil({2026, 1, 6, 1, 0, 0, 0}),
                    300 * kSecond,
                    sim::FromCivil({2026, 2, 17, 22, 0, 0, 0}),
                    600 * kSecond};
const Series kJob{"job-based series",
                  "model = VX422\njobs = RIVER\ncurrent_job = RIVER\n"
                  "channels.A = Temp:degC, Flow:l/s\ndata.RIVER.A = 40 from 2026-03-04 07:30:00 every 60\n"
                  "channels.B = Level:m\ndata.RIVER.B = 30 from 2026-04-21 16:00:00 every 120\n",
                  QStringLiteral("VX422"),
                  sim::FromCivil({2026, 3, 4, 7, 30, 0, 0}),
                  60 * kSecond,
                  sim::FromCivil({2026, 4, 21, 16, 0, 0, 0}),
                  120 * kSecond};
constexpr qsizetype kRecordsA = 40;
constexpr qsizetype kRecordsB = 30;

// The rows of schedule A's CSV file and the record lines of B's replay file, as a sound
// unload writes them.
QStringList SoundRows(const Series& s) {
    sim::ScheduleRecords a;
    a.count = kRecordsA;
    QStringList rows;
    for (qsizetype i = 0; i < kRecordsA; ++i) {
        QByteArray row;
        const qint64 us = s.startA + i * s.stepA;
        if (s.model == QLatin1String("VX422"))
            sim::AppendJobTime(row, us);
        else
            sim::AppendOlderDateTime(row, us, 1);
        a.appendValues(row, i, 2);
        rows << QString::fromLatin1(row);
    }
    return rows;
}

QStringList SoundReplayLines(const Series& s) {
    sim::ScheduleRecords b;
    b.count = kRecordsB;
    QStringList lines;
    for (qsizetype i = 0; i < kRecordsB; ++i) {
        QByteArray line;
        const qint64 us = s.startB + i * s.stepB;
        if (s.model == QLatin1String("VX422")) {
            const qsizetype start = sim::BeginJobRecord(line, 1, i + 1, us, 'B', 1);
            b.appendValues(line, i, 1);
            sim::EndJobRecord(line, start);
            line.chop(2);
        } else {
            line = "R,B,";
            sim::AppendReplaySeconds(line, us);
            b.appendValues(line, i, 1);
            line += ",0";
        }
        lines << QString::fromLatin1(line);
    }
    return lines;
}

QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Every line of the folder's files of that pattern, oldest file first.
QStringList LinesOfFiles(const QString& folder, const QString& pattern) {
    QStringList lines;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
        lines += FileLines(folder + name);
    return lines;
}

// The rows of schedule A's CSV files, their headers left out.
QStringList CsvRows(const QString& folder) {
    QStringList rows;
    for (const QString& line : LinesOfFiles(folder, QStringLiteral("*A.csv")))
        if (!line.startsWith(QLatin1String("Date,Time,"))) rows << line;
    return rows;
}

// The lines of schedule B's replay files within their data sections, the job-based series'
// schedule line left out.
QStringList ReplayRecords(const QString& folder) {
    QStringList lines;
    bool data = false;
    for (const QString& line : LinesOfFiles(folder, QStringLiteral("*B.khp"))) {
        if (line == QLatin1String("<ALL_DATA>") || line == QLatin1String("</ALL_DATA>")) {
            data = line == QLatin1String("<ALL_DATA>");
        } else if (data && !line.contains(QLatin1String(",4;B"))) {
            lines << line;
        }
    }
    return lines;
}

// The schedules and outputs of the logger: A CSV, page and database; B a replay file;
// both only what is new.
Record DialledRecord(const Series& s, const QString& description, const QString& phone) {
    QList<int> ab(12, 0);
    ab[0] = ab[1] = 1;
    QList<int> a(12, 0);
    a[0] = 1;
    QList<int> rows(12, 0);
    rows[0] = 100;
    return DialupRecord(3, s.model, description, phone)
        .row(8, ab)
        .row(20, ab)
        .row(32, a)
        .row(44, a)
        .row(56, rows)
        .set(76, QStringLiteral("::5"))
        .set(79, QStringLiteral("1"));
}

class DialupRun : public ::testing::Test {
protected:
    DialupRun() {
        // The programs' pauses and waits at a fifth: the modem's guard time (the simulator's
        // own, at the tests' scale) stays well inside theirs on a loaded machine.
        kohaul.setVariable(QStringLiteral("KOHAUL_TIME_SCALE"), QStringLiteral("0.2"));
        kohaulop.setTimeScale(0.2);
    }

    // The logger behind the modem on COM 3, the settings naming it; both programs read the
    // port's modem lines.
    std::unique_ptr<LoggerSimProcess> start(const QByteArray& scenario, const QList<Record>& records) {
        auto logger = std::make_unique<LoggerSimProcess>(
            home.root(), QStringLiteral("modem%1").arg(++loggers_), scenario, LoggerSimProcess::Line::Modem);
        EXPECT_TRUE(logger->started());
        home.writeFile(QStringLiteral("comports.ini"), "COM3=" + logger->endpoint().toUtf8() + "\r\n");
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(BaseOptions() + QStringList{QStringLiteral("RunKoHaulOnStartup=True"),
                                                              QStringLiteral("ExitAfterUnload=True")}));
        home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
        for (const auto& [name, value] : logger->modemLineVariables()) {
            kohaul.setVariable(name, value);
            kohaulop.setVariable(name, value);
        }
        return logger;
    }
    bool run() {
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        return kohaul.run({}, 120000);
    }
    std::string log() const { return LogMessages(home).join(QLatin1Char('\n')).toStdString(); }
    QString folder(const QString& description) const {
        return home.file(QStringLiteral("UnloadAll/") + description + QLatin1Char('/'));
    }
    // Which of the modem's commands went down the call to the logger.
    static QStringList ModemWordsHeard(const LoggerSimProcess& logger) {
        QStringList heard;
        const QByteArray bytes = logger.received().toUpper();
        for (const char* word : {"ATH", "ATZ", "AT&H", "ATD", "ATE"})
            if (bytes.contains(word)) heard << QLatin1String(word);
        return heard;
    }
    static qint64 EventAt(const LoggerSimProcess& logger, const QString& what) {
        for (const auto& [at, event] : logger.modemEvents())
            if (event.startsWith(what)) return at;
        return -1;
    }

    testenv::TempHome home;
    Kohaul kohaul{home};
    testenv::ProgramRun kohaulop{testenv::ProgramPath(QStringLiteral("kohaulop")), home};
    int loggers_ = 0;
};

// The call goes wrong inside a record: the carrier lost (the modem says NO CARRIER, the
// carrier drops), or line noise with the carrier kept. No line that is not a record reaches
// the CSV file, the page, the replay file or the database; the run does not end as a
// success; the next run brings every record still missing, once. The hang-ups of both runs
// speak to the modem alone.
TEST_F(DialupRun, ALostCarrierOrNoiseInARecordKeepsOnlyWholeRecords) {
    struct Case {
        const Series& series;
        const char* name;
        QByteArray fault;
    };
    const Case cases[] = {
        {kOlder, "the carrier lost inside a record", "fault_drop_mid_record = 12\n"},
        {kOlder, "NO CARRIER inside a record", "fault_noise = 12 \\r\\nNO CARRIER\\r\\n\n"},
        {kOlder, "+++ inside a record", "fault_noise = 12 +++\n"},
        {kOlder, "the end mark & inside a record", "fault_noise = 12 &\n"},
        {kJob, "NO CARRIER inside a record", "fault_noise = 12 \\r\\nNO CARRIER\\r\\n\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.series.name) + ": " + c.name);
        const QString description = QStringLiteral("Station %1").arg(++n);
        const QString dir = folder(description);
        const QStringList soundA = SoundRows(c.series);
        const QStringList soundB = SoundReplayLines(c.series);
        // What each output holds: records of the sound unload alone, in their order, each once.
        auto expectRecordsOnly = [&](qsizetype leastA) {
            const QStringList rowsA = CsvRows(dir);
            EXPECT_EQ(rowsA, soundA.mid(0, rowsA.size())) << log();
            EXPECT_GE(rowsA.size(), leastA) << log();
            const QStringList replay = ReplayRecords(dir);
            EXPECT_EQ(replay, soundB.mid(0, replay.size())) << log();
            QFile pageFile(dir + QStringLiteral("html/A.htm"));
            const QString page =
                pageFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(pageFile.readAll()) : QString();
            EXPECT_FALSE(page.contains(QLatin1String("NO CARRIER")) || page.contains(QLatin1String("+++")));
            EXPECT_EQ(page.count(QLatin1String("<tr>")), rowsA.size() + 1);
            EXPECT_EQ(peers::Sqlite3(dir + description + QStringLiteral(".mdb"),
                                     QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
                      QString::number(rowsA.size()));
            return replay.size();
        };
        {
            auto faulty = start(c.series.scenario + c.fault, {DialledRecord(c.series, description, kPhone)});
            ASSERT_TRUE(run()) << "no hang; " << kohaul.errors().toStdString();
            EXPECT_EQ(kohaul.exitCode(), 2) << log();
            expectRecordsOnly(10);
            EXPECT_FALSE(LogMessages(home).filter(QStringLiteral("Schedule A Incomplete")).isEmpty())
                << log();
            EXPECT_EQ(ModemWordsHeard(*faulty), QStringList()) << faulty->received().toStdString();
        }
        auto mended = start(c.series.scenario, {DialledRecord(c.series, description, kPhone)});
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << log();
        EXPECT_EQ(expectRecordsOnly(kRecordsA), kRecordsB) << "every record, once";
        EXPECT_EQ(ModemWordsHeard(*mended), QStringList()) << mended->received().toStdString();
    }
}

}  // namespace

namespace {

// The modem ended the call as the program dropped DTR (seen by the simulator on its own
// time, after the program has ended).
bool HungUpOnDtr(const LoggerSimProcess& logger) {
    return PumpUntil(
        [&] {
            for (const auto& [at, event] : logger.modemEvents())
                if (event == QLatin1String("hang up on DTR")) return true;
            return false;
        },
        10000);
}

// The first event of that kind after the time; -1 when none came.
qint64 EventAfter(const LoggerSimProcess& logger, const QString& what, qint64 after) {
    for (const auto& [at, event] : logger.modemEvents())
        if (at >= after && event.startsWith(what)) return at;
    return -1;
}

// A hang-up speaks to the modem alone: "+++" with the guard time's silence around it, the
// commands only once the modem has answered "OK". So at the end of the session (SIGTERM)
// while kohaul logs on, also to a modem that does not take the escape (its guard time is
// longer than kohaul's: the call then ends with the port, by DTR), and at the end of
// kohaulop's command line.
TEST_F(DialupRun, TheHangUpSpeaksToTheModemAlone) {
    for (const bool longGuard : {false, true}) {
        SCOPED_TRACE(longGuard ? "a modem that wants a longer guard time" : "a modem that takes the escape");
        // The logger wants its password: kohaul signs it off and pauses before it sends one.
        auto logger =
            start(kOlder.scenario + "password = pw\n" + (longGuard ? "modem_guard_ms = 100000\n" : ""),
                  {DialledRecord(kOlder, QStringLiteral("Guarded"), kPhone).set(73, QStringLiteral("pw"))});
        ASSERT_TRUE(kohaul.start());
        ASSERT_TRUE(PumpUntil([&] { return logger->received().contains("SIGNOFF"); }, 60000)) << log();
        ASSERT_EQ(::kill(static_cast<pid_t>(kohaul.processId()), SIGTERM), 0);
        ASSERT_TRUE(kohaul.finish(60000)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 2);
        EXPECT_EQ(ModemWordsHeard(*logger), QStringList()) << logger->received().toStdString();
        const qint64 escape = EventAt(*logger, QStringLiteral("escape"));
        if (longGuard) {
            EXPECT_EQ(escape, -1);
            EXPECT_TRUE(HungUpOnDtr(*logger));
        } else {
            EXPECT_GE(escape, 0);
            EXPECT_GT(EventAfter(*logger, QStringLiteral("command ATH"), escape), 0);
        }
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("kohaul.lock"))));
    }
    auto logger = start(kOlder.scenario, {DialledRecord(kOlder, QStringLiteral("Hill"), kPhone)});
    home.writeFile(QStringLiteral("install.ini"), "KoHaul was installed on 2026-02-03\r\n");
    ASSERT_TRUE(kohaulop.run({QStringLiteral("::5 %STATUS")}, kohaul.startFolder()))
        << kohaulop.errors().toStdString();
    EXPECT_EQ(kohaulop.exitCode(), 0) << kohaulop.boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logger->received().contains("STATUS\r\n"));
    EXPECT_EQ(ModemWordsHeard(*logger), QStringList()) << logger->received().toStdString();
    const qint64 escape = EventAt(*logger, QStringLiteral("escape"));
    EXPECT_GE(escape, 0);
    EXPECT_GT(EventAfter(*logger, QStringLiteral("command ath0"), escape), 0);
}

// The modem's word that the call failed ends kohaul's wait for the carrier at once, and the
// message names it.
TEST_F(DialupRun, ACallThatFailsIsNamedAtOnce) {
    for (const char* result : {"BUSY", "NO DIALTONE", "NO ANSWER", "NO CARRIER"}) {
        SCOPED_TRACE(result);
        auto logger = start(kOlder.scenario + "modem_dial_result = " + result + "\n",
                            {DialledRecord(kOlder, QStringLiteral("Far"), kPhone)});
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 2);
        EXPECT_TRUE(LogMessages(home).contains(QStringLiteral("Could not Connect to Remote Modem : ") +
                                               QLatin1String(result)))
            << log();
        // The call is hung up at once, not after the wait of the connection time-out (20 s,
        // at a fifth: 4 s).
        const qint64 failed = EventAt(*logger, QStringLiteral("no carrier"));
        ASSERT_GE(failed, 0);
        const qint64 hungUp = EventAfter(*logger, QStringLiteral("command ATH"), failed);
        ASSERT_GT(hungUp, 0);
        EXPECT_LT(hungUp - failed, 2000);

        // The control panel's command line names it too.
        home.writeFile(QStringLiteral("install.ini"), "KoHaul was installed on 2026-02-03\r\n");
        ASSERT_TRUE(kohaulop.run({QStringLiteral("::5 %STATUS")}, kohaul.startFolder()))
            << kohaulop.errors().toStdString();
        EXPECT_EQ(kohaulop.exitCode(), 3);
        EXPECT_EQ(kohaulop.boxes(),
                  QStringList{QStringLiteral(" veloMiner KoHaul|Could not dial 9,5551234 : ") +
                              QLatin1String(result) + QStringLiteral(".     |OK|critical")});
    }
}

// A stored number that is more than a number, or settings a line break has cut (found.ini
// changed by hand), never reach the modem: the log names the logger and why, and the run
// ends as one whose logger was not reached.
TEST_F(DialupRun, SettingsThatCannotBeDialledAreNamedAndNothingIsDialled) {
    struct Case {
        const char* name;
        Record record;
        QString said;
    };
    const Case cases[] = {
        {"a number that goes on with commands",
         DialledRecord(kOlder, QStringLiteral("Hill"), QStringLiteral("5551234;ATH")),
         QStringLiteral(
             "The Telephone Number stored for Hill is not Dialled : it holds \";\", \"A\", \"H\", which no "
             "modem dials")},
        {"a line break in the number",
         DialledRecord(kOlder, QStringLiteral("Hill"), QStringLiteral("555\r1234")),
         QStringLiteral(
             "The settings of veloMiner 1 (Hill) in found.ini are damaged (its telephone number holds a "
             "line break) : it is not unloaded")},
        {"a line break in the initialisation string",
         DialledRecord(kOlder, QStringLiteral("Hill"), kPhone).set(4, QStringLiteral("ATZ\nATDT5550000")),
         QStringLiteral(
             "The settings of veloMiner 1 (Hill) in found.ini are damaged (its modem initialisation "
             "string holds a line break) : it is not unloaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto logger = start(kOlder.scenario, {c.record});
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 2);
        EXPECT_FALSE(LogMessages(home).filter(c.said).isEmpty()) << log();
        EXPECT_EQ(EventAt(*logger, QStringLiteral("dial")), -1);
    }
}

// A modem's port drops DTR as it closes, also where the line's own settings would keep it up
// (no hang-up on close): a call whose escape the modem did not take (its guard time is longer
// than kohaul's) ends with the port, and nothing of the hang-up goes down the call.
TEST_F(DialupRun, ClosingTheModemsPortDropsDtr) {
    auto logger = start(kOlder.scenario + "modem_guard_ms = 100000\n",
                        {DialledRecord(kOlder, QStringLiteral("Hill"), kPhone)});
    // The line's own settings: DTR stays up when the port closes.
    const int fd = ::open(QFile::encodeName(logger->endpoint()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);

    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    EXPECT_TRUE(HungUpOnDtr(*logger)) << log();
    EXPECT_EQ(EventAt(*logger, QStringLiteral("escape")), -1);
    EXPECT_EQ(LogMessages(home)
                  .filter(QStringLiteral("The Modem on Com 3 was not Hung Up by its Commands (the modem "
                                         "did not answer the escape (+++) with OK) : the Call Ends as "
                                         "the Port Closes"))
                  .size(),
              1)
        << log();
    EXPECT_EQ(ModemWordsHeard(*logger), QStringList()) << logger->received().toStdString();
    EXPECT_EQ(CsvRows(folder(QStringLiteral("Hill"))).size(), kRecordsA) << log();
}

// A call another program left standing (it closed the line without dropping DTR).
bool LeaveCallStanding(const LoggerSimProcess& logger) {
    const int fd = ::open(QFile::encodeName(logger.endpoint()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ::tcsetattr(fd, TCSANOW, &t);
    const QByteArray dial = "ATDT1\r";
    QByteArray heard;
    const bool up = ::write(fd, dial.constData(), dial.size()) == dial.size() &&
                    PumpUntil(
                        [&] {
                            char bytes[256];
                            const ssize_t n = ::read(fd, bytes, sizeof bytes);
                            if (n > 0) heard.append(bytes, n);
                            return heard.contains("CONNECT");
                        },
                        10000);
    ::close(fd);
    return up;
}

// A call left standing that the modem does not let go of (its guard time is longer than the
// programs'): neither program sends the modem anything more, which would go down the call to
// the logger; each says so, and the call ends with the port.
TEST_F(DialupRun, ACallTheModemKeepsIsSentNothingMore) {
    for (const bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "kohaulop's command line" : "kohaul");
        auto logger = start(kOlder.scenario + "modem_guard_ms = 100000\n",
                            {DialledRecord(kOlder, QStringLiteral("Hill"), kPhone)});
        ASSERT_TRUE(LeaveCallStanding(*logger));
        if (panel) {
            home.writeFile(QStringLiteral("install.ini"), "KoHaul was installed on 2026-02-03\r\n");
            ASSERT_TRUE(kohaulop.run({QStringLiteral("::5 %STATUS")}, kohaul.startFolder()))
                << kohaulop.errors().toStdString();
            EXPECT_EQ(kohaulop.exitCode(), 3);
            EXPECT_EQ(
                kohaulop.boxes(),
                QStringList{QStringLiteral(
                    " veloMiner KoHaul|Could not find a modem on com 3 (the modem did not answer the escape "
                    "(+++) with OK).     |OK|critical")});
        } else {
            ASSERT_TRUE(run()) << kohaul.errors().toStdString();
            EXPECT_EQ(kohaul.exitCode(), 2);
            EXPECT_TRUE(LogMessages(home).contains(QStringLiteral("Unable to Hang Up - DCD Still Active")))
                << log();
        }
        EXPECT_EQ(QByteArray(logger->received()).replace('+', QByteArray()), QByteArray())
            << "nothing but escapes went down the call: " << logger->received().toStdString();
        EXPECT_TRUE(HungUpOnDtr(*logger));
        EXPECT_EQ(EventAt(*logger, QStringLiteral("dial 9")), -1);
    }
}

// A modem that gives its results as numbers (an initialisation string with V0): its "OK"
// answers the programs' checks and the escape, so the hang-up ends the call by its commands
// and the next run finds the modem again; a failed call is named at once by its word.
TEST_F(DialupRun, ResultsGivenAsNumbersAreRead) {
    const Record numeric =
        DialledRecord(kOlder, QStringLiteral("Hill"), kPhone).set(4, QStringLiteral("ATQ0V0"));
    auto logger = start(kOlder.scenario, {numeric});
    for (int runs = 0; runs < 2; ++runs) {
        ASSERT_TRUE(run()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << log();
    }
    EXPECT_EQ(CsvRows(folder(QStringLiteral("Hill"))).size(), kRecordsA);
    home.writeFile(QStringLiteral("install.ini"), "KoHaul was installed on 2026-02-03\r\n");
    ASSERT_TRUE(kohaulop.run({QStringLiteral("::5 %STATUS")}, kohaul.startFolder()))
        << kohaulop.errors().toStdString();
    EXPECT_EQ(kohaulop.exitCode(), 0) << kohaulop.boxes().join(QLatin1Char('\n')).toStdString();
    // Every call ended by the modem's own hang-up, after an escape it answered.
    qsizetype escapes = 0;
    qsizetype byDtr = 0;
    for (const auto& [at, event] : logger->modemEvents()) {
        escapes += event == QLatin1String("escape");
        byDtr += event == QLatin1String("hang up on DTR");
    }
    EXPECT_EQ(escapes, 3);
    EXPECT_EQ(byDtr, 0);
    EXPECT_EQ(ModemWordsHeard(*logger), QStringList()) << logger->received().toStdString();

    auto busy = start(kOlder.scenario + "modem_dial_result = BUSY\n", {numeric});
    ASSERT_TRUE(run()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 2);
    EXPECT_TRUE(LogMessages(home).contains(QStringLiteral("Could not Connect to Remote Modem : BUSY")))
        << log();
    const qint64 failed = EventAt(*busy, QStringLiteral("no carrier"));
    ASSERT_GE(failed, 0);
    const qint64 hungUp = EventAfter(*busy, QStringLiteral("command ATH"), failed);
    ASSERT_GT(hungUp, 0);
    EXPECT_LT(hungUp - failed, 2000);
}

}  // namespace
