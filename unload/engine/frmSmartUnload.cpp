// The unload of one connected logger. For now it fixes the logger's output base and
// schedule letters and says that no schedule is transferred; the transfers come later.

#include "unload/engine/frmSmart.h"
#include "unload/engine/modRunState.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modMessages.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

void frmSmart::UnloadLogger(int slot) {
    namespace vms = modVeloMinerSettings;
    if (modUnloadState::StopRequested || slot < 1 || slot > vms::kSlots) return;
    const auto s = static_cast<size_t>(slot);
    modScheduleFiles::ScheduleLetters = modRunState::SeriesLetters(vms::Model[s]);
    const QString& outputDir = vms::OutputDir[s];
    modScheduleFiles::OutputBaseDir = outputDir.isEmpty() ? modAppPath::AppPath + QStringLiteral("UnloadAll/")
                                      : outputDir.endsWith(QLatin1Char('/')) ? outputDir
                                                                             : outputDir + QLatin1Char('/');
    const QString name =
        vms::Description[s].isEmpty() ? QStringLiteral("the ") + vms::Model[s] : vms::Description[s];
    const QString text =
        QStringLiteral("No Schedules Transferred from ") + name + QStringLiteral(" : not available yet");
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
}
