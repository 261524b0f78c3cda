#include "tests/sim/CommandTable.h"

namespace sim {

void RegisterDeleteCommands(CommandTable& table) {
    (void)table;
}

}  // namespace sim
