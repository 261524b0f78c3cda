#include "tests/unload_delivery/DeliveryTest.h"

#include <QDir>
#include <QFileInfo>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/EndProgram.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace deliverytest {

DeliveryTest::DeliveryTest() : oldScale_(platform::TimeScale()) {
    platform::SetTimeScale(0.1);
    platform::SetEndHandler([this](int code) { ends.push_back(code); });
    auto& taskbar = frmTaskbar::instance();
    taskbar.Winsock1.CloseAll();
    taskbar.txtCharacterWindow.clear();
    modCommand::ConnectionType = QStringLiteral("None");
    modUnloadState::StopRequested = false;
    modUnloadState::CommsAbort = false;
    modLanguage::LanguageInUse = false;
    modAppPath::AppPath = home.appPath();
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 1000;
    modOptions::SMTPPassword.clear();
    modOptions::FTPPassword.clear();
    modVeloMinerSettings::CurrentVeloMiner = 1;
    modVeloMinerSettings::ConnectionTimeout[1] = 10;
}

DeliveryTest::~DeliveryTest() {
    frmTaskbar::instance().Winsock1.CloseAll();
    modUnloadState::StopRequested = false;
    platform::SetEndHandler(nullptr);
    platform::SetTimeScale(oldScale_);
}

QStringList DeliveryTest::BoxTexts() const {
    QStringList texts;
    for (const auto& box : boxes.boxes())
        texts << box.text;
    return texts;
}

QString DeliveryTest::Log() const {
    return QString::fromUtf8(home.readFile(QStringLiteral("kohaul.log")));
}

QString DeliveryTest::WriteFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(home.file(name)).absolutePath());
    home.writeFile(name, bytes);
    return home.file(name);
}

}  // namespace deliverytest
