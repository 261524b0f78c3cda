// The unload utility's log-on dialogue beyond the identification: the status query
// that shows the logger is awake and unlocked, and the list of jobs.

#include <QStringList>

#include "tests/sim/CommandTable.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

// "S," and the model line; the status query with its mode switches ("/H/m/z STATUS1",
// "Q STATUS1", "/h/U STATUS1") always answers the same way. A locked logger does not
// get here: it answers "Password Incorrect".
void Status1(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    logger.reply("S,veloMiner " + s.model.toLatin1() + "," + s.firmwareVersion().toLatin1() + ",Ready\r\n");
}

// One line: "J,", the number of jobs, ";", the names in double quotes separated by ", ",
// and ";". A logger without jobs leaves the names out.
void DirJobs(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    if (!s.jobBased()) return;
    const QStringList names = logger.jobStore().names();
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    logger.reply("J," + QByteArray::number(names.size()) + ";" +
                 quoted.join(QStringLiteral(", ")).toLatin1() + ";\r\n");
}

}  // namespace

void RegisterLogonCommands(CommandTable& table) {
    table.addWord("STATUS1", Access::Unlocked, Status1);
    table.addWord("DIRJOBS", Access::Unlocked, DirJobs);
}

}  // namespace sim
