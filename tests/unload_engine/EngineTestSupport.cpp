/*
 * Builds the settings records and ini text the engine tests write, and reads kohaul.log back as
 * messages. Kohaul runs the executable from a start folder whose install folder is stored in a
 * per-user setting. LoggerSimProcess starts the simulator as a child process and takes its
 * endpoint from the lines the simulator prints. EngineTest resets the engine's globals both when a
 * test starts and when it ends, and points the COM port map at the install folder.
 */
#include "tests/unload_engine/EngineTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <algorithm>

#include "platform/Clock.h"

#include "platform/ComPortMap.h"
#include "platform/UserSetting.h"
#include "unload/delivery/modMDB.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"

namespace enginetest {

namespace {

// Every record kind ends here: field 1 is the model, row 8 holds twelve schedule flags with only
// the first (A) on, field 74 is the description and field 92 is the time-out as text (20 gives
// "20").
Record Selected(Record record, const QString& model, const QString& description, int timeout) {
    QList<int> schedules(12, 0);
    schedules[0] = 1;
    return record.set(1, model).row(8, schedules).set(74, description).set(92, QString::number(timeout));
}

// A file that cannot be opened gives an empty list. Empty lines are dropped, and a CR before each
// newline stays in the line.
QStringList Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

Record TcpRecord(const QString& address, const QString& model, const QString& description, int timeout) {
    return Selected(Record().set(0, address), model, description, timeout);
}

// Fields 3 to 7 hold 9600, N, 8, 1 and NOFC. The dial-up record leaves out field 6 and sets field
// 3 to a phone number instead.
Record SerialRecord(int comPort, const QString& model, const QString& description, int timeout) {
    Record r;
    r.set(0, QString::number(comPort))
        .set(3, QStringLiteral("9600"))
        .set(4, QStringLiteral("N"))
        .set(5, QStringLiteral("8"))
        .set(6, QStringLiteral("1"))
        .set(7, QStringLiteral("NOFC"));
    return Selected(r, model, description, timeout);
}

Record DialupRecord(int comPort, const QString& model, const QString& description, const QString& phone,
                    int timeout) {
    // A phone number and no stop bits make a dial-up logger; field 4 is the modem's
    // initialisation string and field 5 the modem port's rate.
    Record r;
    r.set(0, QString::number(comPort))
        .set(3, phone)
        .set(4, QStringLiteral("ATQ0V1"))
        .set(5, QStringLiteral("19200"));
    return Selected(r, model, description, timeout);
}

// Slots count from 1, so records[0] is written as line(1). Each line ends with CR LF.
QByteArray FoundIni(const QList<Record>& records) {
    QByteArray text;
    for (qsizetype i = 0; i < records.size(); ++i)
        text += records[i].line(static_cast<int>(i) + 1).toUtf8() + "\r\n";
    return text;
}

// Lines are joined by CR LF and end with one; an empty list gives just "\r\n".
QByteArray OptionsIni(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QStringList BaseOptions() {
    return {QStringLiteral("ShowMessages=True"), QStringLiteral("SaveLogFile=True"),
            QStringLiteral("LogFileSize=100")};
}

// Keeps the text after the first ": ", where the date and time end; a line without one is kept
// whole. Trimming also removes the CR that Lines leaves behind.
QStringList LogMessages(const testenv::TempHome& home) {
    QStringList messages;
    for (const QString& line : Lines(home.file(QStringLiteral("kohaul.log")))) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        messages << (colon < 0 ? line : line.mid(colon + 2)).trimmed();
    }
    return messages;
}

Kohaul::Kohaul(testenv::TempHome& home)
    : home_(home),
      startFolder_(home.root() + QStringLiteral("/start")),
      program_(testenv::ProgramPath(QStringLiteral("kohaul")), home) {
    QDir().mkpath(startFolder_);
    registerInstall();
}

Kohaul::~Kohaul() = default;

void Kohaul::registerInstall() const {
    QString folder = home_.appPath();
    // The stored folder is the app path without its last character.
    folder.chop(1);
    EXPECT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(startFolder_), folder));
}

// Stores an empty folder under the same key that registerInstall uses.
void Kohaul::forgetInstall() const {
    EXPECT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(startFolder_), QString()));
}

// Delegates with true as Pty and false as Tcp.
LoggerSimProcess::LoggerSimProcess(const QString& folder, const QString& name, const QByteArray& scenario,
                                   bool pty)
    : LoggerSimProcess(folder, name, scenario, pty ? Line::Pty : Line::Tcp) {}

LoggerSimProcess::LoggerSimProcess(const QString& folder, const QString& name, const QByteArray& scenario,
                                   Line kind)
    : log_(folder + QLatin1Char('/') + name + QStringLiteral(".received")) {
    const QString scenarioPath = folder + QLatin1Char('/') + name + QStringLiteral(".scenario");
    QFile file(scenarioPath);
    // If the scenario cannot be written in full, nothing is started and endpoint_ stays empty, so
    // started() is false.
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size()) return;
    file.close();
    // Modem kind also runs on a pseudo-terminal.
    const bool pty = kind != Line::Tcp;
    QStringList arguments{QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--log"), log_};
    // TCP port 0 lets the system pick a free port; the simulator prints the one it got.
    arguments << (pty ? QStringList{QStringLiteral("--pty")}
                      : QStringList{QStringLiteral("--tcp"), QStringLiteral("0")});
    if (kind == Line::Modem) {
        modemLines_ = folder + QLatin1Char('/') + name + QStringLiteral(".lines");
        modemLog_ = folder + QLatin1Char('/') + name + QStringLiteral(".modem");
        arguments << QStringLiteral("--modem") << modemLines_ << QStringLiteral("--modem-log") << modemLog_;
        // The modem's guard time well inside the programs' own, whatever scale the test runs at.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Example: at a test scale of 0.2 the modem runs at 0.05; at 0.01 it keeps 0.01.
        env.insert(QStringLiteral("KOHAUL_TIME_SCALE"),
                   QString::number(std::min(platform::TimeScale(), 0.05)));
        process_.setProcessEnvironment(env);
    }
    process_.start(QStringLiteral(LOGGER_SIM_PATH), arguments);
    const QString key = pty ? QStringLiteral("pty=") : QStringLiteral("tcp-port=");
    // Reads the simulator's output for up to 10000 ms, until the endpoint line arrives or the
    // process exits. If the process exits without printing it, endpoint_ stays empty.
    PumpUntil(
        [&] {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(key)) endpoint_ = line.mid(key.size());
            }
            return !endpoint_.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        10000);
}

// Asks the process to end, and kills it if it has not finished within five seconds.
LoggerSimProcess::~LoggerSimProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Empty when the simulator never wrote its log.
QByteArray LoggerSimProcess::received() const {
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each line is a time, a space and the text. A time that is not a number reads as 0.
QList<std::pair<qint64, QString>> LoggerSimProcess::modemEvents() const {
    QList<std::pair<qint64, QString>> events;
    for (const QString& line : Lines(modemLog_))
        events.append({line.section(QLatin1Char(' '), 0, 0).toLongLong(), line.section(QLatin1Char(' '), 1)});
    return events;
}

// The program is preloaded with the modem-lines library, which reads the lines file for the named
// pseudo-terminal device.
QList<std::pair<QString, QString>> LoggerSimProcess::modemLineVariables() const {
    QList<std::pair<QString, QString>> variables{
        {QStringLiteral("LD_PRELOAD"), QStringLiteral(MODEM_LINES_PATH)},
        {QStringLiteral("KOHAUL_SIM_MODEM_LINES"), modemLines_},
        {QStringLiteral("KOHAUL_SIM_MODEM_DEVICE"), endpoint_}};
    // A build with AddressSanitizer wants its runtime first among the libraries; this one
    // comes before it.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        variables.append({QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                              QStringLiteral(":verify_asan_link_order=0")});
    return variables;
}

// The library's state is reset first, then each engine module's.
void ResetEngineState() {
    unloadtest::ResetProgramState();
    modRunState::Reset();
    modReceive::Reset();
    modScheduleFiles::Reset();
    modMDB::Reset();
    modEthernet::Reset();
}

// State is reset before the test body runs, and the COM port map is read from the install folder.
EngineTest::EngineTest() {
    ResetEngineState();
    platform::SetComPortMapFolder(home.appPath());
}

// Reset again, so no global set by one test reaches the next.
EngineTest::~EngineTest() {
    ResetEngineState();
}

// options.ini holds the base options followed by the extra lines; found.ini holds the records in
// slots 1, 2 and on.
void EngineTest::writeSettings(const QList<Record>& records, const QStringList& extraOptions) {
    home.writeFile(QStringLiteral("options.ini"), OptionsIni(BaseOptions() + extraOptions));
    home.writeFile(QStringLiteral("found.ini"), FoundIni(records));
}

}  // namespace enginetest
