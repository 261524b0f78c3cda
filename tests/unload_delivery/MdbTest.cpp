#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/Database.h"
#include "tests/peers/SqliteTool.h"
#include "tests/unload_delivery/DeliveryTest.h"
#include "unload/delivery/modMDB.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

using modMDB::MdbLogger;
using modMDB::MdbSchedule;

using peers::Sqlite3;

namespace {

const QString kHeaderA = QStringLiteral("Date,Time,uSec,Temp (C)\r\n");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MdbTest : public deliverytest::DeliveryTest {
protected:
    MdbTest() {
        QDir().mkpath(home.file(QStringLiteral("Tank1")));
        logger.databasePath = home.file(QStringLiteral("Tank1/Tank1.mdb"));
        logger.description = QStringLiteral("Tank1");
        // A: default name; B: selected without a header yet; C: not selected; X: own name.
        logger.schedules = {
            {0, QLatin1Char('A'), true, false, true, QStringLiteral("0"), kHeaderA},
            {1, QLatin1Char('B'), true, true, true, QString(), QString()},
            {2, QLatin1Char('C'), false, false, true, QString(), QStringLiteral("Date,Time,uSec,Flow\r\n")},
            {11, QLatin1Char('X'), true, false, true, QStringLiteral("Extremes"),
             QStringLiteral("Date,Time,uSec,Max,Min\r\n")},
        };
    }
    QString Tables() const {
        return Sqlite3(logger.databasePath, QStringLiteral("SELECT name FROM sqlite_master ORDER BY rowid"));
    }
    QString Rows(const QString& table) const {
        return Sqlite3(logger.databasePath, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    }
    MdbLogger logger;
};

}  // namespace

TEST_F(MdbTest, TheDatabaseGetsATablePerSelectedScheduleWithAHeader) {
    modMDB::CreateMdbDatabase(logger, true);
    EXPECT_FALSE(QFile::exists(logger.databasePath)) << "no data in the run: no database";

    modMDB::CreateMdbDatabase(logger, false);
    EXPECT_EQ(Tables(), QStringLiteral("Schedule A\nExtremes"));
    EXPECT_EQ(Sqlite3(logger.databasePath,
                      QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info('Schedule A')")),
              QStringLiteral("Date DATETIME\nTime DATETIME\nuSec DOUBLE\nTemp (C) DOUBLE"));

    // A database that exists is kept as it is, without a box.
    logger.schedules[0].header = QStringLiteral("Date,Time,Other\r\n");
    modMDB::CreateMdbDatabase(logger, false);
    EXPECT_EQ(Tables(), QStringLiteral("Schedule A\nExtremes"));
    EXPECT_TRUE(BoxTexts().isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("Creating Access Database ...")));
}

TEST_F(MdbTest, RowsOfEachUnloadAreAppendedAndAMissingTableIsAdded) {
    modMDB::CreateMdbDatabase(logger, false);
    const QString first = WriteFile(QStringLiteral("Tank1/first.csv"),
                                    "Date,Time,uSec,Temp (C)\r\n2026/12/13,10:00:00,0.000001,21.5\r\n"
                                    "2026/12/13,10:01:00,0.000002,21.75\r\n");
    modMDB::AddCsvToMdb(logger, 0, first, false, kHeaderA);
    const QString second =
        WriteFile(QStringLiteral("Tank1/temp0"),
                  "Date,Time,uSec\r\n2026/12/13,10:02:00,0.5\r\n2026/12/13,10:03:00,n/a,9,extra\r\n");
    modMDB::AddCsvToMdb(logger, 0, second, true, kHeaderA);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")),
              QStringLiteral("2026-12-13|10:00:00|1.0e-06|21.5\n2026-12-13|10:01:00|2.0e-06|21.75\n"
                             "2026-12-13|10:02:00|0.5|\n2026-12-13|10:03:00||9.0"));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second)) << "the work file goes after its append";
    // The value that did not convert and the value without a column are reported.
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].startsWith(QStringLiteral("More values than fields")))
        << BoxTexts()[0].toStdString();

    // Schedule B now has data and a header but no table yet: the append adds it.
    boxes.clear();
    logger.schedules[1].noData = false;
    logger.schedules[1].header = QStringLiteral("Date,Time,uSec,Level\r\n");
    modMDB::AddCsvToMdb(
        logger, 1,
        WriteFile(QStringLiteral("Tank1/b.csv"), "Date,Time,uSec,Level\n2026/12/13,11:00:00,0,3\n"), false,
        logger.schedules[1].header);
    EXPECT_EQ(Rows(QStringLiteral("Schedule B")), QStringLiteral("2026-12-13|11:00:00|0.0|3.0"));
    EXPECT_TRUE(BoxTexts().isEmpty());

    // No header line: reported, nothing appended, the work file still goes.
    const QString headless = WriteFile(QStringLiteral("Tank1/temp1"), "2026/12/13,12:00:00,0,4\r\n");
    modMDB::AddCsvToMdb(logger, 1, headless, true, logger.schedules[1].header);
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Header not present in CSV file for MDB.     ")});
    EXPECT_FALSE(QFile::exists(headless));
    EXPECT_EQ(Rows(QStringLiteral("Schedule B")), QStringLiteral("2026-12-13|11:00:00|0.0|3.0"));

    // Nothing happens for a schedule without data, a replay schedule or an empty run header.
    boxes.clear();
    const QString more =
        WriteFile(QStringLiteral("Tank1/more.csv"), "Date,Time,uSec,Max,Min\r\n1,2,3,4,5\r\n");
    logger.schedules[3].csvOutput = false;
    modMDB::AddCsvToMdb(logger, 11, more, false, kHeaderA);
    modMDB::AddCsvToMdb(logger, 0, more, false, QString());
    EXPECT_EQ(Rows(QStringLiteral("Extremes")), QString());
}

// A work file that a failed append kept, and that the next unload appended to, holds a
// second header in its middle: it is a header, not a row. The logger's bytes are read as
// the characters they stand for, so the header still matches its table.
TEST_F(MdbTest, AKeptWorkFileAppendsItsRowsUnderItsHeaderInTheLoggersCodePage) {
    logger.schedules[0].header = QString::fromUtf8("Date,Time,uSec,Temp (°C),Cost (€/m³)\r\n");
    modMDB::CreateMdbDatabase(logger, false);
    const QByteArray header =
        "Date,Time,uSec,Temp (\xB0"
        "C),Cost (\x80/m\xB3)\r\n";
    const QString work =
        WriteFile(QStringLiteral("Tank1/temp0"),
                  header + "2026/12/13,10:00:00,0,21.5,3\r\n" + header + "2026/12/13,10:01:00,0,21.75,4\r\n");
    modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header);
    EXPECT_EQ(BoxTexts(), QStringList());
    EXPECT_EQ(
        Sqlite3(logger.databasePath, QStringLiteral("SELECT name FROM pragma_table_info('Schedule A')")),
        QString::fromUtf8("Date\nTime\nuSec\nTemp (°C)\nCost (€/m³)"));
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")),
              QStringLiteral("2026-12-13|10:00:00|0.0|21.5|3.0\n2026-12-13|10:01:00|0.0|21.75|4.0"));
    EXPECT_FALSE(QFile::exists(work));
}

// A work file is set aside before its rows are stored; one that cannot be (an immutable
// file, which not even root can rename) keeps its rows waiting. A set-aside file whose rows
// the database holds but that cannot be deleted holds every later append back: once another
// commit took its receipt away, its rows would come in a second time.
TEST_F(MdbTest, AWorkFileThatCannotBeSetAsideOrDeletedHoldsTheAppendsBack) {
    modMDB::CreateMdbDatabase(logger, false);
    const QByteArray rows = kHeaderA.toLatin1() + "2026/12/13,10:00:00,0,21.5\r\n";
    const QString work = WriteFile(QStringLiteral("Tank1/temp0"), rows);
    const QString aside = work + QStringLiteral(".storing");
    // An immutable file cannot be renamed or deleted, not even by root.
    auto immutable = [](const QString& path, bool on) {
        return QProcess::execute(QStringLiteral("chattr"),
                                 {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    };
    if (!immutable(work, true)) GTEST_SKIP() << "no file can be made immutable here";
    modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header);
    immutable(work, false);
    EXPECT_EQ(BoxTexts(),
              QStringList{QStringLiteral("Cannot set aside the work file ") + work + QStringLiteral(" (") +
                          QString::fromLocal8Bit(std::strerror(EPERM)) + QStringLiteral(").     ")});
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QString());
    EXPECT_EQ(ReadAll(work), rows);

    boxes.clear();
    modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header);
    ASSERT_EQ(Rows(QStringLiteral("Schedule A")), QStringLiteral("2026-12-13|10:00:00|0.0|21.5"));
    ASSERT_FALSE(QFile::exists(work) || QFile::exists(aside));
    // As a run that ended between the commit and the deletion leaves it, and undeletable.
    WriteFile(QStringLiteral("Tank1/temp0.storing"), rows);
    ASSERT_TRUE(immutable(aside, true));
    const QString extremes =
        WriteFile(QStringLiteral("Tank1/temp11"), "Date,Time,uSec,Max,Min\r\n2026/12/14,04:00:00,0,4,-4\r\n");
    modMDB::AddCsvToMdb(logger, 11, extremes, true, logger.schedules[3].header);
    immutable(aside, false);
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Cannot delete the work file ") + aside +
                                      QStringLiteral(" : its rows are in the database already.     ")});
    EXPECT_EQ(Rows(QStringLiteral("Extremes")), QString()) << "held back";

    boxes.clear();
    modMDB::AddCsvToMdb(logger, 11, extremes, true, logger.schedules[3].header);
    EXPECT_EQ(BoxTexts(), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("Extremes")), QStringLiteral("2026-12-14|04:00:00|0.0|4.0|-4.0"));
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QStringLiteral("2026-12-13|10:00:00|0.0|21.5"));
    EXPECT_TRUE(Log().contains(QStringLiteral("The Rows of ") + aside +
                               QStringLiteral(" were Stored already : the file is Deleted")));
    EXPECT_EQ(QDir(home.file(QStringLiteral("Tank1"))).entryList({QStringLiteral("temp*")}), QStringList());
}

// A row the database refuses stores none of the work file's rows and keeps the file, so
// the next unload brings every row once.
TEST_F(MdbTest, ARefusedRowKeepsTheWholeWorkFileForTheNextUnload) {
    modMDB::CreateMdbDatabase(logger, false);
    const QByteArray rows =
        kHeaderA.toLatin1() + "2026/12/13,10:00:00,0,21.5\r\n2026/12/13,10:01:00,0,99\r\n";
    const QString work = WriteFile(QStringLiteral("Tank1/temp0"), rows);
    Sqlite3(logger.databasePath, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"Schedule A\" "
                                                "WHEN NEW.\"Temp (C)\" = 99 BEGIN SELECT RAISE(ABORT, 'disk "
                                                "refused'); END;"));
    modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QString()) << "nothing of the file is stored";
    EXPECT_EQ(ReadAll(work + QStringLiteral(".storing")), rows) << "set aside, whole";
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].contains(QStringLiteral("disk refused"))) << BoxTexts()[0].toStdString();

    Sqlite3(logger.databasePath, QStringLiteral("DROP TRIGGER refuse;"));
    modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")),
              QStringLiteral("2026-12-13|10:00:00|0.0|21.5\n2026-12-13|10:01:00|0.0|99.0"));
    EXPECT_EQ(QDir(home.file(QStringLiteral("Tank1"))).entryList({QStringLiteral("temp*")}), QStringList());
}

// The files a store that was cut short leaves (a run killed, the power gone) are found
// by the next append: the database's receipt tells whether their rows were stored, and
// each row is stored once, those that waited longest first. The receipt is the set-aside
// file's, not its bytes': the same bytes may come again (a logger unloaded whole each time
// that logged nothing new) and are stored again.
TEST_F(MdbTest, WhatAStoreCutShortLeavesIsStoredOnce) {
    const QByteArray first =
        kHeaderA.toLatin1() + "2026/12/13,10:00:00,0,21.5\r\n2026/12/14,10:01:00,0,4\r\n";
    const QByteArray second = kHeaderA.toLatin1() + "2026/12/15,10:02:00,0,22\r\n";
    const QByteArray extremes = "Date,Time,uSec,Max,Min\r\n2026/12/14,04:00:00,0,4,-4\r\n";
    const QString folder = home.file(QStringLiteral("Tank1/"));
    auto times = [this](const QString& table) {
        return Sqlite3(logger.databasePath,
                       QStringLiteral("SELECT Date || ' ' || Time FROM \"%1\" ORDER BY rowid").arg(table));
    };
    auto store = [this](int schedule, const QString& work) {
        const modMDB::MdbSchedule& s =
            *std::find_if(logger.schedules.begin(), logger.schedules.end(),
                          [schedule](const modMDB::MdbSchedule& each) { return each.index == schedule; });
        return modMDB::AddCsvToMdb(logger, schedule, work, true, s.header);
    };
    auto refuseRows = [this](bool on) {
        Sqlite3(logger.databasePath,
                on ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"Schedule A\" BEGIN SELECT "
                                    "RAISE(ABORT, 'refused'); END;")
                   : QStringLiteral("DROP TRIGGER refuse;"));
    };
    const struct {
        const char* what;
        std::function<void()> leave;  // from the first rows stored or not, as a run cut short leaves them
        QString expected;             // Schedule A after the next append of the second rows
    } cases[] = {
        {"stored, the set-aside file not yet deleted",
         [&] {
             store(0, WriteFile(QStringLiteral("Tank1/temp0"), first));
             WriteFile(QStringLiteral("Tank1/temp0.storing"), first);
         },
         QStringLiteral("2026-12-13 10:00:00\n2026-12-14 10:01:00\n2026-12-15 10:02:00")},
        {"set aside, not yet committed", [&] { WriteFile(QStringLiteral("Tank1/temp0.storing"), first); },
         QStringLiteral("2026-12-13 10:00:00\n2026-12-14 10:01:00\n2026-12-15 10:02:00")},
        {"the bytes stored last, set aside again and not yet committed",
         [&] {
             store(0, WriteFile(QStringLiteral("Tank1/temp0"), first));
             refuseRows(true);
             EXPECT_EQ(store(0, WriteFile(QStringLiteral("Tank1/temp0"), first)), modMDB::Appended::Waiting);
             EXPECT_EQ(ReadAll(folder + QStringLiteral("temp0.storing")), first);
             refuseRows(false);
         },
         QStringLiteral("2026-12-13 10:00:00\n2026-12-14 10:01:00\n2026-12-13 10:00:00\n"
                        "2026-12-14 10:01:00\n2026-12-15 10:02:00")},
        {"stored, then another schedule's commit before this schedule's next append",
         [&] {
             store(0, WriteFile(QStringLiteral("Tank1/temp0"), first));
             WriteFile(QStringLiteral("Tank1/temp0.storing"), first);
             store(11, WriteFile(QStringLiteral("Tank1/temp11"), extremes));
             EXPECT_EQ(times(QStringLiteral("Extremes")), QStringLiteral("2026-12-14 04:00:00"));
         },
         QStringLiteral("2026-12-13 10:00:00\n2026-12-14 10:01:00\n2026-12-15 10:02:00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        modMDB::CreateMdbDatabase(logger, false);
        c.leave();
        EXPECT_EQ(store(0, WriteFile(QStringLiteral("Tank1/temp0"), second)), modMDB::Appended::Stored);
        EXPECT_EQ(times(QStringLiteral("Schedule A")), c.expected);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("temp*")}), QStringList());
    }
    EXPECT_FALSE(BoxTexts().filter(QStringLiteral("refused")).isEmpty()) << "the refused commit is reported";
}

TEST_F(MdbTest, AChangedHeaderPutsTheDatabaseAsideOncePerRun) {
    modMDB::CreateMdbDatabase(logger, false);
    modMDB::AddCsvToMdb(
        logger, 0,
        WriteFile(QStringLiteral("Tank1/old.csv"), "Date,Time,uSec,Temp (C)\r\n2026/12/13,10:00:00,0,1\r\n"),
        false, kHeaderA);
    // An earlier copy of the same minute is never overwritten.
    const QString taken = modMDB::CopyPath(logger, QStringLiteral("13/12/26"), QStringLiteral("15:30:45"));
    EXPECT_EQ(taken, home.file(QStringLiteral("Tank1/13122615304Tank1.mdb")));
    WriteFile(QStringLiteral("Tank1/13122615304Tank1.mdb"), "earlier copy");
    EXPECT_EQ(modMDB::CopyPath(logger, QStringLiteral("13/12/26"), QStringLiteral("15:30:45")),
              home.file(QStringLiteral("Tank1/13122615304Tank1-2.mdb")));

    // The logger's program now reports temperature in kelvin: the header differs in one name.
    logger.schedules[0].header = QStringLiteral("Date,Time,uSec,Temp (K)\r\n");
    const QString changed =
        WriteFile(QStringLiteral("Tank1/temp0"), "Date,Time,uSec,Temp (K)\r\n2026/12/13,10:05:00,0,274\r\n");
    modMDB::AddCsvToMdb(logger, 0, changed, true, logger.schedules[0].header);
    EXPECT_TRUE(modMDB::MdbRestart);
    EXPECT_TRUE(QFile::exists(changed + QStringLiteral(".storing"))) << "the restart appends it again";
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].startsWith(QStringLiteral("Schedule A in the veloMiner program has changed")));
    const QStringList copies = QDir(home.file(QStringLiteral("Tank1")))
                                   .entryList({QStringLiteral("*Tank1*.mdb")}, QDir::Files, QDir::Name);
    ASSERT_EQ(copies.size(), 3)
        << copies.join(QLatin1Char(' ')).toStdString();  // live, earlier copy, new copy
    QString copy;
    for (const QString& name : copies)
        if (name != QLatin1String("Tank1.mdb") && name != QLatin1String("13122615304Tank1.mdb")) copy = name;
    EXPECT_EQ(Sqlite3(home.file(QStringLiteral("Tank1/")) + copy,
                      QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
              QStringLiteral("1"));
    EXPECT_EQ(
        Sqlite3(logger.databasePath, QStringLiteral("SELECT name FROM pragma_table_info('Schedule A')")),
        QStringLiteral("Date\nTime\nuSec\nTemp (K)"));

    // The restart appends into the new database.
    modMDB::MdbRestart = false;
    boxes.clear();
    modMDB::AddCsvToMdb(logger, 0, changed, true, logger.schedules[0].header);
    EXPECT_FALSE(modMDB::MdbRestart);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QStringLiteral("2026-12-13|10:05:00|0.0|274.0"));

    // A source that still does not fit its new table is reported, not replaced again.
    const QString odd = WriteFile(QStringLiteral("Tank1/odd.csv"), "Date,Time,uSec,Temp (F)\r\n1,2,3,4\r\n");
    modMDB::AddCsvToMdb(logger, 0, odd, false, logger.schedules[0].header);
    EXPECT_FALSE(modMDB::MdbRestart);
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].startsWith(QStringLiteral("The columns of table Schedule A do not match")));
    EXPECT_EQ(
        QDir(home.file(QStringLiteral("Tank1"))).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 3);
}

// Rows waited in the work file while the logger's program changed a column: the rows
// under the table's own header are stored, then the database is put aside for the new
// columns and the work file keeps only the rows under the new header, which the restart
// stores. Rows under a header that is neither the table's nor the new one are reported.
TEST_F(MdbTest, AWorkFileOfRowsUnderTwoHeadersStoresEachWhereItsColumnsAre) {
    modMDB::CreateMdbDatabase(logger, false);
    const QByteArray old = "Date,Time,uSec,Temp (C)\r\n";
    const QByteArray other = "Date,Time,uSec,Rain (mm)\r\n";
    const QByteArray now = "Date,Time,uSec,Temp (K)\r\n";
    const QString work =
        WriteFile(QStringLiteral("Tank1/temp0"),
                  old + "2026/12/13,10:00:00,0,1\r\n" + other + "2026/12/13,10:01:00,0,9\r\n" + old +
                      "2026/12/13,10:02:00,0,2\r\n" + now + "2026/12/13,10:03:00,0,275\r\n");
    logger.schedules[0].header = QString::fromLatin1(now);
    EXPECT_EQ(modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header),
              modMDB::Appended::Waiting);
    EXPECT_TRUE(modMDB::MdbRestart);
    const QStringList copies =
        QDir(home.file(QStringLiteral("Tank1"))).entryList({QStringLiteral("?*Tank1.mdb")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(
        Sqlite3(home.file(QStringLiteral("Tank1/")) + copies[0],
                QStringLiteral("SELECT Time || ' ' || \"Temp (C)\" FROM \"Schedule A\" ORDER BY rowid")),
        QStringLiteral("10:00:00 1.0\n10:02:00 2.0"));
    const QString aside = work + QStringLiteral(".storing");
    EXPECT_EQ(QFile(aside).size(), now.size() + 27) << "the rows of the new columns wait";
    ASSERT_EQ(BoxTexts().size(), 2) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(BoxTexts()[0],
              QStringLiteral("1 Row of ") + work +
                  QStringLiteral(" could not be Stored : their columns are no longer those of table "
                                 "Schedule A.     "));

    modMDB::MdbRestart = false;
    EXPECT_EQ(modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header),
              modMDB::Appended::Stored);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QStringLiteral("2026-12-13|10:03:00|0.0|275.0"));
    EXPECT_EQ(QDir(home.file(QStringLiteral("Tank1"))).entryList({QStringLiteral("temp*")}), QStringList());
}

// The same store cut short by a kill right after the rows of the old columns were committed
// (the database put aside since is the one that was killed): the next run takes those as
// stored and keeps the rest for the database of the new columns. No row lost, none twice.
TEST_F(MdbTest, AChangeOfColumnsCutShortAfterTheFirstCommitLosesAndRepeatsNothing) {
    modMDB::CreateMdbDatabase(logger, false);
    const QByteArray old = "Date,Time,uSec,Temp (C)\r\n";
    const QByteArray now = "Date,Time,uSec,Temp (K)\r\n";
    const QByteArray rows = old + "2026/12/13,10:00:00,0,1\r\n2026/12/14,10:01:00,0,4\r\n" + now +
                            "2026/12/15,10:02:00,0,275\r\n";
    const QString work = WriteFile(QStringLiteral("Tank1/temp0"), rows);
    logger.schedules[0].header = QString::fromLatin1(now);
    ASSERT_EQ(modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header),
              modMDB::Appended::Waiting);
    ASSERT_TRUE(modMDB::MdbRestart);
    const QDir folder(home.file(QStringLiteral("Tank1")));
    const QStringList copies = folder.entryList({QStringLiteral("?*Tank1.mdb")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // What the kill left: the database of the old columns, committed, and the file set aside whole.
    ASSERT_TRUE(QFile::remove(logger.databasePath));
    ASSERT_TRUE(QFile::rename(folder.filePath(copies[0]), logger.databasePath));
    WriteFile(QStringLiteral("Tank1/temp0.storing"), rows);

    modMDB::StartRun();
    for (int restarts = 0; restarts < 2; ++restarts) {
        modMDB::MdbRestart = false;
        modMDB::AddCsvToMdb(logger, 0, work, true, logger.schedules[0].header);
    }
    EXPECT_FALSE(modMDB::MdbRestart);
    EXPECT_TRUE(Log().contains(QStringLiteral(" under its earlier Columns were Stored already")))
        << Log().toStdString();
    const QStringList put = folder.entryList({QStringLiteral("?*Tank1.mdb")}, QDir::Files);
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(Sqlite3(folder.filePath(put[0]),
                      QStringLiteral("SELECT Date || ' ' || \"Temp (C)\" FROM \"Schedule A\"")),
              QStringLiteral("2026-12-13 1.0\n2026-12-14 4.0"));
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QStringLiteral("2026-12-15|10:02:00|0.0|275.0"));
    EXPECT_EQ(folder.entryList({QStringLiteral("temp*")}), QStringList());
}

// Rows of other schedules that the step stored before a schedule's columns changed (their
// work files gone with their commits) go into the new database too, in their order; a table
// made from its rows' own header (none built in this run) is made there for them; the rows
// of the changed table's old columns stay in the copy. A second change in the same step
// takes along what the first brought and what was stored since.
TEST_F(MdbTest, RowsStoredBeforeAChangeOfColumnsGoIntoTheNewDatabaseToo) {
    const QString headerX = QStringLiteral("Date,Time,uSec,Max,Min\r\n");
    logger.schedules[0].header.clear();
    modMDB::CreateMdbDatabase(logger, false);
    const QString workA = QStringLiteral("Tank1/temp0");
    const QString workX = QStringLiteral("Tank1/temp11");
    ASSERT_EQ(modMDB::AddCsvToMdb(logger, 0,
                                  WriteFile(workA,
                                            "Date,Time,uSec,Temp (C)\r\n2026/12/13,10:00:00,0,1\r\n"
                                            "2026/12/13,10:05:00,0,2.5\r\n"),
                                  true, kHeaderA),
              modMDB::Appended::Stored);
    ASSERT_EQ(modMDB::AddCsvToMdb(logger, 11,
                                  WriteFile(workX, "Date,Time,uSec,Max,Min\r\n2026/12/13,10:00:00,0,7,3\r\n"),
                                  true, headerX),
              modMDB::Appended::Stored);
    const QString rowsA = QStringLiteral("2026-12-13|10:00:00|0.0|1.0\n2026-12-13|10:05:00|0.0|2.5");

    // X's program now logs a mean as well.
    logger.schedules[3].header = QStringLiteral("Date,Time,uSec,Max,Min,Mean\r\n");
    const QString changedX =
        WriteFile(workX, "Date,Time,uSec,Max,Min,Mean\r\n2026/12/13,10:10:00,0,8,2,5.25\r\n");
    EXPECT_EQ(modMDB::AddCsvToMdb(logger, 11, changedX, true, logger.schedules[3].header),
              modMDB::Appended::Waiting);
    ASSERT_TRUE(modMDB::MdbRestart);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), rowsA);
    EXPECT_EQ(Rows(QStringLiteral("Extremes")), QString()) << "the old columns' row stays in the copy";
    modMDB::MdbRestart = false;
    EXPECT_EQ(modMDB::AddCsvToMdb(logger, 11, changedX, true, logger.schedules[3].header),
              modMDB::Appended::Stored);
    const QString rowX = QStringLiteral("2026-12-13|10:10:00|0.0|8.0|2.0|5.25");
    EXPECT_EQ(Rows(QStringLiteral("Extremes")), rowX);

    // Then A's program changes too, in the same step.
    logger.schedules[0].header = QStringLiteral("Date,Time,uSec,Temp (K)\r\n");
    const QString changedA = WriteFile(workA, "Date,Time,uSec,Temp (K)\r\n2026/12/13,10:15:00,0,275\r\n");
    EXPECT_EQ(modMDB::AddCsvToMdb(logger, 0, changedA, true, logger.schedules[0].header),
              modMDB::Appended::Waiting);
    ASSERT_TRUE(modMDB::MdbRestart);
    EXPECT_EQ(Rows(QStringLiteral("Extremes")), rowX);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QString());
    modMDB::MdbRestart = false;
    EXPECT_EQ(modMDB::AddCsvToMdb(logger, 0, changedA, true, logger.schedules[0].header),
              modMDB::Appended::Stored);
    EXPECT_EQ(Rows(QStringLiteral("Schedule A")), QStringLiteral("2026-12-13|10:15:00|0.0|275.0"));
    const QStringList copies = QDir(home.file(QStringLiteral("Tank1")))
                                   .entryList({QStringLiteral("?*Tank1*.mdb")}, QDir::Files, QDir::Name);
    ASSERT_EQ(copies.size(), 2) << copies.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(BoxTexts().filter(QStringLiteral("could not")).isEmpty())
        << BoxTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(home.file(QStringLiteral("Tank1"))).entryList({QStringLiteral("temp*")}), QStringList());
}

TEST(MdbNames, TableNamesAndHeaders) {
    EXPECT_EQ(modMDB::TableName({0, QLatin1Char('X'), true, false, true, QString(), QString()}),
              QStringLiteral("Schedule X"));
    EXPECT_EQ(modMDB::TableName({0, QLatin1Char('A'), true, false, true, QStringLiteral("0"), QString()}),
              QStringLiteral("Schedule A"));
    EXPECT_EQ(
        modMDB::TableName({0, QLatin1Char('A'), true, false, true, QStringLiteral("My Temps"), QString()}),
        QStringLiteral("My Temps"));
    EXPECT_EQ(modMDB::HeaderNames(QStringLiteral("Date,Time,uSec,Temp (C)\r\nignored,after")),
              (QStringList{QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("uSec"),
                           QStringLiteral("Temp (C)")}));
    const auto def = modMDB::TableDefinition(QStringLiteral("T"), QStringLiteral("Date,Time,uSec\r\n"));
    ASSERT_EQ(def.fields.size(), 3u);
    EXPECT_EQ(def.fields[1].type, platform::Database::FieldType::DateTime);
    EXPECT_EQ(def.fields[2].type, platform::Database::FieldType::Double);
}

// The run's database of a logger: in its output folder under the folder's own name, the
// schedules' rows from the work files where every unload's rows wait beside its data file.
TEST_F(MdbTest, TheRunsDatabaseLiesInTheLoggersOutputFolder) {
    namespace vms = modVeloMinerSettings;
    namespace files = modScheduleFiles;
    const QByteArray dataA = "Date,Time,uSec,Temp (degC)\r\n2026/01/05,00:00:00,0.25,1.5\r\n";
    UseLogger(QStringLiteral("::1"), QStringLiteral("VX422"), QStringLiteral("Tank #1/.."),
              QStringLiteral("out/Tank 1/"));
    UseSchedule(0, QStringLiteral("05012026000000A.csv"), dataA);
    WriteFile(QStringLiteral("out/Tank 1/temp0"), dataA);
    UseSchedule(11, QStringLiteral("05012026000000X.csv"), QByteArray(), false);
    vms::MdbTableNames[1][11] = QStringLiteral("Extremes");
    files::ScheduleCsvHeaders[0] = QStringLiteral("Date,Time,uSec,Temp (degC)\r\n");
    files::ScheduleCsvHeaders[11] = QStringLiteral("Date,Time,uSec,Max\r\n");
    files::CsvHeader = files::ScheduleCsvHeaders[11];

    const QString path = modMDB::LoggerDatabasePath(1);
    EXPECT_EQ(path, home.file(QStringLiteral("out/Tank 1/Tank 1.mdb")));
    modMDB::CreateMdbDatabase(path);
    modMDB::AddCsvToMdb(1, 0, path);
    modMDB::AddCsvToMdb(1, 11, path);
    EXPECT_EQ(Sqlite3(path, QStringLiteral("SELECT name FROM sqlite_master ORDER BY rowid")),
              QStringLiteral("Schedule A\nExtremes"));
    EXPECT_EQ(Sqlite3(path, QStringLiteral("SELECT * FROM \"Schedule A\"")),
              QStringLiteral("2026-01-05|00:00:00|0.25|1.5"));
    EXPECT_EQ(Sqlite3(path, QStringLiteral("PRAGMA application_id")), QStringLiteral("1"))
        << "the owner's key";
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();

    // The next unload's rows: the work file lies in the logger's own folder (no other
    // logger appends to it), and goes once they are stored.
    const QString work = WriteFile(QStringLiteral("out/Tank 1/temp0"),
                                   "Date,Time,uSec,Temp (degC)\r\n2026/01/05,00:01:00,0.5,1.75\r\n");
    modMDB::AddCsvToMdb(1, 0, path);
    EXPECT_FALSE(QFile::exists(work));
    EXPECT_EQ(Sqlite3(path, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("2"));

    // A logger without a description: its folder by link and model, the model's name.
    UseLogger(QStringLiteral("::2"), QStringLiteral("VX722"), QString(),
              QStringLiteral("out/ComPort3/VX722/"));
    EXPECT_EQ(modMDB::LoggerDatabasePath(1), home.file(QStringLiteral("out/ComPort3/VX722/VX722.mdb")));

    // Another logger whose description gives the same folder never writes into the
    // first one's database: its own carries its key.
    UseLogger(QStringLiteral("::9"), QStringLiteral("VX422"), QStringLiteral("Tank 1"),
              QStringLiteral("out/Tank 1/"));
    UseSchedule(0, QStringLiteral("05012026000000A.csv"), dataA);
    WriteFile(QStringLiteral("out/Tank 1/temp0"), dataA);
    files::ScheduleCsvHeaders[0] = QStringLiteral("Date,Time,uSec,Temp (degC)\r\n");
    const QString second = modMDB::LoggerDatabasePath(1);
    EXPECT_EQ(second, home.file(QStringLiteral("out/Tank 1/Tank 1_key9.mdb")));
    modMDB::CreateMdbDatabase(second);
    modMDB::AddCsvToMdb(1, 0, second);
    EXPECT_EQ(Sqlite3(second, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("1"));
    EXPECT_EQ(Sqlite3(path, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), QStringLiteral("2"));

    // Nothing while no data came, nor without an output folder.
    modRunState::NoDataFound = true;
    QFile::remove(second);
    modMDB::CreateMdbDatabase(second);
    EXPECT_FALSE(QFile::exists(second));
    files::LoggerDir.clear();
    EXPECT_EQ(modMDB::LoggerDatabasePath(1), QString());
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
}
