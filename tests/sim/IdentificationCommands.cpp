// The identification dialogue: wake-up, sign-off, the test replies that name the
// model, the version line and the characteristics of a job-based logger.

#include "tests/sim/CommandTable.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

QByteArray Latin1(const QString& s) {
    return s.toLatin1();
}

// Older series: the code opens the reply and the firmware version takes characters
// 26 to 29, so the code lies within the first 25 characters and the version is the
// first four of the last five of the first 30.
QByteArray OlderTestText(const Scenario& s) {
    QByteArray head = Latin1(s.identCode() + QLatin1Char(' ') + s.model);
    head = head.left(25).leftJustified(25, ' ');
    const QByteArray version = Latin1(s.firmwareVersion()).left(4).leftJustified(4, ' ');
    return head + version + " Ready";
}

// Job-based: the banner, then ";"-separated fields; the fourth word of the second
// field is the firmware version.
QByteArray JobTestText(const Scenario& s) {
    const ModelInfo& m = s.modelInfo();
    return QByteArray(m.banner) + ";Firmware Version Number " + Latin1(s.firmwareVersion()) + ";Serial " +
           Latin1(s.serialNumber());
}

void Test0(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    logger.reply("T," + (s.jobBased() ? JobTestText(s) : OlderTestText(s)) + "\r\n");
}

void Test1(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    if (s.jobBased()) logger.reply("T," + QByteArray(s.modelInfo().banner) + ";Test 1 Passed\r\n");
}

// "veloMiner 422 Version 2.01.0003": the version runs from the marker to the CR.
void VersionLine(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    if (!s.jobBased()) return;
    logger.reply(QByteArray(s.modelInfo().banner) + "Version " + Latin1(s.firmwareVersion()) + "\r\n");
}

// "Serial Number . . . : 123456": the serial starts at the model's position in the text
// after "Serial Number".
void Characteristics(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    if (!s.jobBased()) return;
    const int padding = s.modelInfo().serialPosition - 1;
    const QByteArray leader = " " + QByteArray(padding - 3, '.') + ": ";
    logger.reply("Serial Number" + leader + Latin1(s.serialNumber()) + "\r\n");
}

void Nothing(LoggerSim&, const CommandLine&) {}

void SignOff(LoggerSim& logger, const CommandLine&) {
    if (!logger.scenario().password.isEmpty()) logger.setLocked(true);
}

}  // namespace

void RegisterIdentificationCommands(CommandTable& table) {
    // "Q" alone or with switches ("Q /H/r", "Q /H/r/M/U/N") wakes the logger and sets
    // its line mode; "END" closes a mode. None of them is answered.
    table.addWord("Q", Access::Always, Nothing);
    table.addWord("END", Access::Always, Nothing);
    // Ends the session: a logger with a password wants it again.
    table.addWord("SIGNOFF", Access::Always, SignOff);
    table.addWord("TEST0", Access::Unlocked, Test0);
    table.addWord("TEST1", Access::Unlocked, Test1);
    table.addWord("CHARAC1", Access::Unlocked, Characteristics);
    table.addLine("/h/U/N", Access::Unlocked, VersionLine);
    // Back to the normal reply mode after the identification.
    table.addLine("/h/R/U/N", Access::Always, Nothing);
}

}  // namespace sim
