// The job-based raw stream into the schedule's CSV data file, and the report of records
// of a wrong length.

#include <QDir>
#include <QRegularExpression>

#include "tests/unload_convert/ConvertFixture.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace converttest;
namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

const QString kTime1 = QStringLiteral("2026/01/05,00:00:00,0.000000");
const QString kTime2 = QStringLiteral("2026/01/05,00:01:00,0.250000");
const QString kTime3 = QStringLiteral("2026/01/05,00:02:00,0.500000");
const QString kHeaderA = QStringLiteral("Date,Time,uSec,Temp (degC),Flow (l/s)");
const QString kListTitle = QStringLiteral(
    "The records with an incorrect length or a time that cannot be read, as they were received:");

class CsvConvert : public ConvertTest {
protected:
    CsvConvert() { Logger(QStringLiteral("VX422")); }
    QString raw() const { return sf::RawStreamFile(); }
    QString csvA() const { return path(QStringLiteral("A.csv")); }
    QString report() const { return path(QStringLiteral("LostVX422CSV.txt")); }
    // The lines of the report after its "Time of Unload" line (which holds the clock).
    QStringList reportTail() const {
        const QStringList lines = QString::fromUtf8(read(report())).split(QStringLiteral("\r\n"));
        return lines.mid(7);
    }
    frmSmart& window() { return frmSmart::instance(); }
};

TEST_F(CsvConvert, GoodRecordsBecomeCsvLinesUnderTheHeaderAndTheRawStreamGoes) {
    write(raw(), {QStringLiteral("U\"RIVER\"A"),
                  JobRecord(kTime1, u'A', {QStringLiteral("1.5"), QStringLiteral("2.5")}),
                  JobRecord(kTime2, u'A', {QStringLiteral("1.6"), QStringLiteral("-2.5")}),
                  JobRecord(kTime3, u'A', {QStringLiteral("1.7"), QStringLiteral("2.75")}),
                  JobEndRecord(kTime3, u'A')});
    window().ConvertToCsv(1, 0);

    EXPECT_EQ(read(csvA()),
              CrLf({kHeaderA, kTime1 + QStringLiteral(",1.5,2.5"), kTime2 + QStringLiteral(",1.6,-2.5"),
                    kTime3 + QStringLiteral(",1.7,2.75")}));
    EXPECT_FALSE(exists(raw()));
    EXPECT_FALSE(exists(report()));
    EXPECT_EQ(window().LostRecords, 0);
}

// The acceptance rule, one line at a time: what the CSV file gets, and whether the line
// counts as a lost record.
TEST_F(CsvConvert, EachLineIsAcceptedOrDroppedByTheRule) {
    struct Case {
        QString line;
        QString csv;  // "" = dropped
        bool lost;
    };
    const QString wellFormed = QStringLiteral("D,a,b,2008/05/05,12:00:00,0.000100,x;A,7,1.5,2.5;0049;ABCD");
    const QString countOneShort =
        QStringLiteral("D,a,b,2008/05/05,12:00:00,0.000100,x;A,7,1.5,2.5;0048;ABCD");
    const QString late = QStringLiteral("D,a,b,2008/05/05,12:00:00,0.000100,x;A,1234567890,1.5;");
    const QString farComma = late + QStringLiteral("%1;ABCD").arg(late.size(), 4, 10, QLatin1Char('0'));
    const QString fourA = JobRecord(kTime1, u'A', {QStringLiteral("1")})
                              .replace(QStringLiteral(",1;A"), QStringLiteral(",4;A"));
    const QString fourB = QString(fourA).replace(QStringLiteral(",4;A"), QStringLiteral(",4;b"));
    const QString badMonth =
        JobRecord(QStringLiteral("2026/13/05,00:00:00,0.000000"), u'A', {QStringLiteral("1")});
    const QString noFields = QStringLiteral("D,1,7,") + kTime1 + QStringLiteral(",1;;0000;ABCD");
    const QString noValues = QStringLiteral("D,1,7,") + kTime1 + QStringLiteral(",1;;");
    const QString emptyField =
        noValues + QStringLiteral("%1;ABCD").arg(noValues.size(), 4, 10, QLatin1Char('0'));
    const Case cases[] = {
        {wellFormed, QStringLiteral("2008/05/05,12:00:00,0.000100,1.5,2.5"), false},
        {countOneShort, QString(), true},
        {farComma, QStringLiteral("2008/05/05,12:00:00,0.000100,"), false},
        {JobEndRecord(kTime1, u'A'), QString(), false},
        {QString(JobEndRecord(kTime1, u'A')).replace(QStringLiteral("ABCDEF01"), QStringLiteral("abcdef01")),
         QString(), false},
        {fourA.left(fourA.size() - 9) + QStringLiteral("0000;ABCD"), QString(),
         false},  // ",4;A": never counted
        {QString(fourA).replace(QStringLiteral(",4;A"), QStringLiteral(",4;a")), QString(), false},
        {fourB, kTime1 + QStringLiteral(",1"), false},  // ",4;" of another letter is a record here
        {badMonth, QString(), true},                    // a record that cannot be converted is lost, never
        {emptyField, QString(), true},                  // dropped in silence
        {noFields, QString(), true},                    // its length field is 0
        {QStringLiteral("S,000000,14"), QString(), false},
        {QStringLiteral("D,1,7,") + kTime1 + QStringLiteral(",1;A,1,5;00x5;ABCD"), QString(), true},
        {QStringLiteral("D,1"), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile::remove(csvA());
        window().LostRecords = 0;
        write(raw(), {c.line});
        window().ConvertToCsv(1, 0);
        const QStringList expected = c.csv.isEmpty() ? QStringList{kHeaderA} : QStringList{kHeaderA, c.csv};
        EXPECT_EQ(read(csvA()), CrLf(expected));
        EXPECT_EQ(window().LostRecords, c.lost ? 1 : 0);
    }
}

// A tag makes a line no record wherever its comma lies, the line's last bytes included:
// the line is read eight bytes at a time, and the comma falls on each place of them here.
TEST_F(CsvConvert, ATagIsSeenWhereverItsCommaLies) {
    const QString tags[] = {QStringLiteral(",ABCDEF"), QStringLiteral(",abcDef"), QStringLiteral(",4;A"),
                            QStringLiteral(",4;a")};
    QStringList lines;
    for (const QString& tag : tags)
        for (int pad = 0; pad < 9; ++pad)
            lines << JobRecord(kTime2, u'A', {QStringLiteral("3.25")}) + QStringLiteral("x").repeated(pad) +
                         tag;
    write(raw(), lines);
    window().ConvertToCsv(1, 0);
    EXPECT_EQ(read(csvA()), CrLf({kHeaderA}));
    EXPECT_EQ(window().LostRecords, 0);
}

// A raw stream of many blocks: every record is converted once, whatever ends its line
// (CR LF, LF, extra CRs) and wherever the file is cut into reads; the last line needs no
// line end.
TEST_F(CsvConvert, ALongStreamIsConvertedLineForLineWhateverEndsItsLines) {
    const char* const lineEnds[] = {"\r\n", "\n", "\r\r\n"};
    QByteArray stream;
    QByteArray expected = CrLf({kHeaderA});
    const int records = 20000;  // about 1.3 MB
    for (int n = 0; n < records; ++n) {
        const QString time = QStringLiteral("2026/01/05,%1:%2:%3,0.%4")
                                 .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(n % 60, 2, 10, QLatin1Char('0'))
                                 .arg(n, 6, 10, QLatin1Char('0'));
        const QString value = QString::number(n);
        stream += JobRecord(time, u'A', {value, QStringLiteral("x\ry")}).toLatin1();
        if (n + 1 < records) stream += lineEnds[n % 3];
        expected += (time + QLatin1Char(',') + value + QStringLiteral(",x\ry\r\n")).toLatin1();
    }
    append(raw(), stream);
    window().ConvertToCsv(1, 0);
    EXPECT_EQ(read(csvA()), expected);
    EXPECT_EQ(window().LostRecords, 0);
    EXPECT_FALSE(exists(raw()));
}

// The data file gets its header when new; the database work file before each unload's rows,
// so rows that waited there and the new ones each stand under their own.
TEST_F(CsvConvert, AnExistingDataFileGetsNoSecondHeaderAWorkFileOneAnUnload) {
    vms::MdbOutput[1] = QStringLiteral("1");
    modOptions::SaveToOneFile = true;
    const QString work = loggerDir() + QStringLiteral("temp0");
    const QString line1 = kTime1 + QStringLiteral(",1.5,2.5");
    const QString line2 = kTime2 + QStringLiteral(",1.6,2.6");
    write(raw(), {JobRecord(kTime1, u'A', {QStringLiteral("1.5"), QStringLiteral("2.5")})});
    window().ConvertToCsv(1, 0);
    write(raw(), {JobRecord(kTime2, u'A', {QStringLiteral("1.6"), QStringLiteral("2.6")})});
    window().ConvertToCsv(1, 0);

    EXPECT_EQ(read(csvA()), CrLf({kHeaderA, line1, line2}));
    EXPECT_EQ(read(work), CrLf({kHeaderA, line1, kHeaderA, line2})) << "a work file kept by a failed append";
}

// Bytes of 0x80 and above in the channel names, units and records reach the CSV file
// and the lost-record report as they came, one byte each.
TEST_F(CsvConvert, LoggerBytesReachTheCsvFileAndTheReportAsTheyCame) {
    sf::ScheduleProgramText = QString::fromLatin1(
        "<A<1\"T\xE4mp\",\"\xB0"
        "C\",<2\"Cost\",\"\x80/m\xB3\",>>");
    const QString good = JobRecord(kTime1, u'A', {QString::fromLatin1("1.5\xB0"), QStringLiteral("2")});
    const QString bad = JobRecord(kTime2, u'A', {QString::fromLatin1("\xFF"), QStringLiteral("2")}, true);
    write(raw(), {good, bad});
    window().ConvertToCsv(1, 0);
    EXPECT_EQ(read(csvA()), QByteArray("Date,Time,uSec,T\xE4mp (\xB0"
                                       "C),Cost (\x80/m\xB3)\r\n") +
                                kTime1.toLatin1() + QByteArray(",1.5\xB0,2\r\n"));
    EXPECT_TRUE(read(report()).contains(bad.toLatin1() + "\r\n"));
}

TEST_F(CsvConvert, AScheduleWithoutChannelsGetsNoHeaderLine) {
    write(raw(), {JobRecord(kTime1, u'C', {QStringLiteral("7")})});
    window().ConvertToCsv(1, 2);
    EXPECT_EQ(read(path(QStringLiteral("C.csv"))), CrLf({kTime1 + QStringLiteral(",7")}));
}

TEST_F(CsvConvert, NoRawStreamGivesANewDataFileItsHeaderOnly) {
    window().ConvertToCsv(1, 0);
    EXPECT_EQ(read(csvA()), CrLf({kHeaderA}));
}

TEST_F(CsvConvert, ARecordOfAWrongLengthIsReportedWithTheRecordItself) {
    vms::Description[1] = QStringLiteral("North Pit");
    const QString bad = JobRecord(kTime2, u'A', {QStringLiteral("9"), QStringLiteral("9")}, true);
    write(raw(), {JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")}), bad,
                  JobRecord(kTime3, u'A', {QStringLiteral("3"), QStringLiteral("4")})});
    window().ConvertToCsv(1, 0);

    EXPECT_EQ(read(csvA()),
              CrLf({kHeaderA, kTime1 + QStringLiteral(",1,2"), kTime3 + QStringLiteral(",3,4")}));
    EXPECT_EQ(window().LostRecords, 1);
    const QStringList lines = QString::fromUtf8(read(report())).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{
                  QStringLiteral("Below is the nunmber of records unloaded by a VX422 and converted to CSV, "
                                 "during the last unload by KoHaul,"),
                  QStringLiteral("that had an incorrect length. These records were deleted and will not "
                                 "appear in the CSV data file. Incorrect "),
                  QStringLiteral("record lengths can be caused by the connection to a veloMiner being lost "
                                 "during an unload."),
                  QStringLiteral("Note that record lengths are not checked for VX722 series veloMiners."),
                  QString(), QStringLiteral("VX422 with the description North Pit")}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time of Unload = .+ \\d\\d:\\d\\d:\\d\\d$"))
                    .match(lines[6])
                    .hasMatch())
        << lines[6].toStdString();
    EXPECT_EQ(reportTail(), (QStringList{QString(), QStringLiteral("Number of Lost Records = 1"), QString(),
                                         kListTitle, bad, QString()}));
}

TEST_F(CsvConvert, ARecordWithAnImpossibleDateIsReportedAndCountedWithALogLine) {
    const QString bad = JobRecord(QStringLiteral("2026/13/05,00:01:00,0.250000"), u'A',
                                  {QStringLiteral("9"), QStringLiteral("9")});
    write(raw(), {JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")}), bad});
    window().ConvertToCsv(1, 0);

    EXPECT_EQ(read(csvA()), CrLf({kHeaderA, kTime1 + QStringLiteral(",1,2")}));
    EXPECT_EQ(window().LostRecords, 1);
    EXPECT_EQ(reportTail(), (QStringList{QString(), QStringLiteral("Number of Lost Records = 1"), QString(),
                                         kListTitle, bad, QString()}));
    EXPECT_EQ(log().count(QStringLiteral("1 Records could not be Converted to CSV : see ") + report()), 1)
        << log().toStdString();
}

TEST_F(CsvConvert, TheReportCountsAndListsTheLoggersEarlierSchedulesToo) {
    const QString badA = JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")}, true);
    const QString badB = JobRecord(kTime2, u'B', {QStringLiteral("3")}, true);
    write(raw(), {badA});
    window().ConvertToCsv(1, 0);
    write(raw(), {badB, JobRecord(kTime3, u'B', {QStringLiteral("4")})});
    window().ConvertToCsv(1, 1);

    EXPECT_EQ(reportTail(), (QStringList{QString(), QStringLiteral("Number of Lost Records = 2"), QString(),
                                         kListTitle, badA, badB, QString()}));
    // The next logger starts a list of its own.
    window().LostRecords = 0;
    write(raw(), {badB});
    window().ConvertToCsv(1, 1);
    EXPECT_EQ(reportTail(), (QStringList{QString(), QStringLiteral("Number of Lost Records = 1"), QString(),
                                         kListTitle, badB, QString()}));
}

// The report of the earlier schedules saved over (from a copy, with a line of the user's) before
// the next one continues it: not the one written, so its list is not read; the next schedule's
// records are listed alone, and the log names the report.
TEST_F(CsvConvert, AReportNotAsWrittenIsNotContinued) {
    const QString badA = JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")}, true);
    const QString badB = JobRecord(kTime2, u'B', {QStringLiteral("3")}, true);
    write(raw(), {badA});
    window().ConvertToCsv(1, 0);
    const QByteArray saved = read(report()) + "a line of the user's\r\n";
    {
        QFile copy(report() + QStringLiteral(".copy"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        ASSERT_EQ(copy.write(saved), saved.size());
    }
    ASSERT_TRUE(QFile::remove(report()) && QFile::rename(report() + QStringLiteral(".copy"), report()));
    write(raw(), {badB});
    EXPECT_FALSE(window().ConvertToCsv(1, 1));

    EXPECT_EQ(reportTail(), (QStringList{QString(), QStringLiteral("Number of Lost Records = 2"), QString(),
                                         kListTitle, badB, QString()}));
    EXPECT_EQ(
        log().count(QStringLiteral("The File ") + report() +
                    QStringLiteral(" is not as this Unload wrote it (another File stands at its name)")),
        1)
        << log().toStdString();
}

TEST_F(CsvConvert, AStoppedTransferIsConvertedAllTheSame) {
    modUnloadState::StopRequested = true;
    write(raw(), {JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")})});
    window().ConvertToCsv(1, 0);
    EXPECT_EQ(read(csvA()), CrLf({kHeaderA, kTime1 + QStringLiteral(",1,2")}));
    EXPECT_FALSE(exists(raw()));
}

// Its records come again (the time stays before them): the raw stream is of no more use.
TEST_F(CsvConvert, ADataFileThatCannotBeWrittenSaysSoAndTheRawStreamGoes) {
    QDir().mkpath(csvA());  // a folder where the data file should be
    write(raw(), {JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")})});
    window().ConvertToCsv(1, 0);

    EXPECT_FALSE(exists(raw()));
    EXPECT_TRUE(modMessages::ErrorShown);
    EXPECT_EQ(log().count(QStringLiteral(" when writing to ") + csvA()), 1) << log().toStdString();
}

// A database work file that fails: the data file is cut back with it, and the last-unload
// time moves only as far as both files hold the records.
TEST_F(CsvConvert, ADatabaseWorkFileThatFailsMovesNoTimePastWhatItHolds) {
    vms::MdbOutput[1] = QStringLiteral("1");
    modOptions::SaveToOneFile = true;
    // A work file kept from a failed database step, past a file size limit: every write
    // to it fails, as on a full disk, while the small files take theirs.
    const QString work = loggerDir() + QStringLiteral("temp0");
    write(work, {kHeaderA, QString(64 * 1024, QLatin1Char('x'))});
    const QByteArray kept = read(work);
    const QString record = JobRecord(kTime1, u'A', {QStringLiteral("1"), QStringLiteral("2")});
    write(raw(), {record});
    modReceive::StartTransfer();
    modReceive::RecordsWritten = 1;
    modReceive::LatestRecord = record;
    window().SaveUlastTime(1, 0);
    {
        const testenv::FileSizeLimit limit(32 * 1024);
        window().ConvertToCsv(1, 0);
    }

    EXPECT_FALSE(exists(path(QStringLiteral("VX422A.ini"))));
    EXPECT_EQ(read(csvA()), QByteArray()) << "the data file holds no record the work file lacks";
    EXPECT_EQ(read(work), kept);
    EXPECT_FALSE(exists(raw()));
    EXPECT_EQ(log().count(QStringLiteral(" when writing to ") + work), 1) << log().toStdString();
}

}  // namespace
