// The receive path in-process, chunk by chunk as the link events hand them over: how the
// stream is cut into lines, the end marks of both series, what is written where, the
// progress, and output files that fail. It never pumps events or shows a box.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "library/Series.h"
#include "tests/unload_data/DataTestSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modReceive.h"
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
        sf::ScheduleLetters = series::ScheduleLetters(model);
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
            frmTaskbar::instance().ProcessReceivedData(links::Connection::Ethernet);
        }
    }
    // The transfer's end: the record held back written (as after any end but a lost
    // carrier), the files closed, the bytes of the one given.
    QByteArray finish(const QString& path, bool carrierLost = false) {
        run::Receiving = false;
        if (!carrierLost) frmTaskbar::instance().WriteHeldRecord();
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
         {QStringLiteral("1/5/2026,0:00:00,1\r\n\r\n1/5/2026,0:00:01,-2\r\n")},
         "1/5/2026,0:00:00,1\r\n\r\n1/5/2026,0:00:01,-2\r\n",
         false,
         2},
        {"a bare LF never ends a line, a bare CR does",
         {QStringLiteral("01/05/2026,00:00:00,1\n.5\r01/05/2026,00:00:01, 2e3,\r\n")},
         "01/05/2026,00:00:00,1.5\r\n01/05/2026,00:00:01, 2e3,\r\n",
         false,
         2},
        {"an & ends the data; the text before it stays in its line",
         {QStringLiteral("01/05/2026,00:00:00,1\r\n01/05/2026,00:00:01,+2&"), QStringLiteral("\r\n")},
         "01/05/2026,00:00:00,1\r\n01/05/2026,00:00:01,+2\r\n",
         true,
         2},
        {"an & at a line's end ends the data",
         {QStringLiteral("01/05/2026,00:00:00,1\r\n01/05/2026,00:00:01,+2&\r\n")},
         "01/05/2026,00:00:00,1\r\n01/05/2026,00:00:01,+2\r\n",
         true,
         2},
        {"a word in place of a value is the logger's",
         {QStringLiteral("01/05/2026,00:00:00,OVER, NaN ,-INF,\r\n01/05/2026,00:00:01,1.5\r\n&")},
         "01/05/2026,00:00:00,OVER, NaN ,-INF,\r\n01/05/2026,00:00:01,1.5\r\n",
         true,
         2},
        {"the logger's no-data replies are not data",
         {QStringLiteral("No Data Found\r\nDATA MEMORY EMPTY\r\n&")},
         "",
         true,
         0},
        {"the logger's echo of the unload command is not data",
         {QStringLiteral("UA\r\n01/05/2026,00:00:00,1\r\n&")},
         "01/05/2026,00:00:00,1\r\n",
         true,
         1},
        {"a late answer to the set-up before the data is not data",
         {QStringLiteral("P,25,38\r\nUA\r\n01/05/2026,00:00:00,1\r\n&")},
         "01/05/2026,00:00:00,1\r\n",
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name =
            QString::fromLatin1(c.name).left(12).simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
        transfer(QStringLiteral("VX722"), 1, name + QStringLiteral(".csv"));
        rx::UnloadCommand = QStringLiteral("UA");
        feed(c.chunks);
        EXPECT_EQ(rx::EndOfDataVX722, c.ended);
        EXPECT_FALSE(rx::StreamCut);
        EXPECT_EQ(finish(sf::DataFilePath[1][0]), c.written);
        EXPECT_EQ(rx::RecordsWritten, c.records);
        EXPECT_TRUE(rx::WriteError.isEmpty()) << rx::WriteError.toStdString();
    }
}

// A job-based line as the logger writes it: the text, its length field and a check.
QString JobLine(const QString& text) {
    return text + QStringLiteral(";%1;ABCD").arg(text.size() + 1, 4, 10, QLatin1Char('0'));
}

// A line that is no record of the schedule's form cuts the stream there: the line and
// everything after it stay out of the files, and so does an older-series record held
// before it that the line may have cut short. Whole records before it are kept.
TEST_F(ReceivePath, ALineThatIsNoRecordCutsTheStream) {
    const QString r1 = QStringLiteral("06/01/2026,01:55:00,16.415,22.714");
    const QString r2 = QStringLiteral("06/01/2026,02:00:00,16.500,22.800");
    const QString p1 = QStringLiteral("R,A,000001000,16.415,0");
    const QString p2 = QStringLiteral("R,A,000001300,16.500,0");
    const QString j1 = JobLine(QStringLiteral("D,1,1,2026/01/05,12:00:00,0.000000,1;A,1,16.415"));
    const QString j2 = JobLine(QStringLiteral("D,1,2,2026/01/05,12:01:00,0.000000,1;A,1,16.500"));
    const QString crlf = QStringLiteral("\r\n");
    const QString noCarrier = QStringLiteral("\r\nNO CARRIER\r\n");
    struct Case {
        const char* name;
        QString model;
        int csv;
        QStringList chunks;
        QString written;  // the records kept, each with CR LF
        QString cutAt;
        bool carrierLost = false;
    };
    const Case cases[] = {
        {"older CSV: the modem's NO CARRIER inside a record",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf + r2.left(26), noCarrier + r2.mid(26) + crlf + r1 + crlf + QLatin1Char('&')},
         r1 + crlf,
         QStringLiteral("NO CARRIER")},
        {"older CSV: the carrier lost inside a record",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf + r2.left(14) + noCarrier},
         r1 + crlf,
         r2.left(14),
         true},
        {"older CSV: NO CARRIER after a whole record, which comes again",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf + r2 + crlf + noCarrier},
         r1 + crlf,
         QStringLiteral("NO CARRIER")},
        {"older CSV: +++ inside a value",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf,
          QStringLiteral("06/01/2026,02:00:00,16.415,+++22.714") + crlf + r2 + crlf + QLatin1Char('&')},
         r1 + crlf,
         QStringLiteral("06/01/2026,02:00:00,16.415,+++22.714")},
        {"older CSV: a modem's word run into a value",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf,
          QStringLiteral("06/01/2026,02:00:00,16.415,22.714ATH") + crlf + r2 + crlf + QLatin1Char('&')},
         r1 + crlf,
         QStringLiteral("06/01/2026,02:00:00,16.415,22.714ATH")},
        {"older CSV: the end mark & inside a record",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf + QStringLiteral("06/01/2026,02:0&0:00,16.500,22.800") + crlf + r2 + crlf +
          QLatin1Char('&')},
         r1 + crlf,
         QStringLiteral("06/01/2026,02:0&0:00,16.500,22.800")},
        {"older CSV: the end mark & inside a record, the chunk ending after it",
         QStringLiteral("VX722"),
         1,
         {r1 + crlf + QStringLiteral("06/01/2026,02:0&"),
          QStringLiteral("0:00,16.500,22.800") + crlf + r2 + crlf + QLatin1Char('&')},
         r1 + crlf,
         QStringLiteral("06/01/2026,02:0&0:00,16.500,22.800")},
        {"older replay: the end mark & inside a record",
         QStringLiteral("VX722"),
         0,
         {p1 + crlf + QStringLiteral("R,A,0000&01300,16.500,0") + crlf + QStringLiteral("E,A,2,3::\r\n&")},
         p1 + crlf,
         QStringLiteral("R,A,0000&01300,16.500,0")},
        {"older replay: NO CARRIER inside a record",
         QStringLiteral("VX722"),
         0,
         {p1 + crlf + p2.left(18) + noCarrier + p2.mid(18) + crlf + QStringLiteral("E,A,2,3::\r\n&")},
         p1 + crlf,
         QStringLiteral("NO CARRIER")},
        {"job-based: NO CARRIER inside a record",
         QStringLiteral("VX422"),
         1,
         {j1 + crlf + j2.left(30) + noCarrier + j2.mid(30) + crlf},
         j1 + crlf,
         j2.left(30)},
        {"job-based: +++ inside a record",
         QStringLiteral("VX422"),
         1,
         {j1 + crlf + QString(j2).insert(40, QStringLiteral("+++")) + crlf + j2 + crlf},
         j1 + crlf,
         QString(j2).insert(40, QStringLiteral("+++"))},
        {"job-based: a reply that is no line of a stream",
         QStringLiteral("VX422"),
         1,
         {QStringLiteral("Invalid time\r\n")},
         QString(),
         QStringLiteral("Invalid time")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transfer(c.model, c.csv, QStringLiteral("cut") + QString::number(&c - cases));
        QFile::remove(sf::RawStreamFile());
        frmSmart::instance().DateOrder = QStringLiteral("1");
        feed(c.chunks);
        EXPECT_TRUE(rx::StreamCut);
        EXPECT_EQ(rx::CutLine, c.cutAt);
        // The job-based series' stream goes to the raw stream file; a replay file's records
        // follow its header.
        const bool job = c.model == QLatin1String("VX422");
        QByteArray file = finish(job ? sf::RawStreamFile() : sf::DataFilePath[1][0], c.carrierLost);
        if (c.csv == 0) file = file.mid(file.indexOf("<ALL_DATA>\r\n") + 12);
        EXPECT_EQ(file, c.written.toLatin1());
        EXPECT_EQ(rx::RecordsWritten, c.written.count(crlf));
    }
    EXPECT_EQ(rx::ShownLine(QStringLiteral("NO\x1B[0m CARRIER")), QStringLiteral("NO\\x1B[0m CARRIER"));
}

TEST_F(ReceivePath, ReplayLinesOfTheOlderSeriesEndAtTheirEndLine) {
    transfer(QStringLiteral("VX722"), 0, QStringLiteral("dataA.khp"));
    feed({QStringLiteral("R,A,000000001,1.5,0\r\nR,A,000000002,2.5,0\r\nE,A,2,3::\r\n&")});
    EXPECT_TRUE(rx::EndOfDataVX722);
    const QByteArray file = finish(sf::DataFilePath[1][0]);
    EXPECT_TRUE(file.startsWith("<Descriptor>\r\n")) << "a new replay file gets its header";
    EXPECT_TRUE(file.endsWith("<ALL_DATA>\r\nR,A,000000001,1.5,0\r\nR,A,000000002,2.5,0\r\n"))
        << file.toStdString();
    EXPECT_EQ(rx::LatestRecord, QStringLiteral("R,A,000000002,2.5,0"));
}

TEST_F(ReceivePath, LinesOfTheJobBasedSeriesGoToTheRawStreamFile) {
    // A CSV schedule of the job-based series writes the raw stream for the conversion: its
    // schedule line (channel names in the logger's own bytes) and records as they came.
    transfer(QStringLiteral("VX422"), 1);
    const QString schedule =
        JobLine(QString::fromLatin1("D,1,0,2026/01/05,12:00:00,0.000000,4;A,1,T\xB0"
                                    "C"));
    const QString record = JobLine(QStringLiteral("D,1,1,2026/01/05,12:00:00,0.000000,1;A,1,1.5"));
    const QString after = JobLine(QStringLiteral("D,1,2,2026/01/05,12:01:00,0.000000,1;A,1,2.5"));
    feed({schedule + QStringLiteral("\r\n") + record + QStringLiteral("\r\nD,1,2,b,ABCDEF01;x\r\n") + after +
          QStringLiteral("\r\n")});
    EXPECT_TRUE(rx::EndOfDataVX4);
    EXPECT_EQ(rx::RecordsWritten, 2) << "the end record is not written, the line after it is";
    EXPECT_EQ(finish(sf::RawStreamFile()), (schedule + QStringLiteral("\r\n") + record +
                                            QStringLiteral("\r\n") + after + QStringLiteral("\r\n"))
                                               .toLatin1());
    EXPECT_FALSE(QFile::exists(sf::DataFilePath[1][0])) << "the CSV file is the conversion's";

    // A model that holds "VX4" without beginning with it writes nothing.
    transfer(QStringLiteral("AVX422"), 0);
    feed({record + QStringLiteral("\r\n")});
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
    feed({QStringLiteral("R,A,000000001,1,1,1,1,1,1,1,0\r\nR,A,000000002,2,2,2,2,2,2,2,0\r\n")});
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
    QString records;
    for (int k = 1; k <= 3; ++k)
        records += JobLine(QStringLiteral("D,1,%1,2026/01/05,12:00:0%1,0.000000,1;A,1,1").arg(k)) +
                   QStringLiteral("\r\n");
    feed({records});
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
    // Tied to the test: a call still pending when it ends is dropped, not run in a later
    // test against this test's stack.
    QObject scope;
    QTimer::singleShot(0, &scope, [&eventRan] { eventRan = true; });

    const QString missing = home.root() + QStringLiteral("/no-such-folder/dataA.csv");
    transfer(QStringLiteral("VX722"), 1, missing);
    const QString a = QStringLiteral("01/05/2026,00:00:00,1\r\n");
    const QString b = QStringLiteral("01/05/2026,00:00:01,2\r\n");
    feed({a, b});
    EXPECT_TRUE(rx::WriteFailed);
    EXPECT_TRUE(rx::WriteError.endsWith(QStringLiteral(" when creating ") + missing))
        << rx::WriteError.toStdString();
    EXPECT_FALSE(modUnloadState::StopRequested)
        << "files that cannot be opened end this logger's transfer, not the run";
    EXPECT_EQ(rx::LinesWritten, 0);
    finish(missing);

    const datatest::FullFile full(home.root());
    ASSERT_FALSE(full.path().isEmpty()) << full.error().toStdString();
    transfer(QStringLiteral("VX722"), 1, full.path());
    feed({a, b});
    EXPECT_TRUE(rx::WriteFailed);
    const QString error = rx::WriteError;
    EXPECT_TRUE(error.endsWith(QStringLiteral(" when writing to ") + sf::LoggerDir)) << error.toStdString();
    feed({QStringLiteral("01/05/2026,00:00:02,3\r\n")});
    EXPECT_EQ(rx::WriteError, error) << "reported once";
    EXPECT_EQ(rx::RecordsWritten, 0) << "lines that never reached the disk are not counted";
    EXPECT_TRUE(rx::LatestRecord.isEmpty());
    finish(QString());
    EXPECT_FALSE(eventRan);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A chunk counts as written only when every file it goes to took it: when the HTML data
// file or the database work file fails, the files that took the chunk give it back, so
// the last-unload time covers every line any of them holds.
TEST_F(ReceivePath, AChunkCountsOnlyWhenEveryFileTookIt) {
    const QByteArray first = "01/05/2026,00:00:00,1.5\r\n01/05/2026,00:01:00,2.5\r\n";
    const struct {
        const char* name;
        QFile* (*failing)();
    } cases[] = {
        {"the HTML data file fails", [] { return sf::HtmlDataFile(1, 0); }},
        {"the database work file fails", [] { return sf::MdbTempFile(); }},
        {"the data file fails", [] { return sf::DataFile(1, 0); }},
    };
    modOptions::SaveToOneFile = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.root() + QStringLiteral("/out")).removeRecursively();
        transfer(QStringLiteral("VX722"), 1, QStringLiteral("schedA.csv"));
        vms::HtmlOutput[1][0] = 1;
        vms::MdbOutput[1] = QStringLiteral("1");
        // A schedule with a channel: its lines are rows the database takes.
        sf::ScheduleProgramText = QStringLiteral("<A<1\"T\",\"C\",>>");
        QDir().mkpath(sf::LoggerDir + QStringLiteral("html"));
        frmSmart::instance().DateOrder = QStringLiteral("1");
        // The last record waits for the line after it (an older-series record is held back).
        feed({QString::fromLatin1(first) + QStringLiteral("01/05/2026,00:01:30,2.7\r\n")});
        ASSERT_FALSE(rx::WriteFailed);
        // The file takes no more: its descriptor is made one open for reading only.
        QFile* failing = c.failing();
        ASSERT_NE(failing, nullptr);
        const int readOnly = ::open(QFile::encodeName(failing->fileName()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(readOnly, 0);
        ASSERT_GE(::dup2(readOnly, failing->handle()), 0);
        ::close(readOnly);
        feed({QStringLiteral("01/05/2026,00:02:00,3.5\r\n01/05/2026,00:03:00,4.5\r\n")});
        EXPECT_TRUE(rx::WriteFailed);
        EXPECT_EQ(rx::RecordsWritten, 2);
        EXPECT_EQ(rx::LatestRecord, QStringLiteral("01/05/2026,00:01:00,2.5"));
        run::Receiving = false;
        sf::CloseScheduleFiles();
        frmSmart::instance().SaveUlastTimeVX722(1, 0);

        const auto bytes = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray header = "Date,Time,T (C)\r\n";
        EXPECT_EQ(bytes(sf::DataFilePath[1][0]), header + first)
            << "the data file holds what the time covers";
        EXPECT_EQ(bytes(sf::LoggerDir + QStringLiteral("html/htmldataA.txt")), first);
        EXPECT_EQ(bytes(sf::MdbWorkFile(0)), header + first);
        EXPECT_EQ(bytes(sf::LoggerDir + QStringLiteral("VX722A.ini")), "00:01:01,01/05/2026\r\n");
    }
    modOptions::SaveToOneFile = false;
}

// Records that come out of time order: the last-unload time follows the latest record
// written, within a chunk and over chunks, for both series and every time form.
TEST_F(ReceivePath, TheLastUnloadTimeFollowsTheLatestRecordNotTheLastOne) {
    const struct {
        const char* name;
        QString model;
        int csv;
        QString dateOrder;
        QStringList chunks;
        QString file;
        QByteArray stored;
    } cases[] = {
        {"job-based",
         QStringLiteral("VX422"),
         0,
         QStringLiteral("1"),
         {JobLine(QStringLiteral("D,1,1,2026/01/05,12:00:00,0.500000,1;A,1,1")) + QStringLiteral("\r\n") +
              JobLine(QStringLiteral("D,1,2,2026/01/05,12:02:00,0.000000,1;A,1,2")) + QStringLiteral("\r\n"),
          JobLine(QStringLiteral("D,1,3,2026/01/05,12:01:00,0.000000,1;A,1,3")) + QStringLiteral("\r\n")},
         QStringLiteral("VX422A.ini"),
         "2026/01/05,12:02:00,0.000001\r\n"},
        {"older series, day first",
         QStringLiteral("VX722"),
         1,
         QStringLiteral("1"),
         {QStringLiteral("05/01/2026,12:00:00,1\r\n06/01/2026,00:00:00,2\r\n05/01/2026,23:00:00,3\r\n"),
          QStringLiteral("05/01/2026,23:30:00,4\r\n")},
         QStringLiteral("VX722A.ini"),
         "00:00:01,06/01/2026\r\n"},
        {"older series, month first",
         QStringLiteral("VX722"),
         1,
         QStringLiteral("2"),
         {QStringLiteral("12/01/2026,00:00:00,1\r\n"), QStringLiteral("01/02/2026,00:00:00,2\r\n")},
         QStringLiteral("VX722A.ini"),
         "00:00:01,12/01/2026\r\n"},
        {"older series, replay",
         QStringLiteral("VX722"),
         0,
         QStringLiteral("1"),
         {QStringLiteral("R,A,000000100,1,0\r\nR,A,000090000,2,0\r\n"),
          QStringLiteral("R,A,000086399,3,0\r\n")},
         QStringLiteral("VX722Af.ini"),
         "1,3601\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transfer(c.model, c.csv, QStringLiteral("data") + QString::number(&c - cases));
        frmSmart& window = frmSmart::instance();
        window.DateOrder = c.dateOrder;
        feed(c.chunks);
        finish(sf::DataFilePath[1][0]);
        if (c.model == QLatin1String("VX422"))
            window.SaveUlastTime(1, 0);
        else
            window.SaveUlastTimeVX722(1, 0);
        QFile stored(sf::LoggerDir + c.file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), c.stored);
    }
}

}  // namespace
