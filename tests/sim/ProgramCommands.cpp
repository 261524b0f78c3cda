// Programs to the memory and to the memory card of an older-series logger, the card
// search and the stored-data check with its erase.

#include "tests/sim/CommandTable.h"
#include "tests/sim/LoggerSim.h"

namespace sim {

void ProgramStore::startReceiving() {
    receiving_ = true;
    memoryFresh_ = true;
    linesTaken_ = 0;
}

bool ProgramStore::takeLine(LoggerSim& logger, const QByteArray& line) {
    if (!receiving_) return false;
    if (line == "RUNPROG" || line == "END") {
        receiving_ = false;
        return false;
    }
    if (line.startsWith(';')) {
        cardProgram << line.mid(1);
    } else {
        if (memoryFresh_) memoryProgram.clear();
        memoryFresh_ = false;
        memoryProgram << line;
    }
    const Scenario& s = logger.scenario();
    ++linesTaken_;
    if (linesTaken_ == s.programDropAfter) logger.dropLink();
    if (linesTaken_ == s.programErrorLine) {
        QByteArray report = s.programErrorText.toLatin1();
        if (report.isEmpty())
            report = (s.jobBased() ? "veloMiner " : "Velominer ") + s.model.toLatin1() + " E12 Syntax error";
        logger.replyAfter(report + "\r\n", s.programErrorDelayMs);
    }
    return true;
}

namespace {

// The value of the error prefix: the model and a blank.
void ErrorPrefix(LoggerSim& logger, const CommandLine&) {
    logger.programs().startReceiving();
    logger.reply(logger.scenario().model.toLatin1() + " \r\n");
}

// "9SV(FF0) /U/N": 1 with a memory card plugged in, else 0.
void CardValue(LoggerSim& logger, const CommandLine&) {
    logger.reply(logger.programs().cardPresent ? "1\r\n" : "0\r\n");
}

// "H BEGIN" with data stored where the logger would keep it is refused with E4.
void Begin(LoggerSim& logger, const CommandLine&) {
    const ProgramStore& p = logger.programs();
    if (p.memoryData || (p.cardPresent && p.cardData)) logger.reply("E4\r\n");
}

void Clear(LoggerSim& logger, const CommandLine& cmd) {
    if (!cmd.args.contains("CDATA")) return;
    ProgramStore& p = logger.programs();
    p.memoryData = false;
    if (p.cardPresent) p.cardData = false;
    ++p.dataErasures;
    logger.reply("Data cleared\r\n");
}

void RunCardProgram(LoggerSim& logger, const CommandLine&) {
    ProgramStore& p = logger.programs();
    p.cardProgramRunning = p.cardPresent && !p.cardProgram.isEmpty();
    logger.reply(p.cardProgramRunning ? "Program running\r\n" : "No program\r\n");
}

void Nothing(LoggerSim&, const CommandLine&) {}

}  // namespace

void RegisterProgramCommands(CommandTable& table) {
    table.addWord("13SV", Access::Unlocked, ErrorPrefix);
    table.addWord("9SV", Access::Unlocked, CardValue);
    table.addLine("H BEGIN", Access::Unlocked, Begin);
    // "CPROG", which clears the card's programs, is with the deletions.
    table.addWord("CLEAR", Access::Unlocked, Clear);
    table.addWord("RUNPROG", Access::Unlocked, RunCardProgram);
    // Mode lines of the card search and the erase; not answered.
    table.addLine("/h/R/u/n/E/d/t", Access::Unlocked, Nothing);
}

}  // namespace sim
