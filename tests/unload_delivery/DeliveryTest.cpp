#include "tests/unload_delivery/DeliveryTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "library/Series.h"
#include "platform/Clock.h"
#include "platform/EndProgram.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace deliverytest {

DeliveryTest::DeliveryTest() : oldScale_(platform::TimeScale()) {
    unloadtest::ResetProgramState();
    // The logger's unload has started: nothing delivered yet.
    modRunState::StartLogger();
    platform::SetTimeScale(0.1);
    platform::SetEndHandler([this](int code) { ends.push_back(code); });
    modAppPath::AppPath = home.appPath();
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 1000;
    modVeloMinerSettings::CurrentVeloMiner = 1;
    modVeloMinerSettings::ConnectionTimeout[1] = 10;
}

DeliveryTest::~DeliveryTest() {
    unloadtest::ResetProgramState();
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
    modScheduleFiles::ScheduleLetters = series::ScheduleLetters(model);
    QDir().mkpath(modScheduleFiles::LoggerDir);
}

QString DeliveryTest::UseSchedule(int index, const QString& fileName, const QByteArray& bytes, bool hasData) {
    namespace vms = modVeloMinerSettings;
    vms::ScheduleSelected[1][index] = 1;
    vms::CsvOutput[1][index] = 1;
    const QString path = modScheduleFiles::LoggerDir + fileName;
    modScheduleFiles::DataFilePath[1][index] = path;
    if (!hasData) return path;
    modRunState::ScheduleNoData[index] = false;
    modRunState::NoDataFound = false;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
    return path;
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
