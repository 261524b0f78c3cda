#include "options/maintenance/modLoad.h"

namespace modLoad {

void ClearFlash() {}
void SendProgramToFlash() {}

}  // namespace modLoad
