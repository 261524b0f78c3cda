#include <QApplication>

#include "library/frmTaskbar.h"
#include "library/modEthernet.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "options/panel/modStartUp.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/JobOutcome.h"
#include "platform/OutputFile.h"
#include "platform/PasswordProtection.h"
#include "platform/QtFiles.h"
#include "platform/Screen.h"
#include "platform/SessionEnd.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    // Closed, or a pipe whose reader has gone: neither takes a file of ours or ends the program.
    platform::GuardStandardStreams();
    platform::LoadQtFilesFromTheSystemOnly();
    platform::KeepSecretsOutOfDumps();
    platform::FailWritesPastTheFileSizeLimit();
    // kohaul may have handed a command line over and wait to hear how it went.
    platform::TakeOutcomeChannel();
    // The command line as it was given, before the toolkit takes its own options out of it:
    // a command for a logger is passed on whole.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Without a display the control panel has nothing to show: it says so below.
    platform::ChooseWindowSystem(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kohaulop"));
    platform::Dialogs::SetDefaultTitle(QStringLiteral("KoHaul Options"));
    if (platform::Dialogs::Unattended()) {
        platform::Dialogs::TellErrorOutput(
            QStringLiteral("KoHaul Options needs a screen, and there is none here: ") +
            platform::NoScreenReason() +
            QStringLiteral(". Start it on a desktop; kohaul unloads without one."));
        return modPanelState::kExitNoScreen;
    }
    // The windows that end the program do so themselves, never by the last one closing.
    QApplication::setQuitOnLastWindowClosed(false);
    // Whichever way the program ends, the link is let go (a modem hung up first): a serial
    // line gets its own settings back and is no longer this program's alone.
    const auto letTheLinkGo = [] {
        if (frmTaskbar::instance().MSComm1.PortOpen()) modRS232::CloseComPort();
        modEthernet::CloseEthernet();
    };
    platform::OnEndProgram(letTheLinkGo);

    // The start-up window is loaded and never shown; it owns the link.
    frmTaskbar::instance();
    // The desktop session ending leaves the logger link quiet; a command-line job it cut
    // short ends as not done.
    platform::WatchSessionEnd([letTheLinkGo] {
        frmTaskbar::instance().Form_Unload();
        letTheLinkGo();
        return modStartUp::SessionEndExitCode();
    });
    modStartUp::SetProgramArguments(arguments);
    modStartUp::Form_Load();
    return QApplication::exec();
}
