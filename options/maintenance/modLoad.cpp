/*
 * Defines the module's shared state with its start values, and Reset, which returns each variable,
 * the flash work folder included, to those values.
 */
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
// The flash chain's work folder (modLoadFlashParts.h).
std::unique_ptr<platform::PrivateFolder> FlashFolder;

void Reset() {
    ProgramFile.clear();
    ProgramFileTitle.clear();
    CardMode = false;
    FlashMode = false;
    FlashCharCount = 0;
    ClearingPrograms = false;
    ProgramSent = false;
    CardPresent.fill(false);
    // Destroys the folder object and leaves FlashFolder null until the next flash chain.
    FlashFolder.reset();
}

}  // namespace modLoad
