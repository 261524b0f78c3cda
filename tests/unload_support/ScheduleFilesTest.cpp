#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "library/Series.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/support/modCrc16.h"
#include "unload/support/modOptions.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

const QString kProgram = QStringLiteral("<A<1\"Temp\",\"C\",<2\"Hum\",\"%\",>><B><D<1\"Level\",\"m\",>>");

class ScheduleFiles : public UnloadTest {
protected:
    // Logger 2 of the given model, its files in out/ of the install folder.
    void Logger(const QString& model) {
        vms::Model[2] = model;
        vms::Description[2] = QStringLiteral("North_Pit");
        const bool jobBased = series::IsJobSeries(model);
        sf::ScheduleLetters = series::ScheduleLetters(model);
        sf::OutputBaseDir = home.file(QStringLiteral("out/"));
        sf::LoggerDir = home.file(QStringLiteral("out/North_Pit/"));
        QDir().mkpath(sf::LoggerDir + QStringLiteral("html"));
        for (int s = 0; s < vms::kRow; ++s) {
            sf::DataFilePath[2][s] = sf::LoggerDir + sf::ScheduleLetters.mid(s, 1) +
                                     (jobBased ? QStringLiteral(".khp") : QStringLiteral(".csv"));
            vms::ScheduleSelected[2][s] = 1;
        }
        sf::ScheduleProgramText = kProgram;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST(Crc16, ArcCheckValueAndCodePage) {
    EXPECT_EQ(modCrc16::Crc16Hex(QStringLiteral("123456789")), QStringLiteral("BB3D"));
    EXPECT_EQ(modCrc16::Crc16Hex(QString()), QStringLiteral("0"));
    EXPECT_EQ(modCrc16::Crc16Hex(QStringLiteral("S,012345,206,")), QStringLiteral("C0D"))
        << "no leading zero";
    EXPECT_EQ(modCrc16::Crc16Hex(QString(QChar(0x20AC))), QStringLiteral("A001"))
        << "the euro sign is byte 0x80";
    EXPECT_EQ(modCrc16::Crc16Hex(QString(QChar(0xE9))), QStringLiteral("8EC1"));
}

TEST_F(ScheduleFiles, ChannelListOfTheSchedulesTag) {
    struct Case {
        const char* model;
        int schedule;
        const char* program;  // nullptr: kProgram
        const char* header;   // nullptr: none built
    };
    const Case cases[] = {
        {"VX722", 0, nullptr, "Date,Time,Temp (C),Hum (%)\r\n"},
        {"VX722", 1, nullptr, nullptr},  // "<B>": no channels
        {"VX722", 2, nullptr, nullptr},  // no tag at all
        {"VX722", 3, nullptr, "Date,Time,Level (m)\r\n"},
        {"VX422", 0, nullptr, "Date,Time,uSec,Temp (C),Hum (%)\r\n"},
        {"VX722", 0, "<a<1\"Temp\",\"C\",>>", nullptr},  // the letter's case counts
        {"VX722", 0, "<A<1\"Flow rate\",\"l/s\",>>", "Date,Time,Flow rate (l/s)\r\n"},
        // Entries that run to the end of the text: a complete one, and one cut inside its
        // unit, whose last character goes with the list's final one.
        {"VX722", 0, "<A<1\"Temp\",\"C\",", "Date,Time,Temp (C)\r\n"},
        {"VX722", 0, "<A<1\"Temp\",\"Cel", "Date,Time,Temp (Ce\r\n"},
        // A second tag of the letter: when the first runs to the end of the text, the search
        // goes on and reads the later tag's entries as well (the first pass has already
        // taken its "<A" for an entry); after a ">>" it is not read.
        {"VX722", 0, "<A<1\"Temp\",\"C\",<A<2\"Hum\",\"%\",", "Date,Time,Temp (C),<2Hum (%),Hum (%)\r\n"},
        {"VX722", 0, "<A<1\"Temp\",\"C\",>><A<2\"Hum\",\"%\",>>", "Date,Time,Temp (C)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " schedule " << c.schedule);
        Logger(QLatin1String(c.model));
        if (c.program) sf::ScheduleProgramText = QLatin1String(c.program);
        sf::ScheduleCsvHeaders[c.schedule] = QStringLiteral("earlier\r\n");
        EXPECT_EQ(sf::WriteCsvHeader(2, c.schedule, true), c.header != nullptr);
        EXPECT_EQ(sf::CsvHeader, QLatin1String(c.header ? c.header : ""));
        EXPECT_EQ(sf::ScheduleCsvHeaders[c.schedule],
                  c.header ? QLatin1String(c.header) : QLatin1String("earlier\r\n"));
    }
    EXPECT_FALSE(QFile::exists(sf::DataFilePath[2][0])) << "with the files already open nothing is opened";
}

// Garbage whose entries are read again from inside one another (a "<" in every place, or the
// tag again and again, each read to the end of the text) would give a list many times the
// text: from a reply of 65500 characters, gigabytes. The list is cut at the text's length.
TEST_F(ScheduleFiles, ChannelListOfGarbageIsNoLongerThanItsText) {
    const QString texts[] = {
        QStringLiteral("<A<<<<<<<<<<<<"),
        QStringLiteral("<A") + QString(3000, QLatin1Char('<')),
        QStringLiteral("<A<1,").repeated(500),
        // Cut inside an entry: the unit's opening ", (" must not take the list past the text.
        QStringLiteral("<A<A<1~\"T[empxA<5\"Texxmp\",\"xx"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        Logger(QStringLiteral("VX722"));
        sf::ScheduleProgramText = text;
        ASSERT_TRUE(sf::WriteCsvHeader(2, 0, true));
        EXPECT_TRUE(sf::CsvHeader.startsWith(QStringLiteral("Date,Time,")));
        EXPECT_TRUE(sf::CsvHeader.endsWith(QStringLiteral("\r\n")));
        EXPECT_LT(sf::CsvHeader.size(), QStringLiteral("Date,Time,\r\n").size() + text.size());
    }
}

// The data file gets a header only when it is new; the database work file gets one before
// each unload's lines, so rows that waited there and the new ones each stand under their own.
TEST_F(ScheduleFiles, CsvHeaderGoesOnlyIntoAnEmptyDataFile) {
    Logger(QStringLiteral("VX722"));
    vms::CsvOutput[2][0] = 1;
    vms::HtmlOutput[2][0] = 1;
    vms::MdbOutput[2] = QStringLiteral("1");
    modOptions::SaveToOneFile = true;
    const QByteArray header = "Date,Time,Temp (C),Hum (%)\r\n";

    ASSERT_TRUE(sf::WriteCsvHeader(2, 0, false));
    EXPECT_TRUE(sf::ScheduleFilesOpen);
    EXPECT_TRUE(sf::NewDataFile);
    ASSERT_NE(sf::HtmlDataFile(2, 0), nullptr);
    EXPECT_EQ(sf::HtmlDataFile(2, 0)->fileName(), sf::LoggerDir + QStringLiteral("html/htmldataA.txt"));
    sf::AppendText(sf::DataFile(2, 0), QStringLiteral("12:00:00,01/02/2026,1.5,40\r\n"));
    sf::CloseScheduleFiles();

    ASSERT_TRUE(sf::WriteCsvHeader(2, 0, false));
    EXPECT_FALSE(sf::NewDataFile);
    sf::CloseScheduleFiles();
    EXPECT_EQ(Read(sf::DataFilePath[2][0]), header + "12:00:00,01/02/2026,1.5,40\r\n");
    EXPECT_EQ(Read(sf::MdbWorkFile(0)), header + header);
    EXPECT_EQ(Read(sf::LoggerDir + QStringLiteral("html/htmldataA.txt")), QByteArray());
}

TEST_F(ScheduleFiles, JobSeriesCsvWritesItsRawStreamWithoutDatabaseWorkFile) {
    Logger(QStringLiteral("VX422"));
    vms::CsvOutput[2][0] = 1;
    vms::MdbOutput[2] = QStringLiteral("1");
    modOptions::SaveToOneFile = true;
    ASSERT_TRUE(QDir().mkpath(sf::OutputBaseDir));

    ASSERT_TRUE(sf::OpenScheduleFiles(2, 0));
    EXPECT_EQ(sf::DataFile(2, 0)->fileName(), sf::RawStreamFile());
    EXPECT_EQ(sf::MdbTempFile(), nullptr);
    EXPECT_TRUE(sf::NewDataFile);
    EXPECT_EQ(sf::HtmlDataFile(2, 0), nullptr);
    ASSERT_TRUE(sf::WriteCsvHeader(2, 0, false));
    EXPECT_EQ(sf::ScheduleCsvHeaders[0], QStringLiteral("Date,Time,uSec,Temp (C),Hum (%)\r\n"));
    sf::CloseScheduleFiles();
    EXPECT_EQ(Read(sf::RawStreamFile()), QByteArray()) << "no header in the raw stream";

    // Nor does a replay schedule: its lines are no rows of a table.
    vms::CsvOutput[2][5] = 0;
    ASSERT_TRUE(sf::OpenScheduleFiles(2, 5));
    EXPECT_EQ(sf::DataFile(2, 5)->fileName(), sf::DataFilePath[2][5]);
    EXPECT_EQ(sf::MdbTempFile(), nullptr);
    sf::CloseScheduleFiles();

    // An older-series CSV schedule without channels has no header for the rows: no work file.
    Logger(QStringLiteral("VX722"));
    vms::CsvOutput[2][1] = 1;
    EXPECT_FALSE(sf::WriteCsvHeader(2, 1, false));
    EXPECT_TRUE(sf::ScheduleFilesOpen);
    EXPECT_EQ(sf::MdbTempFile(), nullptr);
    EXPECT_FALSE(QFile::exists(sf::MdbWorkFile(1)));
    // A CSV schedule with channels has one.
    vms::CsvOutput[2][0] = 1;
    ASSERT_TRUE(sf::WriteCsvHeader(2, 0, false));
    ASSERT_NE(sf::MdbTempFile(), nullptr);
    EXPECT_EQ(sf::MdbTempFile()->fileName(), sf::LoggerDir + QStringLiteral("temp0"));
}

TEST_F(ScheduleFiles, ReplayHeadersOfBothSeries) {
    struct Case {
        const char* model;
        const char* status10;
        const char* status14;
        const char* mapType;
        const char* mapLine;
    };
    const Case cases[] = {
        {"VX722", "1,2,3,AB12", "", "vx7xx", "S,1,2,3,AB12"},
        {"VX422", "", "000000,01,02,FFFF", "vx4xx", "S,012345,01,02,D4EA"},
        {"VX43", "", "000000,206,ZZZZ", "vx4xx", "S,012345,206,0C0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Logger(QLatin1String(c.model));
        sf::Status10Reply = QLatin1String(c.status10);
        sf::Status14Reply = QLatin1String(c.status14);
        QFile::remove(sf::DataFilePath[2][1]);
        ASSERT_TRUE(sf::WriteReplayHeader(2, 1));
        sf::CloseScheduleFiles();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(sf::ReplayDate)
                        .hasMatch())
            << sf::ReplayDate.toStdString();
        const QString expected = QStringLiteral(
                                     "<Descriptor>\r\n"
                                     "<Site>North_Pit</Site>\r\n"
                                     "<File>%1</File>\r\n"
                                     "<Description>veloMiner koHaul Replay File</Description>\r\n"
                                     "<Crypt>No</Crypt>\r\n"
                                     "<Type></Data></Type\r\n"
                                     "<Data_CRC>0000</Data_CRC>\r\n"
                                     "<Date>%2</Date>\r\n"
                                     "</Descriptor>\r\n"
                                     "\r\n"
                                     "\r\n"
                                     "<IDATA_MAP type=\"%3\">\r\n"
                                     "%4\r\n"
                                     "</IDATA_MAP>\r\n"
                                     "\r\n"
                                     "\r\n"
                                     "<ALL_DATA>\r\n")
                                     .arg(sf::DataFilePath[2][1], sf::ReplayDate, QLatin1String(c.mapType),
                                          QLatin1String(c.mapLine));
        EXPECT_EQ(QString::fromUtf8(Read(sf::DataFilePath[2][1])), expected);
    }

    // A replay file with content gets no second header.
    EXPECT_FALSE(sf::WriteReplayHeader(2, 1));
    sf::CloseScheduleFiles();
    EXPECT_EQ(Read(sf::DataFilePath[2][1]).count("<Descriptor>"), 1);
}

// CRC-16/ARC over bytes, bit by bit: the check a reader of a replay file makes.
quint16 ArcOfBytes(const QByteArray& bytes) {
    quint16 crc = 0;
    for (const char b : bytes) {
        crc ^= static_cast<unsigned char>(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

// Bytes of 0x80 and above from the logger are stored as they came, one byte each, and
// the map line's CRC is that of the bytes the file holds.
TEST_F(ScheduleFiles, LoggerBytesAreStoredAsTheyCame) {
    Logger(QStringLiteral("VX422"));
    // "FLÜSS" and a degree sign, as the logger sends them (one character a byte).
    sf::Status14Reply = QString::fromLatin1("000000,14,\"FL\xDCSS\",A2,\xB0,ZZZZ");
    ASSERT_TRUE(sf::WriteReplayHeader(2, 1));
    sf::CloseScheduleFiles();
    const QByteArray replay = Read(sf::DataFilePath[2][1]);
    const qsizetype from = replay.indexOf("S,012345,");
    ASSERT_GE(from, 0);
    const QByteArray map = replay.mid(from, replay.indexOf("\r\n", from) - from);
    EXPECT_TRUE(map.startsWith("S,012345,14,\"FL\xDCSS\",A2,\xB0,")) << map.toHex().toStdString();
    EXPECT_EQ(map.right(4),
              QByteArray::number(ArcOfBytes(map.chopped(4)), 16).toUpper().rightJustified(4, '0'));

    Logger(QStringLiteral("VX722"));
    vms::CsvOutput[2][0] = 1;
    sf::ScheduleProgramText = QString::fromLatin1(
        "<A<1\"T\xE4mp\",\"\xB0"
        "C\",<2\"Cost\",\"\x80/m\xB3\",>>");
    ASSERT_TRUE(sf::WriteCsvHeader(2, 0, false));
    sf::CloseScheduleFiles();
    EXPECT_EQ(Read(sf::DataFilePath[2][0]), QByteArray("Date,Time,T\xE4mp (\xB0"
                                                       "C),Cost (\x80/m\xB3)\r\n"));
}

TEST_F(ScheduleFiles, FailuresAreReportedByTheDataFilesName) {
    modOptions::ShowMessages = true;
    Logger(QStringLiteral("VX722"));
    vms::HtmlOutput[2][0] = 1;
    QDir(sf::LoggerDir + QStringLiteral("html")).removeRecursively();

    EXPECT_FALSE(sf::WriteReplayHeader(2, 0));
    EXPECT_FALSE(modUnloadState::StopRequested) << "the transfer deals with it, the run goes on";
    EXPECT_FALSE(sf::ScheduleFilesOpen);
    EXPECT_FALSE(sf::NewDataFile);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(QStringLiteral(" when creating ") + sf::DataFilePath[2][0] +
                                               QStringLiteral(".     ")))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));

    // A job-series map line needs the status reply; without it the header stops there.
    modUnloadState::StopRequested = false;
    Logger(QStringLiteral("VX422"));
    sf::Status14Reply = QStringLiteral("1");
    EXPECT_FALSE(sf::WriteReplayHeader(2, 2));
    sf::CloseScheduleFiles();
    EXPECT_FALSE(modUnloadState::StopRequested);
    const QByteArray partial = Read(sf::DataFilePath[2][2]);
    EXPECT_TRUE(partial.endsWith("<IDATA_MAP type=\"vx4xx\">\r\n")) << partial.toStdString();
}

}  // namespace
