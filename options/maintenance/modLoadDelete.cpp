#include "options/maintenance/modLoad.h"

namespace modLoad {

void DeleteProgramsOrJob() {}
void DeleteCardPrograms() {}

}  // namespace modLoad
