/*
 * Sets up and tears down the state every delivery test starts from. The constructor slows the
 * platform clock's scale to 0.1 and records program ends in `ends` instead of ending the process.
 * It closes the taskbar's sockets, clears the module globals (options, run state, schedule paths
 * and headers) and makes slot 1 current with a 10-second connection timeout. The destructor undoes
 * the clock scale and end handler. UseLogger must come before UseSchedule, because UseSchedule
 * builds each data path from the LoggerDir that UseLogger sets. Log and WriteFile read and write
 * inside the test's temporary home.
 */
#include "tests/unload_delivery/DeliveryTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/EndProgram.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace deliverytest {

// The old scale is taken in the initializer, before the body changes it, so the destructor can put
// it back.
DeliveryTest::DeliveryTest() : oldScale_(platform::TimeScale()) {
    platform::SetTimeScale(0.1);
    // The lambda captures `this`, so the destructor must drop the handler before `ends` is
    // destroyed.
    platform::SetEndHandler([this](int code) { ends.push_back(code); });
    auto& taskbar = frmTaskbar::instance();
    taskbar.Winsock1.CloseAll();
    taskbar.txtCharacterWindow.clear();
    modCommand::ConnectionType = links::Connection::None;
    modUnloadState::StopRequested = false;
    modUnloadState::CommsAbort = false;
    modLanguage::LanguageInUse = false;
    // Pointing AppPath at the temporary home makes kohaul.log and the e-mail list files land where
    // Log() and home.file() look.
    modAppPath::AppPath = home.appPath();
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 1000;
    modOptions::SMTPPassword.clear();
    modOptions::FTPPassword.clear();
    modOptions::SiteID.clear();
    modOptions::SaveToOneFile = false;
    modVeloMinerSettings::ResetAllSlots();
    // Nothing has data until UseSchedule marks a schedule, so a test that selects no schedule sees
    // an empty unload.
    modRunState::NoDataFound = true;
    modRunState::ScheduleNoData.fill(true);
    // The same clearing is applied to both path tables, to every row and every column of each.
    for (auto* table : {&modScheduleFiles::DataFilePath, &modScheduleFiles::HtmlFilePath})
        for (auto& row : *table)
            row.fill(QString());
    modScheduleFiles::ScheduleCsvHeaders.fill(QString());
    modScheduleFiles::CsvHeader.clear();
    modScheduleFiles::LoggerDir.clear();
    modScheduleFiles::OutputBaseDir.clear();
    // Slot 1 is current, and every helper here writes index 1 of the per-slot arrays.
    modVeloMinerSettings::CurrentVeloMiner = 1;
    modVeloMinerSettings::ConnectionTimeout[1] = 10;
}

// Reset runs in the reverse order of setup: sockets and stop flag first, then the end handler,
// then the clock scale.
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

void DeliveryTest::UseLogger(const QString& key, const QString& model, const QString& description,
                             const QString& loggerFolder) {
    namespace vms = modVeloMinerSettings;
    vms::LoggerKey[1] = key;
    vms::Model[1] = model;
    vms::Description[1] = description;
    modScheduleFiles::OutputBaseDir = home.appPath();
    modScheduleFiles::LoggerDir = home.file(loggerFolder);
    // The schedule letters are derived from the model, so a VX422 and a VX722 get different series
    // for the same schedule indices.
    modScheduleFiles::ScheduleLetters = modRunState::SeriesLetters(model);
    // The folder is created here so UseSchedule can write into it. LoggerDir is joined to file
    // names without a separator, so loggerFolder is passed with a trailing '/', as in "Tank 1/".
    QDir().mkpath(modScheduleFiles::LoggerDir);
}

QString DeliveryTest::UseSchedule(int index, const QString& fileName, const QByteArray& bytes, bool hasData) {
    namespace vms = modVeloMinerSettings;
    const auto k = static_cast<size_t>(index);
    vms::ScheduleSelected[1][k] = 1;
    vms::CsvOutput[1][k] = 1;
    // For example, the home folder plus "Tank 1/" plus "05012026100000A.csv" gives the path of
    // schedule A's data file.
    const QString path = modScheduleFiles::LoggerDir + fileName;
    modScheduleFiles::DataFilePath[1][k] = path;
    // Without data, the schedule is still selected and given a path, but no file is written and
    // its no-data flags stay true: it was selected and brought nothing.
    if (!hasData) return path;
    modRunState::ScheduleNoData[k] = false;
    modRunState::NoDataFound = false;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

QString DeliveryTest::Log() const {
    // Log() reads the whole log as UTF-8 on each call, so counts taken before and after a step
    // compare the log at two different moments.
    return QString::fromUtf8(home.readFile(QStringLiteral("kohaul.log")));
}

QString DeliveryTest::WriteFile(const QString& name, const QByteArray& bytes) {
    // The parent folder is created first, so names with subfolders such as "Tank 1/html/X.htm" can
    // be written.
    QDir().mkpath(QFileInfo(home.file(name)).absolutePath());
    home.writeFile(name, bytes);
    return home.file(name);
}

}  // namespace deliverytest
