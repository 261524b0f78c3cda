#include "options/maintenance/modLoad.h"

namespace modLoad {

void SendProgramToLogger() {}
void SendProgramToCard() {}
void ChooseProgramFile() {}
void SendProgramFile() {}
bool CheckForStoredData() {
    return false;
}
void SearchForMemoryCard() {}

}  // namespace modLoad
