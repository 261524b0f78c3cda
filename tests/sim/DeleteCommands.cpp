// Clearing an older-series logger: the programs in its memory ("CALARMS CSCANS") and the
// programs on its memory card ("/E", then "CPROG"). Each is confirmed on a line of its
// own that names the command; a refusal names it not.

#include "tests/sim/CommandTable.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

void ClearPrograms(LoggerSim& logger, const CommandLine& cmd) {
    if (logger.scenario().jobBased() || !cmd.args.contains("CSCANS")) return;
    if (logger.scenario().programClearFails) {
        logger.reply("Programs not cleared - memory locked\r\n");
        return;
    }
    logger.programs().memoryProgram.clear();
    logger.reply("CALARMS CSCANS done\r\n");
}

void ClearCardPrograms(LoggerSim& logger, const CommandLine&) {
    if (logger.scenario().jobBased()) return;
    if (logger.scenario().cardClearFails) {
        logger.reply("Card error - programs kept\r\n");
        return;
    }
    logger.programs().cardProgram.clear();
    logger.programs().cardProgramRunning = false;
    logger.reply("CPROG done\r\n");
}

void Nothing(LoggerSim&, const CommandLine&) {}

}  // namespace

void RegisterDeleteCommands(CommandTable& table) {
    table.addWord("CALARMS", Access::Unlocked, ClearPrograms);
    table.addWord("CPROG", Access::Unlocked, ClearCardPrograms);
    // Mode line before a card command; not answered.
    table.addLine("/E", Access::Unlocked, Nothing);
}

}  // namespace sim
