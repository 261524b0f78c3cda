// The logger window's unload, folder, list, icon and after-unload buttons.
#include <QFileInfo>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmIcon.h"
#include "options/loggers/frmRun.h"
#include "options/loggers/frmUnloadLists.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/StartKohaul.h"
#include "platform/DesktopLauncher.h"
#include "platform/Dialogs.h"

namespace {

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;
using modLanguage::GetLangText;
using modLanguage::LanguageInUse;

const QString kFiveBlanks = QStringLiteral("     ");
const QString kTitle = QStringLiteral(" veloMiner KoHaul");

// The name an icon of the logger gets when none is typed: its description, else its label;
// an address's "." and ":" would read as a file's extension and a drive.
QString IconBaseName(int slot, const QString& label) {
    if (!vms::Description[slot].isEmpty()) return vms::Description[slot];
    QString name = label;
    if (vms::VeloMinerLinkType[slot] == links::LinkType::Ethernet)
        name.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return name;
}

}  // namespace

// kohaul for this logger alone: the window's settings saved first, kohaul given the
// logger's key as its one argument.
void frmVeloMiners::cmdVeloMinersUnload_Click() {
    // Taken before the save, which may renumber the slots.
    const QString key = vms::LoggerKey[Tag];
    cmdApply->setEnabled(false);
    if (!saveSettings()) {
        // The user has been told why nothing was stored: no unload with settings they
        // did not mean.
        cmdApply->setEnabled(true);
        return;
    }
    if (!modFoundIni::VeloMinerConfigured) {
        dlg::MsgBox(
            LanguageInUse ? GetLangText(524) + kFiveBlanks
                          : QStringLiteral("There are no veloMiners configured for KoHaul. Click Find to "
                                           "automatically search for veloMiners connected this computer, "
                                           "or click Add to manually add a veloMiner.     "),
            dlg::vbOKOnly | dlg::vbInformation, LanguageInUse ? QLatin1Char(' ') + GetLangText(503) : kTitle);
        return;
    }
    // A file that cannot be written has been named to the user; kohaul then reads the
    // files as they were last written.
    (void)modOptions::WriteOptions();
    panel::StartKohaul({key});
}

// The save folder: any folder but the root of the file system.
void frmVeloMiners::cmdEditDiskList_Click() {
    const int slot = Tag;
    modEmailList::ListOwner = slot;
    // The prompt names this window's logger, whichever logger was handled last; the label of
    // an operation that runs meanwhile stays its own.
    const QString label = veloMinerLabel();
    const QString prompt = LanguageInUse ? GetLangText(102) + QLatin1Char(' ') + label
                                         : QStringLiteral("Choose a Folder for the ") + label;
    QString path = dlg::ChooseFolder(prompt);
    if (path.isEmpty()) return;
    if (path.size() < 5 && path.endsWith(QLatin1Char('/'))) return;
    if (path.contains(QLatin1Char(',')) || path.contains(QLatin1Char('\n')) ||
        path.contains(QLatin1Char('\r'))) {
        dlg::MsgBox(
            QStringLiteral("The folder ") + path +
                QStringLiteral(" holds a \",\" or a line break, which the settings cannot store. Please "
                               "choose another folder.") +
                kFiveBlanks,
            dlg::vbOKOnly | dlg::vbExclamation, kTitle);
        return;
    }
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    vms::OutputDir[slot] = path;
    txtSaveFolder->setText(path);
}

void frmVeloMiners::cmdEditEmailList_Click() {
    if (!vms::TakeCurrentVeloMiner(Tag)) return;
    // The editor's caption names this window's logger, whichever logger was handled last.
    setVeloMinerLabel();
    EditEmailList(Tag);
}

// A desktop icon that starts kohaul for this logger: an unload, or logger commands that
// kohaul hands on to the control panel.
void frmVeloMiners::cmdCreateIcon_Click() {
    const int slot = Tag;
    const QString key = vms::LoggerKey[slot];
    // The logger's key and settings are on disk before an icon points at them.
    if (!saveSettings()) return;
    vms::Description[slot] = txtDescription->text();
    const QString baseName = IconBaseName(slot, veloMinerLabel());

    frmIcon dialog(this);
    dialog.exec();
    if (frmIcon::IconCancelled) return;

    QString argument;
    switch (frmIcon::IconType) {
        case IconKind::Data:
            if (frmIcon::IconName.isEmpty()) frmIcon::IconName = baseName;
            argument = key;
            break;
        case IconKind::Command:
            if (frmIcon::IconName.isEmpty())
                frmIcon::IconName =
                    QStringLiteral("Send ") + frmIcon::IconCommands + QStringLiteral(" to ") + baseName;
            argument = key + QStringLiteral(" %") + frmIcon::IconCommands + frmIcon::IconTerminalSuffix;
            break;
        case IconKind::None:
            return;
    }
    // The icon starts the kohaul found now; without one an icon would start nothing.
    const QString kohaul = panel::FindKohaul();
    if (kohaul.isEmpty()) {
        panel::ReportKohaulMissing();
        return;
    }
    // kohaul gets the whole text as one argument, never through a shell.
    const QString launcher =
        platform::CreateDesktopLauncher(frmIcon::IconName, kohaul, {argument}, modAppPath::AppPath);
    if (!launcher.isEmpty()) return;
    const QString desktop = platform::DesktopFolder();
    dlg::MsgBox(QStringLiteral("The icon ") + frmIcon::IconName +
                    QStringLiteral(" could not be placed on the desktop") +
                    (desktop.isEmpty() ? QString() : QStringLiteral(" (") + desktop + QLatin1Char(')')) +
                    QLatin1Char('.') + kFiveBlanks,
                dlg::vbOKOnly | dlg::vbExclamation, kTitle);
}

void frmVeloMiners::cmdRun_Click() {
    if (!vms::TakeCurrentVeloMiner(Tag)) return;
    frmRun::RunAfterMode = RunAfter::Program;
    frmRun(this).exec();
}

void frmVeloMiners::cmdCommand_Click() {
    if (!vms::TakeCurrentVeloMiner(Tag)) return;
    frmRun::RunAfterMode = RunAfter::Command;
    frmRun(this).exec();
}
