// The transfer of one schedule in-process against a simulated logger on loopback TCP,
// where a test can act during the wait: a Stop in the middle of the stream, and a data
// file that fails while the stream comes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "library/Series.h"
#include "platform/OutputFile.h"
#include "tests/unload_data/DataTestSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
namespace run = modRunState;
namespace sf = modScheduleFiles;
namespace rx = modReceive;

// An older-series logger whose schedule A streams slowly: 5 records a chunk.
sim::Scenario SlowLogger() {
    return *sim::Scenario::parse(
        QStringLiteral("model = VX722\ndata.A = 200 from 2026-01-04 00:00:00 every 60\n"
                       "stream_chunk_records = 5\nstream_pause_ms = 200\n"));
}

class Transfer : public enginetest::EngineTest {
protected:
    // Slot 1 logged on to the logger, schedule A prepared as a CSV schedule that asks only
    // for new data.
    frmSmart& ready() {
        EXPECT_TRUE(unloadtest::ConnectTcp(logger, 10));
        vms::Model[1] = QStringLiteral("VX722");
        vms::Description[1] = QStringLiteral("Slow");
        vms::ScheduleSelected[1][0] = 1;
        vms::CsvOutput[1][0] = 1;
        vms::UlastMode[1][0] = 1;
        modOptions::SaveLogFile = true;
        modOptions::LogFileSize = 100;
        frmSmart& window = frmSmart::Load();
        window.DateOrder = QStringLiteral("1");
        sf::ScheduleLetters = series::ScheduleLetters(vms::Model[1]);
        window.PrepareScheduleFiles(1, 0);
        run::ScheduleRecords[1][2] = 200;
        return window;
    }

    unloadtest::TcpLogger logger{SlowLogger()};
};

// A Stop closes the link in the middle of the stream: the lines that came are kept with
// their last-unload time, and the transfer says it is incomplete.
TEST_F(Transfer, AStopKeepsWhatCameAndItsTime) {
    frmSmart& window = ready();
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&window, &stopper] {
        if (rx::RecordsWritten < 10) return;
        stopper.stop();
        window.StopUnload();
    });
    stopper.start(5);
    EXPECT_TRUE(window.UnloadSchedule(1, 0));

    const QStringList rows = datatest::FileLines(sf::DataFilePath[1][0]);
    ASSERT_GE(rows.size(), 10);
    ASSERT_LT(rows.size(), 200);
    EXPECT_TRUE(rows.first().startsWith(QLatin1String("04/01/2026,00:00:00,")));
    const QString last = rows.last();
    // The time just after the last record kept: hh:mm:ss,dd/mm/yyyy.
    const QStringList stored = datatest::FileLines(sf::LoggerDir + QStringLiteral("VX722A.ini"));
    ASSERT_EQ(stored.size(), 1);
    const QDateTime lastTime = QDateTime::fromString(last.left(19), QStringLiteral("dd/MM/yyyy,HH:mm:ss"));
    EXPECT_EQ(stored[0], lastTime.addSecs(1).toString(QStringLiteral("HH:mm:ss,dd/MM/yyyy")));
    EXPECT_FALSE(run::ScheduleNoData[0]);
    EXPECT_TRUE(window.TransferIncomplete);
    EXPECT_TRUE(messages().contains(QStringLiteral("Slow : Schedule A Incomplete : ") +
                                    QString::number(rows.size()) +
                                    QStringLiteral(" records received and kept")))
        << messages().join(QLatin1Char('\n')).toStdString();
}

// The data file fails: one critical message after the wait, no last-unload time for
// data that never reached the file, and the schedule counts as without data. The logger
// did not stop early (the program stopped it): the transfer is not reported incomplete.
// The file was there before the transfer, so it is left where it is.
TEST_F(Transfer, AFailingDataFileIsReportedOnceAndMovesNoTime) {
    const datatest::FullFile full(home.root());
    ASSERT_FALSE(full.path().isEmpty()) << full.error().toStdString();
    frmSmart& window = ready();
    sf::DataFilePath[1][0] = full.path();
    EXPECT_FALSE(window.UnloadSchedule(1, 0));
    const QStringList failures = messages().filter(QStringLiteral(" when writing to "));
    ASSERT_EQ(failures.size(), 1) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral(" when writing to ") + sf::LoggerDir));
    EXPECT_TRUE(modMessages::ErrorShown) << "the logger's other schedules are not tried";
    EXPECT_FALSE(QFile::exists(sf::LoggerDir + QStringLiteral("VX722A.ini")));
    EXPECT_TRUE(run::ScheduleNoData[0]);
    EXPECT_FALSE(window.TransferIncomplete) << "the file failed, not the logger";
    EXPECT_TRUE(messages().filter(QStringLiteral(" Incomplete : ")).isEmpty())
        << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(full.path()));
}

// A transfer that brings no data removes only a data file it made itself: an empty file
// that stood at that path before (the user's, or one a program holds open) stays.
TEST_F(Transfer, NoDataLeavesAFileThatWasThereBefore) {
    frmSmart& window = ready();
    QFile before(sf::DataFilePath[1][0]);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.close();
    run::ScheduleRecords[1][2] = 0;
    EXPECT_FALSE(window.UnloadSchedule(1, 0));
    EXPECT_TRUE(run::ScheduleNoData[0]);
    EXPECT_TRUE(before.exists());
}

// The note of the data file's name and the desktop copy are not the data: the schedule is
// unloaded all the same, and what could not be written is said.
TEST_F(Transfer, ANoteOrDesktopCopyThatCannotBeWrittenIsSaid) {
    // A folder stands where the note would go.
    const QString note = home.file(QStringLiteral("UnloadAll/Slow/filenameA.txt"));
    ASSERT_TRUE(QDir().mkpath(note));
    frmSmart& window = ready();
    EXPECT_EQ(messages().filter(QStringLiteral("The Name of the Data File could not be Saved to ") + note +
                                QStringLiteral(" (")),
              messages().filter(QStringLiteral("The Name of the Data File could not be Saved to ")))
        << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages().filter(QStringLiteral("The Name of the Data File could not be Saved to ")).size(),
              1);
    EXPECT_EQ(modRunState::ExitCode(), modRunState::kExitWriteFailed) << "a file the run could not write";
    // And one where the desktop copy would go.
    modOptions::SaveToDesktop = true;
    const QString copy = home.desktop() + QLatin1Char('/') + QFileInfo(sf::DataFilePath[1][0]).fileName();
    ASSERT_TRUE(QDir().mkpath(copy));

    EXPECT_TRUE(window.UnloadSchedule(1, 0));
    EXPECT_EQ(datatest::FileLines(sf::DataFilePath[1][0]).size(), 200) << "every record";
    EXPECT_TRUE(QFile::exists(sf::LoggerDir + QStringLiteral("VX722A.ini")));
    EXPECT_TRUE(messages().contains(QStringLiteral("The Copy on the Desktop could not be Written : ") + copy +
                                    QStringLiteral(" (") + platform::kNotAFileRefused + QLatin1Char(')')))
        << messages().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
