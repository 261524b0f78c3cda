#include "options/panel/StartKohaul.h"

#include <QFileInfo>

#include "library/modAppPath.h"
#include "platform/Dialogs.h"
#include "platform/ProgramLauncher.h"

namespace panel {

bool StartKohaul(const QStringList& arguments, const QString& missingText) {
    namespace dlg = platform::Dialogs;
    const QString& folder = modAppPath::AppPath;
    platform::Launch launch;
    launch.program = folder + QStringLiteral("kohaul");
    launch.arguments = arguments;
    launch.workingFolder = folder;
    if (!QFileInfo(launch.program).isFile()) {
        dlg::MsgBox(missingText, dlg::vbOKOnly | dlg::vbCritical);
        return false;
    }
    if (platform::StartProgram(launch)) return true;
    dlg::MsgBox(QStringLiteral("The file ") + launch.program +
                    QStringLiteral(" could not be started: it is not a program this computer can run.     "),
                dlg::vbOKOnly | dlg::vbCritical);
    return false;
}

}  // namespace panel
