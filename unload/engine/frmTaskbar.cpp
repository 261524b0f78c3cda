#include "unload/engine/frmTaskbar.h"

#include <QDir>
#include <QScopeGuard>

#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modSocketEvents.h"
#include "platform/ComPortMap.h"
#include "platform/Dialogs.h"
#include "platform/SessionEnd.h"
#include "platform/UserSetting.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modUnloadState.h"

frmTaskbar::frmTaskbar() {
    setObjectName(QStringLiteral("frmTaskbar"));
    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    Winsock1.setObjectName(QStringLiteral("Winsock1"));
    txtCharacterWindow.onChange = [this] { txtCharacterWindow_Change(); };
    connect(&MSComm1, &platform::MSComm::OnComm, this, &frmTaskbar::MSComm1_OnComm);
    connect(&Winsock1, &platform::WinsockArray::DataArrival, this, &frmTaskbar::Winsock1_DataArrival);
    connect(&Winsock1, &platform::WinsockArray::Connected, this, &frmTaskbar::Winsock1_Connect);
    connect(&Winsock1, &platform::WinsockArray::Closed, this, &frmTaskbar::Winsock1_Close);
    connect(&Winsock1, &platform::WinsockArray::Error, this, &frmTaskbar::Winsock1_Error);
}

frmTaskbar::~frmTaskbar() {
    txtCharacterWindow.onChange = nullptr;
    Winsock1.disconnect(this);
    MSComm1.disconnect(this);
}

void frmTaskbar::Form_Load() {
    // Until the start-up knows whether it will unload, the end of the session waits: it
    // then cuts short a run that was asked for, and ends a program that only waits. A box
    // of the start-up does not keep it waiting: the end closes it.
    platform::HoldSessionEnd(true);
    const auto release = qScopeGuard([] { platform::HoldSessionEnd(false); });
    modMessages::AppTitle = QStringLiteral("veloMiner KoHaul");

    // The install folder is kept per user under a key made from the folder we were
    // started in; without it the control panel has not been set up here yet.
    const QString startFolder = QDir::currentPath();
    const QString installFolder = platform::GetSetting(platform::SettingKeyForFolder(startFolder));
    if (installFolder.isEmpty()) {
        // The start folder stands in for the install folder the control panel will record.
        modAppPath::HandOverToOptionsProgram(
            modAppPath::NothingSetUpText(QStringLiteral("no Install Folder is recorded for ") + startFolder),
            {}, startFolder, startFolder);
        return;
    }
    modAppPath::AppPath =
        installFolder.endsWith(QLatin1Char('/')) ? installFolder : installFolder + QLatin1Char('/');
    platform::SetComPortMapFolder(modAppPath::AppPath);

    if (!modOptions::ReadAllOptions()) return;
    const QString options = QStringLiteral("Options");
    for (const char* key :
         {"ShowKoHaulOnStartup", "RunKoHaulOnStartup", "HideKoHaulAfterUnload", "ExitAfterUnload"})
        if (!modOptions::ReadOption(options, QLatin1String(key))) return;
    modOptions::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartTop"));
    modOptions::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartLeft"));
    if (modOptions::Language.isEmpty()) modOptions::Language = QStringLiteral("English");
    modLanguage::LanguageInUse = modOptions::UseLangFile;
    if (modLanguage::LanguageInUse) modLanguage::LoadLanguageFile();
    // A COM port map that cannot be read leaves every port at its default: the log says why.
    if (const QString unread = modComPortErrors::ComPortMapUnreadText(); !unread.isEmpty())
        modMessages::AppendToLogFile(modMessages::LogTimeText() + QStringLiteral(": ") + unread);
    modEthernet::SocketIndex = 0;
    modRS232::RThresholdValue = 1;
    // Where no one could see the window or press its button (a scheduled run), it is not
    // shown and the run starts by itself, as the control panel has it for a window that is
    // not shown; the program then ends.
    const bool unattended = platform::Dialogs::Unattended();
    modRunState::RunPending = modOptions::RunKoHaulOnStartup || modFoundIni::CommandLineRun || unattended;
    platform::HoldSessionEnd(false);

    if (modOptions::ShowKoHaulOnStartup && !unattended) {
        frmSmart& window = frmSmart::Load();
        window.show();
        window.setWindowTitle(QStringLiteral(" veloMiner KoHaul 2.37"));
        modReply::Delay(800);
        window.setWindowTitle(QStringLiteral(" veloMiner KoHaul"));
    }
    modReply::Delay(800);
    // The press runs the whole run before the start-up goes on; a window not shown is
    // loaded for it all the same and still gets every status text.
    if (modRunState::RunPending) frmSmart::Load().cmdUnload_Click();
}

void frmTaskbar::MSComm1_OnComm() {
    // Only received characters matter here; the carrier is read where it is needed.
    if (MSComm1.CommEvent() == platform::MSComm::comEvReceive) ReadComPort();
}

void frmTaskbar::Winsock1_DataArrival(int index, qint64 /*bytesTotal*/) {
    modSocketEvents::Winsock1_DataArrival(Winsock1, index, modReceive::SocketRxData,
                                          [this](links::Connection src) { ProcessReceivedData(src); });
}

void frmTaskbar::Winsock1_Connect(int index) {
    if (Winsock1(index).State() == platform::Winsock::sckConnected) {
        modReceive::TcpConnected = true;
    } else {
        modCommand::ConnectionType = links::Connection::None;
        modReceive::TcpConnected = false;
    }
}

void frmTaskbar::Winsock1_Close(int /*index*/) {
    // While a logger is being handled a peer's close changes nothing: later sends go
    // nowhere and the waits run out.
    if (modUnloadState::LinkOpen) return;
    modCommand::ConnectionType = links::Connection::None;
    modReceive::TcpConnected = false;
}

void frmTaskbar::Winsock1_Error(int /*index*/, int /*number*/, const QString& /*description*/) {
    // A failed connect shows as the connect wait running out; a dropped peer as missing data.
}
