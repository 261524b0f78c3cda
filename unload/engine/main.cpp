#include <QApplication>

#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/OutputFile.h"
#include "platform/PasswordProtection.h"
#include "platform/QtFiles.h"
#include "platform/Screen.h"
#include "platform/SessionEnd.h"
#include "platform/StandardStreams.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modMessages.h"
#include "unload/support/modRS232.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"

int main(int argc, char** argv) {
    // Closed, or a pipe whose reader has gone: neither takes a file of ours or ends the program.
    platform::GuardStandardStreams();
    platform::LoadQtFilesFromTheSystemOnly();
    // The end of the session while the program starts waits for its watch (below).
    platform::DeferSessionSignals();
    platform::KeepSecretsOutOfDumps();
    platform::FailWritesPastTheFileSizeLimit();
    // Started by a scheduler, without a display: the run goes on without windows.
    platform::ChooseWindowSystem(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kohaul"));
    platform::Dialogs::SetDefaultTitle(QStringLiteral("kohaul"));
    // A box no one could answer goes into the log, with the answer taken.
    platform::Dialogs::SetUnattendedLog([](const QString& line) {
        modMessages::AppendToLogFile(modMessages::LogTimeText() + QStringLiteral(": ") + line);
    });
    // Whichever way the program ends, the data files are flushed and the links let go
    // (a dial-up call hung up first).
    platform::OnEndProgram([] {
        modScheduleFiles::CloseScheduleFiles();
        if (frmTaskbar::instance().MSComm1.PortOpen()) modRS232::CloseComPort();
        modEthernet::CloseEthernet();
        // A run no one watches that did not go well says why where its output is read.
        modMessages::TellEndIfUntold(platform::EndingCode());
    });
    // The window closing ends the program through its own handler, never by the last
    // window going away.
    QApplication::setQuitOnLastWindowClosed(false);
    // The end of the session (SIGTERM, SIGHUP, the session manager) ends the program as
    // closing its window does, between two steps of a run: what a transfer cut short left
    // in the files is taken out again by the next unload.
    platform::WatchSessionEnd([] {
        frmSmart::SessionEnded();
        return modRunState::ExitCode();
    });

    frmTaskbar::instance().Form_Load();
    // A program without a window to show, and no run left to do, has nothing more to
    // wait for: it ends instead of staying on unseen.
    if (!frmSmart::isLoaded() || !frmSmart::instance().isVisible())
        platform::EndProgram(modRunState::ExitCode());
    return QApplication::exec();
}
