#include "tests/sim/CommandTable.h"

namespace sim {

void RegisterFlashCommands(CommandTable& table) {
    (void)table;
}

}  // namespace sim
