/*
 * Builds the fixture and helpers the unload tests share. The fixture's constructor resets the
 * program state, points the app path at a fresh temporary home, and records each program end's
 * exit code in ends. It also places an executable script in that home. The destructor resets the
 * state again and detaches the end handler and the fake serial hub, so no test sees another's
 * leftovers. Record keeps 93 fields filled by set or row and joined with trailing commas, while
 * TimeScaleScope and ConnectTcp set up timing and a loopback TCP logger for a test.
 */
#include "tests/unload_support/UnloadTestSupport.h"

#include <QFile>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "unload/delivery/modMDB.h"
#include "unload/delivery/modSMTP.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace unloadtest {

UnloadTest::UnloadTest() {
    ResetProgramState();
    modAppPath::AppPath = home.appPath();
    // The handler only appends the code, so a test can check afterwards how often the program
    // ended and with which codes.
    platform::SetEndHandler([this](int code) { ends.push_back(code); });
    // The control panel as kohaul finds it here: none lies beside the test, so the install
    // folder's (only recorded, never started).
    home.writeFile(QStringLiteral("kohaulop"), "#!/bin/sh\n");
    // Read, write and execute for the owner alone, so the script is an executable file in the
    // install folder.
    QFile::setPermissions(home.file(QStringLiteral("kohaulop")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

UnloadTest::~UnloadTest() {
    // Reset once more so that state a test left behind cannot reach the next one, before the
    // handlers it relies on are removed.
    ResetProgramState();
    platform::SetEndHandler(nullptr);
    platform::FakeSerialHub::instance().uninstall();
    platform::FakeSerialHub::instance().removeAll();
}

Record::Record() {
    // Every field starts empty; set and row may only touch indices 0 to 92.
    for (int i = 0; i < 93; ++i)
        fields_ << QString();
}

Record& Record::set(int field, const QString& value) {
    fields_[field] = value;
    return *this;
}

Record& Record::row(int firstField, const QList<int>& values) {
    for (qsizetype i = 0; i < values.size(); ++i)
        fields_[firstField + static_cast<int>(i)] = QString::number(values[i]);
    return *this;
}

QString Record::text() const {
    // The last field is followed by a comma too: 93 empty fields give a text of 93 commas.
    return fields_.join(QLatin1Char(',')) + QLatin1Char(',');
}

QString Record::line(int number) const {
    // line(3) gives "3veloMinerSettings=" and then the record, with nothing between the number and
    // the key.
    return QString::number(number) + QStringLiteral("veloMinerSettings=") + text();
}

// The old scale is saved before the new one is set, so the destructor restores exactly what was in
// force.
TimeScaleScope::TimeScaleScope(double scale) : saved_(platform::TimeScale()) {
    platform::SetTimeScale(scale);
}
TimeScaleScope::~TimeScaleScope() {
    platform::SetTimeScale(saved_);
}

TcpLogger::TcpLogger(const sim::Scenario& scenario) : logger(scenario), transport(&logger) {
    transport.listen();
}

bool ConnectTcp(TcpLogger& logger, int connectionTimeout) {
    // Slot 1 is made current and given the time-out before the link is opened; the time-out is
    // narrowed to 16 bits.
    modVeloMinerSettings::CurrentVeloMiner = 1;
    modVeloMinerSettings::ConnectionTimeout[1] = static_cast<qint16>(connectionTimeout);
    return modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), logger.port(), QStringLiteral("TCP"));
}

}  // namespace unloadtest
