#include "tests/sim/CommandTable.h"

namespace sim {

void RegisterProgramCommands(CommandTable& table) {
    (void)table;
}

}  // namespace sim
