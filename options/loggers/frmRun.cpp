#include "options/loggers/frmRun.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>

#include "library/modAppPath.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/TypingGuard.h"
#include "options/panel/PanelWindows.h"
#include "platform/Dialogs.h"
#include "platform/ProgramLauncher.h"

RunAfter frmRun::RunAfterMode = RunAfter::Program;

void frmRun::Reset() {
    RunAfterMode = RunAfter::Program;
}

namespace {

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;
using modLanguage::GetLangText;
using modLanguage::LanguageInUse;

const QString kFiveBlanks = QStringLiteral("     ");

// A stored "0" is no program and no command.
QString Shown(const QString& stored) {
    return stored == QLatin1String("0") ? QString() : stored;
}

void Refuse(const QString& text) {
    dlg::MsgBox(text + kFiveBlanks, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

// Why a chosen file cannot be the program kohaul starts after the unload; empty when it
// can. kohaul takes the stored text as the program's path, so it must be absolute, name an
// existing program and fit the settings record; and kohaul starts it only by the one rule for
// every program started (platform::ProgramToStart), whose reason is said here as kohaul would.
QString ProgramRefusal(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists()) return QStringLiteral("The file ") + path + QStringLiteral(" doesn't exist.");
    if (!file.isFile() || !file.isExecutable())
        return QStringLiteral("The file ") + path +
               QStringLiteral(" is not a program this computer can run. Please choose a program.");
    if (path.contains(QLatin1Char(',')))
        return QStringLiteral("The path ") + path +
               QStringLiteral(
                   " holds a \",\", which the settings cannot store. Please choose a program whose "
                   "path has none.");
    if (const platform::FoundProgram found = platform::ProgramToStart(path); !found.runs)
        return QStringLiteral("KoHaul would not start ") + path + QStringLiteral(" after the unload: ") +
               found.refused +
               QStringLiteral(
                   ". Please choose a program that no one but you (or root) may change, in folders "
                   "no one else may change.");
    return QString();
}

}  // namespace

frmRun::frmRun(QWidget* owner) : QDialog(owner, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmRun"));
    setModal(true);
    // The box and its button in one row, the designed sizes the smallest they get.
    txtRun = panel::FlooredControl<QLineEdit>(this, "txtRun", QString(), 4800, 330);
    // One line: a paste loses its line breaks, and one longer than the box holds is refused,
    // each said.
    loggerwindow::TypingGuard::OneLine(txtRun, QStringLiteral("command"));
    cmdEdit = panel::FlooredControl<QPushButton>(this, "cmdEdit", QString(), 975, 360);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(panel::Pixels(120), panel::Pixels(225), panel::Pixels(120), panel::Pixels(225));
    row->setSpacing(panel::Pixels(120));
    row->addWidget(txtRun, 1);
    row->addWidget(cmdEdit);
    // Enter in the command box is no Ok.
    cmdEdit->setAutoDefault(false);
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    Form_Load();
    fitWindow();
    platform::KeepOnScreen(*this);
}

void frmRun::fitWindow() {
    platform::FixWindowSize(*this, panel::DesignedSize(6135, 810));
}

frmRun::~frmRun() = default;

void frmRun::Form_Load() {
    const int slot = vms::CurrentVeloMiner;
    const bool program = RunAfterMode == RunAfter::Program;
    if (program) {
        setWindowTitle(LanguageInUse ? QLatin1Char(' ') + GetLangText(231)
                                     : QStringLiteral(" Run a Program After Unload"));
        txtRun->setReadOnly(true);
        txtRun->setText(vms::IsSlot(slot) ? Shown(vms::RunAfterUnload[slot]) : QString());
        txtRun->end(false);
        cmdEdit->setText(QStringLiteral("Edit"));
        if (LanguageInUse) modLanguage::SetCaptionFromLang(cmdEdit, 234, QString());
        RunButtonState = ButtonState::Edit;
    } else {
        setWindowTitle(LanguageInUse ? QLatin1Char(' ') + GetLangText(232)
                                     : QStringLiteral(" Send a veloMiner Command After Unload"));
        txtRun->setReadOnly(false);
        txtRun->setText(vms::IsSlot(slot) ? Shown(vms::CommandAfterUnload[slot]) : QString());
        showButtonOk();
    }
}

void frmRun::showButtonOk() {
    cmdEdit->setText(QStringLiteral("Ok"));
    if (LanguageInUse) modLanguage::SetCaptionFromLang(cmdEdit, 233, QString());
    RunButtonState = ButtonState::Ok;
    // The new caption may need more room.
    if (isVisible()) fitWindow();
}

void frmRun::cmdEdit_Click() {
    if (RunButtonState == ButtonState::Edit) {
        chooseProgram();
        return;
    }
    // The program was stored when it was chosen.
    if (RunAfterMode == RunAfter::Command && !storeCommand()) return;
    accept();
}

// One command line: the line breaks of pasted text go; a "," the settings cannot hold is
// refused, and the dialogue stays open for the change.
bool frmRun::storeCommand() {
    QString command = txtRun->text();
    command.remove(QLatin1Char('\r'));
    command.remove(QLatin1Char('\n'));
    if (command.contains(QLatin1Char(','))) {
        Refuse(QStringLiteral("The command ") + command +
               QStringLiteral(" holds a \",\", which the settings cannot store. Please change the command."));
        txtRun->setFocus();
        return false;
    }
    const int slot = vms::CurrentVeloMiner;
    if (vms::IsSlot(slot)) vms::CommandAfterUnload[slot] = command;
    return true;
}

// Cancel removes the program. A file that cannot be the program changes nothing, and the
// button stays "Edit" for another choice.
void frmRun::chooseProgram() {
    const QString chosen = dlg::OpenFileDialog(QStringLiteral(" Choose a Program to Run After Unload  ..."),
                                               QStringLiteral("All Files (*)"));
    const QString path = chosen.isEmpty() ? QString() : QFileInfo(chosen).absoluteFilePath();
    // The program's own folder again, whatever the chooser did.
    QDir::setCurrent(modAppPath::AppPath);
    if (!path.isEmpty()) {
        if (const QString refused = ProgramRefusal(path); !refused.isEmpty()) {
            Refuse(refused);
            return;
        }
    }
    txtRun->setText(path);
    const int slot = vms::CurrentVeloMiner;
    if (vms::IsSlot(slot)) vms::RunAfterUnload[slot] = path;
    txtRun->end(false);
    showButtonOk();
}
