#include "options/maintenance/modLoad.h"

#include "options/maintenance/modLoadFlashParts.h"

namespace modLoad {

QString ProgramFile;
QString ProgramFileTitle;
bool CardMode = false;
bool FlashMode = false;
int FlashCharCount = 0;
bool ClearingPrograms = false;
bool ProgramSent = false;
tables::Table<bool, 51> CardPresent{};
// The install folder the flash chain holds (modLoadFlashParts.h).
platform::OutputFolder FlashFolder;

void Reset() {
    ProgramFile.clear();
    ProgramFileTitle.clear();
    CardMode = false;
    FlashMode = false;
    FlashCharCount = 0;
    ClearingPrograms = false;
    ProgramSent = false;
    CardPresent.fill(false);
    FlashFolder = platform::OutputFolder();
}

}  // namespace modLoad
