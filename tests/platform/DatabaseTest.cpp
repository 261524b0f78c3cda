/*
 * Exercises platform::Database against real files in a temporary home: each test creates or opens
 * a file, defines tables as TableDefs, appends rows given as strings, and reads them back with
 * Rows or Table. Several tests then check the file on their own through the sqlite3 peer tool.
 * Before that check, the Database is closed or destroyed, usually by ending a block scope. The
 * error number is the state the tests inspect. An append that only notes a bad value still returns
 * true, so the loops call ClearError before each case to keep every case's number its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <iterator>

#include "platform/Database.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/SqliteTool.h"

using platform::Database;
using Type = platform::Database::FieldType;

using peers::Sqlite3;

namespace {

// The four-field definition shared by several tests. Only the name varies, so a test can compare
// the field list that Table reports with the fields of a nameless copy.
Database::TableDef ScheduleTable(const QString& name) {
    return {name,
            {{QStringLiteral("Date"), Type::DateTime},
             {QStringLiteral("Time"), Type::DateTime},
             {QStringLiteral("uSec"), Type::Double},
             {QStringLiteral("Temp (C)"), Type::Double}}};
}

}  // namespace

TEST(Database, CreatesTablesAppendsRowsAndTheFileIsARealSqliteDatabase) {
    testenv::TempHome home;
    // The blank in the file name and the .mdb extension do not keep sqlite3 from reading the file
    // as its own format, as the later checks show.
    const QString path = home.root() + QStringLiteral("/Tank 1.mdb");
    {
        // The block ends the Database's life before the external tool opens the file.
        Database db;
        ASSERT_TRUE(db.Create(path)) << db.ErrorDescription().toStdString();
        ASSERT_TRUE(db.CreateTable(ScheduleTable(QStringLiteral("Schedule A"))));
        ASSERT_TRUE(db.CreateTable({QStringLiteral("Flows"), {{QStringLiteral("Date"), Type::DateTime}}}));
        EXPECT_EQ(db.TableNames(), (QStringList{QStringLiteral("Schedule A"), QStringLiteral("Flows")}));
        const auto def = db.Table(QStringLiteral("Schedule A"));
        ASSERT_TRUE(def);
        EXPECT_EQ(def->fields, ScheduleTable(QString()).fields);

        // Slashed dates, a six-place fraction and a decimal temperature are given as text; the
        // sqlite3 query below shows what the append turned them into.
        EXPECT_TRUE(db.AppendRow(QStringLiteral("Schedule A"),
                                 {QStringLiteral("2026/12/13"), QStringLiteral("15:30:45"),
                                  QStringLiteral("0.000001"), QStringLiteral("21.5")}));
        EXPECT_EQ(db.ErrorNumber(), 0);
        db.Close();
    }
    // Run on the closed file, so it judges what was written to disk, not what a live connection
    // holds.
    EXPECT_EQ(Sqlite3(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // typeof(uSec) shows that the column holds a REAL and not the text "0.000001". The date
    // "2026/12/13" comes back as "2026-12-13", so dates are rewritten in dashed year-first form as
    // they are stored.
    EXPECT_EQ(
        Sqlite3(path, QStringLiteral("SELECT Date, Time, typeof(uSec), \"Temp (C)\" FROM \"Schedule A\"")),
        QStringLiteral("2026-12-13|15:30:45|real|21.5"));

    // Opened again, the rows go on after the earlier ones.
    Database db;
    // Reopening an existing file keeps its tables; the append adds a second row instead of
    // replacing the first.
    ASSERT_TRUE(db.Open(path));
    EXPECT_TRUE(
        db.AppendRow(QStringLiteral("Schedule A"), {QStringLiteral("2026/12/13"), QStringLiteral("15:31:00"),
                                                    QStringLiteral("1e-3"), QStringLiteral("-4")}));
    const auto rows = db.Rows(QStringLiteral("Schedule A"));
    ASSERT_EQ(rows.size(), 2u);
    // "1e-3" reads back as the double 0.001 and "-4" as -4.0, while Date and Time come back as
    // strings.
    EXPECT_EQ(rows[1], (QVariantList{QStringLiteral("2026-12-13"), QStringLiteral("15:31:00"), 0.001, -4.0}));
}

// A value that will not convert is stored as null and sets an error number, but AppendRow still
// returns true and the row is kept.
TEST(Database, ValuesThatDoNotConvertStayEmptyAndAreNotedButTheRowIsStored) {
    testenv::TempHome home;
    Database db;
    ASSERT_TRUE(db.Create(home.root() + QStringLiteral("/d.mdb")));
    ASSERT_TRUE(db.CreateTable(ScheduleTable(QStringLiteral("Schedule B"))));
    struct Case {
        QStringList values;
        QVariantList stored;
        int error;
    };
    // A default QVariant marks a field expected to be null.
    const QVariant null;
    // Cases, in order. First, 13 cannot be a month, " 2.5 " is trimmed and "9:05" becomes
    // "09:05:00". Second, 30 February, hour 25, an empty string and "abc" all fail and set
    // kErrConversion. Third, a date with a time fills only the first field and leaves the rest
    // null without error. Fourth, a fifth value has no field, so kErrItemNotFound is set while the
    // first four are stored. Fifth, an empty list gives an all-null row.
    const std::vector<Case> cases = {
        {{QStringLiteral("13/12/2026"), QStringLiteral("9:05"), QStringLiteral(" 2.5 "), QStringLiteral("3")},
         {QStringLiteral("2026-12-13"), QStringLiteral("09:05:00"), 2.5, 3.0},
         0},
        {{QStringLiteral("2026-02-30"), QStringLiteral("25:00:00"), QString(), QStringLiteral("abc")},
         {null, null, null, null},
         Database::kErrConversion},
        {{QStringLiteral("2026/12/13 10:11:12")},
         {QStringLiteral("2026-12-13 10:11:12"), null, null, null},
         0},
        {{QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), QStringLiteral("1"), QStringLiteral("2"),
          QStringLiteral("extra")},
         {QStringLiteral("2026-12-13"), QStringLiteral("10:00:00"), 1.0, 2.0},
         Database::kErrItemNotFound},
        {{}, {null, null, null, null}, 0},
    };
    for (const Case& c : cases) {
        // Without this, a case expecting 0 could see a number left by the case before it.
        db.ClearError();
        EXPECT_TRUE(db.AppendRow(QStringLiteral("Schedule B"), c.values));
        EXPECT_EQ(db.ErrorNumber(), c.error) << c.values.join(QLatin1Char(',')).toStdString();
    }
    const auto rows = db.Rows(QStringLiteral("Schedule B"));
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(rows[i].size(), cases[i].stored.size());
        for (qsizetype k = 0; k < rows[i].size(); ++k) {
            // Null-ness is compared first, because a null and an empty string have the same
            // toString and could not be told apart.
            EXPECT_EQ(rows[i][k].isNull(), cases[i].stored[k].isNull()) << "row " << i << " field " << k;
            if (!cases[i].stored[k].isNull()) {
                EXPECT_EQ(rows[i][k].toString(), cases[i].stored[k].toString())
                    << "row " << i << " field " << k;
            }
        }
    }
}

// Dates, times and numbers in the forms loggers and users write, read the same whichever
// way they are read; rows go into two tables in turn through their prepared inserts.
TEST(Database, EveryFormOfAValueIsStoredAsItReads) {
    // Each string goes into both tables, once as the second field of "When" and once alone in
    // "Other". The two forms must read the same.
    testenv::TempHome home;
    Database db;
    ASSERT_TRUE(db.Create(home.root() + QStringLiteral("/forms.mdb")));
    ASSERT_TRUE(
        db.CreateTable({QStringLiteral("When"),
                        {{QStringLiteral("At"), Type::DateTime}, {QStringLiteral("V"), Type::Double}}}));
    ASSERT_TRUE(db.CreateTable({QStringLiteral("Other"), {{QStringLiteral("V"), Type::Double}}}));
    struct Case {
        const char* at;
        QVariant storedAt;
        const char* value;
        QVariant storedValue;
    };
    const QVariant null;
    // Two-digit years map 26 to 2026 and 99 to 1999. Day-first and year-first orders and one-digit
    // months are accepted. A 30-digit integer rounds to a double. The last six rows fail on both
    // sides, for example a five-digit year, "1:2:3", "inf", "1.2.3", "--1", "12-", a lone "-" and
    // the empty string.
    const std::vector<Case> cases = {
        {"2026/12/13", QStringLiteral("2026-12-13"), "21.5", 21.5},
        {"2026-1-5", QStringLiteral("2026-01-05"), "-0.25", -0.25},
        {"13/12/26", QStringLiteral("2026-12-13"), "007.50", 7.5},
        {"13-12-1999", QStringLiteral("1999-12-13"), " 12 ", 12.0},
        {"31/12/99", QStringLiteral("1999-12-31"), "1e-3", 0.001},
        {" 2026/12/13  10:11:12", QStringLiteral("2026-12-13 10:11:12"), "-1.5E2", -150.0},
        {"9:05", QStringLiteral("09:05:00"), "123456789012345678901234567890", 1.2345678901234568e29},
        {"23:59:59", QStringLiteral("23:59:59"), "0.1", 0.1},
        {"2026/02/30", null, "inf", null},
        {"12345/1/1", null, "1.2.3", null},
        {"1:2:3", null, "--1", null},
        {"2026/12/13/1", null, "12-", null},
        {"2026/12/13 25:00", null, "-", null},
        {"", null, "", null},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(
            db.AppendRow(QStringLiteral("When"), {QString::fromLatin1(c.at), QString::fromLatin1(c.value)}));
        // Appends alternate between the two tables, so each table's insert is reused after the
        // other's has run.
        EXPECT_TRUE(db.AppendRow(QStringLiteral("Other"), {QString::fromLatin1(c.value)}));
    }
    const auto rows = db.Rows(QStringLiteral("When"));
    const auto others = db.Rows(QStringLiteral("Other"));
    ASSERT_EQ(rows.size(), cases.size());
    ASSERT_EQ(others.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].at);
        EXPECT_EQ(rows[i][0].isNull(), cases[i].storedAt.isNull());
        if (!cases[i].storedAt.isNull()) {
            EXPECT_EQ(rows[i][0].toString(), cases[i].storedAt.toString());
        }
        // The same expectation holds for the value in "When" and in "Other", since both came from
        // one string.
        for (const QVariant& stored : {rows[i][1], others[i][0]}) {
            EXPECT_EQ(stored.isNull(), cases[i].storedValue.isNull()) << cases[i].value;
            if (!cases[i].storedValue.isNull()) {
                // Exact double equality, so "0.1" must parse to the same double as the literal
                // 0.1.
                EXPECT_EQ(stored.toDouble(), cases[i].storedValue.toDouble());
            }
        }
    }
}

// A date whose year comes last is read in the order it was set to, never the other: a
// day above 12 in the place of the month is no date.
TEST(Database, DatesAreReadInTheOrderSetForThem) {
    testenv::TempHome home;
    Database db;
    ASSERT_TRUE(db.Create(home.root() + QStringLiteral("/orders.mdb")));
    ASSERT_TRUE(db.CreateTable({QStringLiteral("When"), {{QStringLiteral("At"), Type::DateTime}}}));
    const QVariant null;
    // Under DayFirst, "03/28/2026" fails because 28 is no month. Under MonthFirst, "28/03/2026"
    // fails the same way and "12/04/26" gives 4 December. A year-first date such as "2026/03/28"
    // reads the same under either order.
    const struct {
        Database::DateOrder order;
        const char* at;
        QVariant stored;
    } cases[] = {
        {Database::DateOrder::DayFirst, "05/03/2026", QStringLiteral("2026-03-05")},
        {Database::DateOrder::DayFirst, "28/03/2026 10:00:04", QStringLiteral("2026-03-28 10:00:04")},
        {Database::DateOrder::DayFirst, "03/28/2026", null},
        {Database::DateOrder::MonthFirst, "03/05/2026", QStringLiteral("2026-03-05")},
        {Database::DateOrder::MonthFirst, "12/04/26", QStringLiteral("2026-12-04")},
        {Database::DateOrder::MonthFirst, "28/03/2026", null},
        {Database::DateOrder::MonthFirst, "2026/03/28", QStringLiteral("2026-03-28")},
    };
    for (const auto& c : cases) {
        // The order is set before each append and governs how that append reads the date.
        db.SetDateOrder(c.order);
        db.ClearError();
        EXPECT_TRUE(db.AppendRow(QStringLiteral("When"), {QString::fromLatin1(c.at)}));
        // kErrConversion is expected exactly where the stored value is null, and 0 otherwise.
        EXPECT_EQ(db.ErrorNumber(), c.stored.isNull() ? Database::kErrConversion : 0) << c.at;
    }
    const auto rows = db.Rows(QStringLiteral("When"));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].at);
        EXPECT_EQ(rows[i][0].isNull(), cases[i].stored.isNull());
        // Compared even for nulls, where both sides give an empty string.
        EXPECT_EQ(rows[i][0].toString(), cases[i].stored.toString());
    }
}

TEST(Database, NamesAreQuotedIdentifiersAndReservedNamesArePrefixed) {
    testenv::TempHome home;
    const QString path = home.root() + QStringLiteral("/names.mdb");
    // Holds a double quote and SQL text, so it only stays one name if identifiers are quoted
    // rather than pasted into statements.
    const QString hostile = QStringLiteral("x\"; DROP TABLE \"Schedule A\"; --");
    {
        Database db;
        ASSERT_TRUE(db.Create(path));
        ASSERT_TRUE(db.CreateTable(ScheduleTable(QStringLiteral("Schedule A"))));
        // The same string serves as a table name and a field name, beside "select" as a field
        // name.
        ASSERT_TRUE(
            db.CreateTable({hostile, {{QStringLiteral("select"), Type::Text}, {hostile, Type::Double}}}));
        // A name that begins with "sqlite_" is accepted, though the file stores it under another
        // name, as the final check shows.
        ASSERT_TRUE(
            db.CreateTable({QStringLiteral("sqlite_stats"), {{QStringLiteral("Date"), Type::DateTime}}}))
            << db.ErrorDescription().toStdString();
        ASSERT_TRUE(
            db.CreateTable({QStringLiteral("_sqlite_stats"), {{QStringLiteral("Date"), Type::DateTime}}}));
        // The value's quote and semicolons are stored as text; "Schedule A" still exists and is
        // still listed afterwards.
        EXPECT_TRUE(db.AppendRow(
            hostile, {QStringLiteral("'); DELETE FROM \"Schedule A\"; --"), QStringLiteral("1")}));
        EXPECT_TRUE(db.AppendRow(QStringLiteral("sqlite_stats"), {QStringLiteral("2026/01/02")}));

        // Through the Database the caller's names come back unchanged, in the order the tables
        // were made.
        EXPECT_EQ(db.TableNames(),
                  (QStringList{QStringLiteral("Schedule A"), hostile, QStringLiteral("sqlite_stats"),
                               QStringLiteral("_sqlite_stats")}));
        const auto def = db.Table(hostile);
        ASSERT_TRUE(def);
        EXPECT_EQ(def->fields[0].name, QStringLiteral("select"));
        EXPECT_EQ(def->fields[1].name, hostile);
        EXPECT_EQ(db.Rows(hostile)[0][0].toString(), QStringLiteral("'); DELETE FROM \"Schedule A\"; --"));
        EXPECT_EQ(db.Rows(QStringLiteral("sqlite_stats")).size(), 1u);
    }
    // In the file itself each such name gains a leading underscore: "sqlite_stats" becomes
    // "_sqlite_stats" and "_sqlite_stats" becomes "__sqlite_stats", so the two stay distinct.
    EXPECT_EQ(
        Sqlite3(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"))
            .split(QLatin1Char('\n')),
        (QStringList{QStringLiteral("Schedule A"), hostile, QStringLiteral("_sqlite_stats"),
                     QStringLiteral("__sqlite_stats")}));
}

TEST(Database, ErrorsCarryTheNumbersCallersTestFor) {
    testenv::TempHome home;
    const QString path = home.root() + QStringLiteral("/e.mdb");
    Database db;
    ASSERT_TRUE(db.Create(path));
    ASSERT_TRUE(db.CreateTable(ScheduleTable(QStringLiteral("Schedule A"))));
    db.Close();
    // A byte copy taken after Close, compared at the end to prove that no refused call wrote to
    // the file.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    struct Case {
        const char* what;
        std::function<bool(Database&)> act;
        int error;
    };
    const QString notADatabase = home.root() + QStringLiteral("/text.mdb");
    {
        QFile text(notADatabase);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // 1100 bytes of comma-separated text: a file that opens but is not a database.
        text.write(QByteArray("Date,Time\r\n").repeated(100));
    }
    // In the chained cases Open is expected to succeed, so the error number checked is the one set
    // by the call after it.
    const std::vector<Case> cases = {
        {"create over an existing file", [&](Database& d) { return d.Create(path); },
         Database::kErrDatabaseExists},
        {"create in a missing folder",
         [&](Database& d) { return d.Create(home.root() + QStringLiteral("/no/such/x.mdb")); },
         Database::kErrPathNotFound},
        {"open a missing file", [&](Database& d) { return d.Open(path + QStringLiteral("x")); },
         Database::kErrCannotOpen},
        {"open a text file", [&](Database& d) { return d.Open(notADatabase); }, Database::kErrNotADatabase},
        {"append without an open database",
         [&](Database& d) { return d.AppendRow(QStringLiteral("Schedule A"), {}); }, Database::kErrNotOpen},
        {"append to a missing table",
         [&](Database& d) { return d.Open(path) && d.AppendRow(QStringLiteral("Schedule Z"), {}); },
         Database::kErrTableNotFound},
        {"a table made twice",
         [&](Database& d) {
             // "schedule a" differs from the existing "Schedule A" only in case and is still
             // refused as existing.
             return d.Open(path) && d.CreateTable(ScheduleTable(QStringLiteral("schedule a")));
         },
         Database::kErrTableExists},
        {"one field twice",
         [&](Database& d) {
             // "Temp" and "temp" count as the same field.
             return d.Open(path) && d.CreateTable({QStringLiteral("T"),
                                                   {{QStringLiteral("Temp"), Type::Double},
                                                    {QStringLiteral("temp"), Type::Double}}});
         },
         Database::kErrDuplicateField},
        {"an empty field name",
         [&](Database& d) {
             return d.Open(path) && d.CreateTable({QStringLiteral("T"), {{QString(), Type::Double}}});
         },
         Database::kErrInvalidName},
    };
    for (const Case& c : cases) {
        // A fresh Database for each case, so no open file or error number carries over from the
        // case before.
        Database d;
        EXPECT_FALSE(c.act(d)) << c.what;
        EXPECT_EQ(d.ErrorNumber(), c.error) << c.what << ": " << d.ErrorDescription().toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "a refused call changed the database file";
}

// Rows read back from a file damaged after the first of its pages of rows: those before the
// damage, and an error that says they are not all.
TEST(Database, RowsOfADamagedFileAreSaidToBeIncomplete) {
    testenv::TempHome home;
    const QString path = home.root() + QStringLiteral("/damaged.mdb");
    const QString table = QStringLiteral("Schedule A");
    {
        Database db;
        ASSERT_TRUE(db.Create(path));
        ASSERT_TRUE(db.CreateTable(ScheduleTable(table)));
        ASSERT_TRUE(db.BeginTrans());
        // 2000 rows in one transaction make the file larger than eight 4096-byte pages, which the
        // size check below requires.
        for (int n = 0; n < 2000; ++n)
            ASSERT_TRUE(db.AppendRow(table, {QStringLiteral("2026/01/13"), QStringLiteral("12:00:00"),
                                             QString::number(n), QStringLiteral("4")}));
        ASSERT_TRUE(db.CommitTrans());
        EXPECT_EQ(db.Rows(table).size(), 2000u);
        EXPECT_EQ(db.ErrorNumber(), 0);
    }
    // The last page of the file, which holds rows, overwritten.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_GT(size, 8 * 4096);
    // Fills the last 4096 bytes of the file with 0xff bytes. The comment above says those bytes
    // hold rows.
    ASSERT_TRUE(file.seek(size - 4096));
    ASSERT_EQ(file.write(QByteArray(4096, '\xff')), 4096);
    file.close();

    Database db;
    ASSERT_TRUE(db.Open(path));
    const auto rows = db.Rows(table);
    // Strictly fewer rows than were written, yet Rows still returns what it read before the
    // damage.
    EXPECT_LT(rows.size(), 2000u);
    // kErrEngine is what tells the caller the list is incomplete.
    EXPECT_EQ(db.ErrorNumber(), Database::kErrEngine) << db.ErrorDescription().toStdString();
}

// The receipt goes with the rows of its transaction: committed with them, or rolled back
// with them. A new file has 1, which no receipt ever is.
TEST(Database, TheReceiptIsCommittedOrRolledBackWithTheRows) {
    testenv::TempHome home;
    const QString path = home.root() + QStringLiteral("/Tank 1.mdb");
    Database db;
    ASSERT_TRUE(db.Create(path)) << db.ErrorDescription().toStdString();
    ASSERT_TRUE(db.CreateTable(ScheduleTable(QStringLiteral("Schedule A"))));
    // A new file reports 1 before any receipt has been set.
    EXPECT_EQ(db.Receipt(), 1);
    const QStringList row{QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), QStringLiteral("0"),
                          QStringLiteral("4")};
    ASSERT_TRUE(db.BeginTrans());
    ASSERT_TRUE(db.AppendRow(QStringLiteral("Schedule A"), row));
    // Set inside the transaction after the append, so it must go or stay with that row.
    ASSERT_TRUE(db.SetReceipt(0x7ffffff4));
    EXPECT_EQ(db.Receipt(), 0x7ffffff4) << "seen inside its transaction";
    db.Rollback();
    // After Rollback the receipt is back to 1 and the appended row is gone too, as the row count
    // below shows.
    EXPECT_EQ(db.Receipt(), 1);
    ASSERT_TRUE(db.BeginTrans());
    ASSERT_TRUE(db.AppendRow(QStringLiteral("Schedule A"), row));
    ASSERT_TRUE(db.SetReceipt(44));
    ASSERT_TRUE(db.CommitTrans());
    db.Close();
    // The receipt is kept in the file's user_version: 44 after the commit. Only one row exists,
    // the committed one; the rolled-back row is not there.
    EXPECT_EQ(Sqlite3(path, QStringLiteral("PRAGMA user_version; SELECT count(*) FROM \"Schedule A\";")),
              QStringLiteral("44\n1"));
    ASSERT_TRUE(db.Open(path));
    EXPECT_EQ(db.Receipt(), 44);
    EXPECT_EQ(db.ErrorNumber(), 0);
}

// Another user's journal or write-ahead log put beside a database after it was opened (the
// engine looks for them again at each transaction, and makes its journal itself): made from a
// copy of the database with a row of that user's, which the engine would roll into it or read
// from it. The append is refused, naming the file, and the database and that file stay as
// they were.
TEST(Database, AnotherUsersFilePutBesideAnOpenDatabaseIsNeverUsed) {
    // Giving the file to another uid needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root (the root stage runs it)";
    const QString table = QStringLiteral("Schedule A");
    const QString theirRow =
        QStringLiteral("INSERT INTO \"Schedule A\" VALUES ('2025-11-17', '06:05:00', 1, 99.5);\n");
    const struct {
        const char* suffix;
        // In the journal case the script inserts their row, then starts a deletion with
        // synchronous off. It copies the journal, which still holds their row's page, and then
        // rolls back. In the write-ahead case, WAL mode keeps the inserted row in the -wal file,
        // which is copied.
        QString script;  // %1: the copy; %2: where the file is kept
    } cases[] = {
        {"-journal", theirRow + QStringLiteral("PRAGMA synchronous = OFF;\nBEGIN;\n"
                                               "DELETE FROM \"Schedule A\" WHERE Date LIKE '2025%';\n"
                                               ".shell cp %1-journal %2\nROLLBACK;\n")},
        {"-wal",
         QStringLiteral("PRAGMA journal_mode = WAL;\n") + theirRow + QStringLiteral(".shell cp %1-wal %2\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        testenv::TempHome home;
        const QString path = home.root() + QStringLiteral("/Tank 1.mdb");
        const QString file = path + QLatin1String(c.suffix);
        const QStringList row{QStringLiteral("2026/12/13"), QStringLiteral("10:00:00"), QStringLiteral("0"),
                              QStringLiteral("4.5")};
        {
            Database db;
            ASSERT_TRUE(db.Create(path)) << db.ErrorDescription().toStdString();
            ASSERT_TRUE(db.CreateTable(ScheduleTable(table)));
            ASSERT_TRUE(db.AppendRow(table, row));
        }
        const QString copy = home.root() + QStringLiteral("/copy.mdb");
        const QString kept = home.root() + QStringLiteral("/kept");
        ASSERT_TRUE(QFile::copy(path, copy));
        // The script runs on a copy, so the real database never holds their row.
        peers::Sqlite3Script(copy, c.script.arg(copy, kept));
        const QByteArray before = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        Database db;
        // The database is opened first and the file is put in place after, so it can only be found
        // at a later transaction.
        ASSERT_TRUE(db.Open(path)) << db.ErrorDescription().toStdString();
        ASSERT_TRUE(QFile::rename(kept, file));
        // Owned by uid 4242, which differs from the root effective user the test runs as.
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 4242, 4242), 0);
        QFile planted(file);
        ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
        const QByteArray theirs = planted.readAll();
        planted.close();
        ASSERT_FALSE(theirs.isEmpty());

        // Whichever step fails, the chain as a whole must not succeed.
        EXPECT_FALSE(db.BeginTrans() && db.AppendRow(table, row) && db.CommitTrans());
        EXPECT_EQ(db.ErrorNumber(), Database::kErrCannotOpen);
        // The description names both the database path and the refused file, then the reason.
        EXPECT_EQ(db.ErrorDescription(), QStringLiteral("Cannot open the database ") + path +
                                             QStringLiteral(": ") + file +
                                             QStringLiteral(": Not the user's own plain file, refused"));
        db.Rollback();
        // Not even the row appended earlier is returned, so nothing is read while the file sits
        // beside the database.
        EXPECT_TRUE(db.Rows(table).empty()) << "nothing read while it is there";
        db.Close();
        ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
        // Their file keeps its bytes and, below, its owner; the database file keeps the bytes
        // taken before Open.
        EXPECT_EQ(planted.readAll(), theirs);
        planted.close();
        EXPECT_EQ(QFileInfo(file).ownerId(), 4242u);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}
