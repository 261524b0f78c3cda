#include "options/maintenance/modLoad.h"

namespace modLoad {

void SendFlashProgram() {}

}  // namespace modLoad
