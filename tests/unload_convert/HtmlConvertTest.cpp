// The schedule's HTML page: the rolling window of its last rows and the page built
// from it.

#include <QDir>
#include <QFile>

#include "tests/unload_convert/ConvertFixture.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modMessages.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace converttest;
namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

const QString kPageStart = QStringLiteral(
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
    "<table border=\"1\">");
const QString kPageEnd = QStringLiteral("</table></html>");

class HtmlConvert : public ConvertTest {
protected:
    QString htmlData(QChar letter = u'A') const {
        return path(QStringLiteral("html/htmldata%1.txt").arg(letter));
    }
    QString csvData(QChar letter = u'A') const {
        return path(QStringLiteral("html/htmlcsvdata%1.txt").arg(letter));
    }
    QString windowFile(QChar letter = u'A') const {
        return path(QStringLiteral("html/htmlwindow%1.txt").arg(letter));
    }
    QString page(QChar letter = u'A') const { return path(QStringLiteral("html/%1.htm").arg(letter)); }
    frmSmart& window() { return frmSmart::instance(); }

    // n older-series rows "dd/01/2026,hh:00:00,v", numbered from first.
    static QStringList OlderRows(int first, int n) {
        QStringList rows;
        for (int k = first; k < first + n; ++k)
            rows << QStringLiteral("%1/01/2026,%2:00:00,%3")
                        .arg(1 + k / 24, 2, 10, QLatin1Char('0'))
                        .arg(k % 24, 2, 10, QLatin1Char('0'))
                        .arg(k);
        return rows;
    }
    static QString Row(const QString& line) {
        return QStringLiteral("<tr><td>") +
               QString(line).replace(QLatin1Char(','), QStringLiteral("</td><td>")) +
               QStringLiteral("</td></tr>");
    }
    static QStringList Rows(const QStringList& lines) {
        QStringList rows;
        for (const QString& line : lines)
            rows << Row(line);
        return rows;
    }
};

TEST_F(HtmlConvert, AJobBasedPageShowsTheHeaderAndTheAcceptedRecords) {
    Logger(QStringLiteral("VX422"));
    const QString t1 = QStringLiteral("2026/01/05,00:00:00,0.000000");
    const QString t2 = QStringLiteral("2026/01/05,00:01:00,0.000000");
    write(htmlData(),
          {JobRecord(t1, u'A', {QStringLiteral("1.5"), QStringLiteral("2.5")}),
           JobRecord(t2, u'A', {QStringLiteral("9"), QStringLiteral("9")}, true),
           JobRecord(t2, u'A', {QStringLiteral("1.6"), QStringLiteral("2.6")}), JobEndRecord(t2, u'A')});
    window().ConvertToHtml(1, 0);

    EXPECT_EQ(QString::fromUtf8(read(page())),
              QString::fromUtf8(
                  CrLf({kPageStart,
                        QStringLiteral("<tr><td>Date</td><td>Time</td><td>uSec</td><td>Temp (degC)</td>"
                                       "<td>Flow (l/s)</td></tr>"),
                        QStringLiteral("<tr><td>2026/01/05</td><td>00:00:00</td><td>0.000000</td><td>1.5"
                                       "</td><td>2.5</td></tr>"),
                        QStringLiteral("<tr><td>2026/01/05</td><td>00:01:00</td><td>0.000000</td><td>1.6"
                                       "</td><td>2.6</td></tr>"),
                        kPageEnd})));
    EXPECT_EQ(read(windowFile()), CrLf({t1 + QStringLiteral(",1.5,2.5"), t2 + QStringLiteral(",1.6,2.6")}));
    EXPECT_FALSE(exists(htmlData()));
    EXPECT_FALSE(exists(csvData()));
    // The CSV conversion counts records of a wrong length; the page only leaves them out.
    EXPECT_EQ(window().LostRecords, 0);
}

// HtmlRows against a window of 25 rows and 5 new ones: the page keeps the last rows.
TEST_F(HtmlConvert, ThePageShowsTheLastRowsOfThisAndEarlierUnloads) {
    const int limits[] = {10, 30, 1, 0};
    for (const int rows : limits) {
        SCOPED_TRACE(rows);
        Logger(QStringLiteral("VX722"), rows);
        write(windowFile(), OlderRows(0, 25));
        write(htmlData(), OlderRows(25, 5));
        window().ConvertToHtml(1, 0);

        const QStringList kept = OlderRows(std::max(0, 30 - rows), std::min(rows, 30));
        EXPECT_EQ(read(windowFile()), CrLf(kept));
        EXPECT_EQ(read(page()),
                  CrLf(QStringList{kPageStart, Row(QStringLiteral("Date,Time,Temp (degC),Flow (l/s)"))} +
                       Rows(kept) + QStringList{kPageEnd}));
        EXPECT_FALSE(exists(htmlData()));
    }
}

// Rows far more than one block of the files apart, between lines that are no rows and
// lines ended by LF alone: the window keeps exactly the last rows of both files.
TEST_F(HtmlConvert, TheLastRowsAreFoundAcrossTheWholeOfLongFiles) {
    const QStringList earlier = OlderRows(0, 2000);
    const QStringList fresh = OlderRows(2000, 5000);
    auto withNoise = [](const QStringList& rows) {
        QByteArray bytes;
        for (qsizetype k = 0; k < rows.size(); ++k) {
            if (k % 700 == 0) bytes += "Date,Time,Temp (degC),Flow (l/s)\r\n\r\nab\r\n";
            bytes += rows[k].toLatin1() + (k % 3 == 0 ? "\n" : "\r\n");
        }
        return bytes;
    };
    const QStringList all = earlier + fresh;
    for (const int rows : {1, 3000, 4999, 5000, 5001, 6500, 7000, 9000}) {
        SCOPED_TRACE(rows);
        Logger(QStringLiteral("VX722"), rows);
        {
            // The window of earlier unloads; the rows of this transfer.
            QFile out(windowFile());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(withNoise(earlier));
        }
        QFile::remove(htmlData());
        append(htmlData(), withNoise(fresh));
        window().ConvertToHtml(1, 0);
        EXPECT_EQ(read(windowFile()), CrLf(all.mid(std::max<qsizetype>(0, all.size() - rows))));
    }
}

// The page of the last rows reads the end of the transfer's file, never its whole: a file
// that begins with gigabytes without a line end still gives its page at once.
TEST_F(HtmlConvert, ThePageReadsOnlyTheEndOfTheTransfer) {
    Logger(QStringLiteral("VX422"), 2);
    const QString t = QStringLiteral("2026/01/05,00:0%1:00,0.000000");
    {
        QFile out(htmlData());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A hole in the file (what failed pages left): no disk is used for it, but a reader
        // from the start reads it all.
        ASSERT_TRUE(out.resize(qint64(8) << 30));
    }
    QByteArray transfer = "\r\n";
    for (int k = 0; k < 4; ++k)
        transfer += JobRecord(t.arg(k), u'A', {QString::number(k), QStringLiteral("0")}).toLatin1() + "\r\n";
    transfer += JobEndRecord(t.arg(4), u'A').toLatin1() + "\r\n";
    append(htmlData(), transfer);
    window().ConvertToHtml(1, 0);
    EXPECT_EQ(read(windowFile()),
              CrLf({t.arg(2) + QStringLiteral(",2,0"), t.arg(3) + QStringLiteral(",3,0")}));
    EXPECT_FALSE(exists(htmlData()));
}

TEST_F(HtmlConvert, HeaderLinesInTheRowsNeverTakeTheirPlaceInTheWindow) {
    Logger(QStringLiteral("VX422"), 3);
    const QString t = QStringLiteral("2026/01/05,00:0%1:00,0.000000");
    QStringList rows;
    for (int k = 0; k < 4; ++k) {
        write(htmlData(), {JobRecord(t.arg(k), u'A', {QString::number(k), QStringLiteral("0")})});
        window().ConvertToHtml(1, 0);
        rows << t.arg(k) + QStringLiteral(",%1,0").arg(k);
    }
    EXPECT_EQ(read(windowFile()), CrLf(rows.mid(1)));
}

TEST_F(HtmlConvert, TextFromTheLoggerIsEscapedInThePage) {
    Logger(QStringLiteral("VX722"));
    sf::ScheduleProgramText = QStringLiteral("<A<1\"A&B>C\",\"m&s\",>>");
    write(htmlData(), {QStringLiteral("05/01/2026,00:00:00,<script>&\"x\"")});
    window().ConvertToHtml(1, 0);
    EXPECT_EQ(
        read(page()),
        CrLf({kPageStart,
              QStringLiteral("<tr><td>Date</td><td>Time</td><td>A&amp;B&gt;C (m&amp;s)</td></tr>"),
              QStringLiteral("<tr><td>05/01/2026</td><td>00:00:00</td><td>&lt;script&gt;&amp;&quot;x&quot;"
                             "</td></tr>"),
              kPageEnd}));
}

// The page holds the logger's bytes as they came and names the character set they are in.
TEST_F(HtmlConvert, ThePageHoldsTheLoggersBytesInTheCharacterSetItNames) {
    Logger(QStringLiteral("VX722"));
    sf::ScheduleProgramText = QString::fromLatin1(
        "<A<1\"T\xE4mp\",\"\xB0"
        "C\",>>");
    write(htmlData(), {QString::fromLatin1("05/01/2026,00:00:00,21\xB0")});
    window().ConvertToHtml(1, 0);
    EXPECT_EQ(read(windowFile()), QByteArray("05/01/2026,00:00:00,21\xB0\r\n"));
    EXPECT_EQ(read(page()),
              CrLf({kPageStart,
                    QString::fromLatin1("<tr><td>Date</td><td>Time</td><td>T\xE4mp (\xB0"
                                        "C)</td></tr>"),
                    QString::fromLatin1("<tr><td>05/01/2026</td><td>00:00:00</td><td>21\xB0</td></tr>"),
                    kPageEnd}));
}

TEST_F(HtmlConvert, ShortAndEmptyLinesAreNoRows) {
    Logger(QStringLiteral("VX722"));
    write(htmlData(), {QString(), QStringLiteral("ab"), OlderRows(0, 1)[0], QString(), OlderRows(1, 1)[0]});
    window().ConvertToHtml(1, 0);
    EXPECT_EQ(read(windowFile()), CrLf(OlderRows(0, 2)));
}

TEST_F(HtmlConvert, WithoutNewRowsThePageIsRewrittenFromTheWindow) {
    Logger(QStringLiteral("VX722"));
    sf::ScheduleProgramText = QStringLiteral("<A>");
    write(windowFile(), OlderRows(0, 2));
    window().ConvertToHtml(1, 0);
    EXPECT_EQ(read(page()), CrLf(QStringList{kPageStart} + Rows(OlderRows(0, 2)) + QStringList{kPageEnd}));
}

TEST_F(HtmlConvert, AWindowThatCannotBeWrittenKeepsTheNewRowsForTheNextUnload) {
    Logger(QStringLiteral("VX722"));
    QDir().mkpath(windowFile());  // a folder where the window file should be
    write(htmlData(), OlderRows(0, 2));
    window().ConvertToHtml(1, 0);
    EXPECT_EQ(read(htmlData()), CrLf(OlderRows(0, 2)));
    EXPECT_TRUE(modMessages::ErrorShown);
    EXPECT_EQ(log().count(windowFile()), 1) << log().toStdString();
}

}  // namespace
