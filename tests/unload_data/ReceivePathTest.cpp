// The receive path in-process, chunk by chunk as the link events hand them over: how the
// stream is cut into lines, the end marks of both series, what is written where, the
// progress, and output files that fail. It never pumps events or shows a box.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "tests/unload_data/DataTestSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modReceive.h"
#include "unload/engine/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
namespace run = modRunState;
namespace sf = modScheduleFiles;
namespace rx = modReceive;

class ReceivePath : public enginetest::EngineTest {
protected:
    // Schedule A of slot 1 being transferred, its files below the test's folder.
    void transfer(const QString& model, int csv, const QString& dataFile = QStringLiteral("dataA")) {
        vms::Model[1] = model;
        vms::ScheduleSelected[1][0] = 1;
        vms::CsvOutput[1][0] = csv;
        vms::HtmlOutput[1][0] = 0;
        vms::MdbOutput[1] = QStringLiteral("0");
        vms::ConnectionTimeout[1] = 20;
        vms::CurrentVeloMiner = 1;
        run::CurrentSchedule = 0;
        sf::ScheduleLetters = run::SeriesLetters(model);
        sf::OutputBaseDir = home.root() + QStringLiteral("/out/");
        sf::LoggerDir = sf::OutputBaseDir + QStringLiteral("logger/");
        QDir().mkpath(sf::LoggerDir);
        sf::DataFilePath[1][0] = dataFile.startsWith(QLatin1Char('/')) ? dataFile : sf::LoggerDir + dataFile;
        sf::ScheduleFilesOpen = false;
        rx::StartTransfer();
        run::Receiving = true;
    }
    void feed(const QStringList& chunks) {
        for (const QString& chunk : chunks) {
            rx::SocketRxData = chunk;
            frmTaskbar::instance().ProcessReceivedData(QStringLiteral("Ethernet"));
        }
    }
    // The transfer's end: the files closed, the bytes of the one given.
    QByteArray finish(const QString& path) {
        run::Receiving = false;
        sf::CloseScheduleFiles();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ReceivePath, LinesOfTheOlderSeries) {
    struct Case {
        const char* name;
        QStringList chunks;
        QByteArray written;
        bool ended;
        qint64 records;
    };
    const Case cases[] = {
        {"a line split over two chunks is written once, whole",
         {QStringLiteral("01/05/2026,00:00:00,1.5\r\n01/05/20"), QStringLiteral("26,00:00:01,2.5\r\n&")},
         "01/05/2026,00:00:00,1.5\r\n01/05/2026,00:00:01,2.5\r\n",
         true,
         2},
        {"CR LF CR LF writes an empty line",
         {QStringLiteral("a,1\r\n\r\nb,2\r\n")},
         "a,1\r\n\r\nb,2\r\n",
         false,
         2},
        {"a bare LF never ends a line, a bare CR does",
         {QStringLiteral("a\nb,1\rc,2\r\n")},
         "ab,1\r\nc,2\r\n",
         false,
         2},
        {"an & ends the data; the text before it stays in its line",
         {QStringLiteral("a,1\r\nb,2&"), QStringLiteral("\r\n")},
         "a,1\r\nb,2\r\n",
         true,
         2},
        {"the logger's no-data replies are not data",
         {QStringLiteral("No Data Found\r\nDATA MEMORY EMPTY\r\n&")},
         "",
         true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name =
            QString::fromLatin1(c.name).left(12).simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
        transfer(QStringLiteral("VX722"), 1, name + QStringLiteral(".csv"));
        feed(c.chunks);
        EXPECT_EQ(rx::EndOfDataVX722, c.ended);
        EXPECT_EQ(rx::RecordsWritten, c.records);
        EXPECT_EQ(finish(sf::DataFilePath[1][0]), c.written);
        EXPECT_TRUE(rx::WriteError.isEmpty()) << rx::WriteError.toStdString();
    }
}

TEST_F(ReceivePath, ReplayLinesOfTheOlderSeriesEndAtTheirEndLine) {
    transfer(QStringLiteral("VX722"), 0, QStringLiteral("dataA.khp"));
    feed({QStringLiteral("R,A,000000001,1.5,0\r\nR,A,000000002,2.5,0\r\nE,A,2,3::\r\n&")});
    EXPECT_TRUE(rx::EndOfDataVX722);
    const QByteArray file = finish(sf::DataFilePath[1][0]);
    EXPECT_TRUE(file.startsWith("<Descriptor>\r\n")) << "a new replay file gets its header";
    EXPECT_TRUE(file.endsWith("<ALL_DATA>\r\nR,A,000000001,1.5,0\r\nR,A,000000002,2.5,0\r\n"))
        << file.toStdString();
    EXPECT_EQ(rx::RecentRecords,
              (QStringList{QStringLiteral("R,A,000000001,1.5,0"), QStringLiteral("R,A,000000002,2.5,0")}));
}

TEST_F(ReceivePath, LinesOfTheJobBasedSeriesGoToTheRawStreamFile) {
    // A CSV schedule of the job-based series writes the raw stream for the conversion.
    transfer(QStringLiteral("VX422"), 1);
    feed({QStringLiteral("D,1,1,a;0010;AAAA\r\nD,1,2,b,ABCDEF01;x\r\nD,after\r\n")});
    EXPECT_TRUE(rx::EndOfDataVX4);
    EXPECT_EQ(rx::RecordsWritten, 2) << "the end record is not written, the line after it is";
    EXPECT_EQ(finish(sf::OutputBaseDir + QStringLiteral("temp")), "D,1,1,a;0010;AAAA\r\nD,after\r\n");
    EXPECT_FALSE(QFile::exists(sf::DataFilePath[1][0])) << "the CSV file is the conversion's";

    // A model that holds "VX4" without beginning with it writes nothing.
    transfer(QStringLiteral("AVX422"), 0);
    feed({QStringLiteral("D,1,1,a;0010;AAAA\r\n")});
    EXPECT_EQ(rx::LinesWritten, 0);
    EXPECT_TRUE(finish(sf::DataFilePath[1][0]).isEmpty());
}

TEST_F(ReceivePath, OutsideATransferOnlyTheReplyBufferGetsTheData) {
    transfer(QStringLiteral("VX722"), 1);
    run::Receiving = false;
    feed({QStringLiteral("S,status\r\n&")});
    EXPECT_EQ(frmTaskbar::instance().txtCharacterWindow.Text(), QStringLiteral("S,status\r\n&"));
    EXPECT_FALSE(rx::EndOfDataVX722);
    EXPECT_FALSE(QFile::exists(sf::DataFilePath[1][0]));
}

TEST_F(ReceivePath, ProgressOfBothSeries) {
    frmSmart& window = frmSmart::Load();
    // Older series, replay file: a chunk of two lines of ten commas counts 20 - 2 * 3.
    transfer(QStringLiteral("VX722"), 0);
    rx::CountDataPoints = true;
    rx::ProgressValue = 0;
    rx::ProgressPrefix = QStringLiteral("-> Hill : Schedule A");
    run::DataPointsReceived = 0;
    run::DataAmount = 1000;
    window.pbStatus.setMaximum(1000);
    feed({QStringLiteral("R,A,1,1,1,1,1,1,1,1,0\r\nR,A,2,2,2,2,2,2,2,2,0\r\n")});
    EXPECT_EQ(run::DataPointsReceived, 14);
    EXPECT_EQ(window.pbStatus.value(), 14);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> Hill : Schedule A : 14 of 1000 data points"));
    finish(sf::DataFilePath[1][0]);

    // Job-based series: a record a step; the bar stops at its maximum, the caption shows it.
    transfer(QStringLiteral("VX422"), 0);
    rx::ProgressPrefix = QStringLiteral("-> River : Schedule A");
    run::ScheduleRecords[1][0] = 2;
    window.pbStatus.setValue(0);
    window.pbStatus.setMaximum(2);
    rx::RxCountdown = 0;
    feed({QStringLiteral("D,1\r\nD,2\r\nD,3\r\n")});
    EXPECT_EQ(window.pbStatus.value(), 2);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> River : Schedule A : 2 of 2 records"));
    EXPECT_EQ(rx::RxCountdown, 20) << "data starts the time-out again";
    finish(sf::DataFilePath[1][0]);
}

// A file that cannot be opened, or whose writes fail: nothing more is written for the
// schedule, the failure waits for the transfer to report it, and nothing that was not
// written is counted. No event runs and no box shows meanwhile.
TEST_F(ReceivePath, OutputFilesThatFailStopTheWritingWithoutABox) {
    bool eventRan = false;
    QTimer::singleShot(0, [&eventRan] { eventRan = true; });

    const QString missing = home.root() + QStringLiteral("/no-such-folder/dataA.csv");
    transfer(QStringLiteral("VX722"), 1, missing);
    feed({QStringLiteral("a,1\r\n"), QStringLiteral("b,2\r\n")});
    EXPECT_TRUE(rx::WriteFailed);
    EXPECT_TRUE(rx::WriteError.endsWith(QStringLiteral(" when creating ") + missing))
        << rx::WriteError.toStdString();
    EXPECT_FALSE(modUnloadState::StopRequested)
        << "files that cannot be opened end this logger's transfer, not the run";
    EXPECT_EQ(rx::LinesWritten, 0);
    finish(missing);

    if (QFile::exists(QStringLiteral("/dev/full"))) {
        transfer(QStringLiteral("VX722"), 1, QStringLiteral("/dev/full"));
        feed({QStringLiteral("a,1\r\n")});
        EXPECT_TRUE(rx::WriteFailed);
        const QString error = rx::WriteError;
        EXPECT_TRUE(error.endsWith(QStringLiteral(" when writing to ") + sf::LoggerDir))
            << error.toStdString();
        feed({QStringLiteral("b,2\r\n")});
        EXPECT_EQ(rx::WriteError, error) << "reported once";
        EXPECT_EQ(rx::RecordsWritten, 0) << "lines that never reached the disk are not counted";
        EXPECT_TRUE(rx::RecentRecords.isEmpty());
        finish(QString());
    }
    EXPECT_FALSE(eventRan);
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
