#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/OutputFolder.h"

// The database engine of the delivery: one database file, its table definitions with
// their fields, rows appended and read back. SQLite underneath. Table and field names
// are always quoted identifiers and values are always bound, so no name or value can
// change what a statement does. Errors carry the numbers the callers test for.
namespace platform {

class Database {
public:
    enum class FieldType { DateTime, Double, Text };
    // The order of day and month in a date whose year comes last ("05/03/2026").
    enum class DateOrder { DayFirst, MonthFirst };
    struct Field {
        QString name;
        FieldType type = FieldType::Text;
        bool operator==(const Field&) const = default;
    };
    struct TableDef {
        QString name;
        std::vector<Field> fields;
    };

    static constexpr int kErrCannotOpen = 3024;      // the file is missing or cannot be opened
    static constexpr int kErrPathNotFound = 3044;    // the folder of a new file does not exist
    static constexpr int kErrTableNotFound = 3078;   // no table of that name
    static constexpr int kErrTableExists = 3010;     // a table of that name exists
    static constexpr int kErrInvalidName = 3125;     // an empty name, or one with a NUL
    static constexpr int kErrDuplicateField = 3191;  // two fields of one name in a table
    static constexpr int kErrDatabaseExists = 3204;  // Create on an existing file
    static constexpr int kErrItemNotFound = 3265;    // a value for a field the table lacks
    static constexpr int kErrNotADatabase = 3343;    // the file is no database
    static constexpr int kErrConversion = 3421;      // a value that does not fit its field's type
    static constexpr int kErrNotOpen = 3420;         // no database is open
    static constexpr int kErrLocked = 3050;          // another program holds the file locked
    static constexpr int kErrEngine = 3000;          // anything else the engine reports

    // How long a step waits for another program's lock on the file, events flowing, before
    // it fails with kErrLocked (the time scale applies).
    static constexpr double kLockWaitMs = 5000;

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Makes a new, empty database file and opens it; an existing file is left as it is
    // (kErrDatabaseExists). A symbolic link at the name, or anything but a file, is refused
    // (kErrCannotOpen), never followed. So is a file of another user at the name, or at the
    // names of the engine's files beside it ("-journal", "-wal", "-shm"), here and whenever
    // the engine meets one later (before it reads anything of it): the message names the file.
    [[nodiscard]] bool Create(const QString& path);
    // Opens an existing database file: a plain file of the user's own, never one reached
    // through a symbolic link at its name, and the engine's files beside it as for Create
    // (kErrCannotOpen).
    [[nodiscard]] bool Open(const QString& path);
    // The same for the file of that name in a folder held open: made or opened in that folder,
    // whatever its path names by now.
    [[nodiscard]] bool Create(const OutputFolder& folder, const QString& name);
    [[nodiscard]] bool Open(const OutputFolder& folder, const QString& name);
    void Close();
    bool IsOpen() const;
    QString Path() const { return path_; }

    // The tables, in the order they were made, under the names they were given.
    QStringList TableNames();
    // A table's definition with its fields in order; nullopt (kErrTableNotFound) when missing.
    std::optional<TableDef> Table(const QString& name);
    [[nodiscard]] bool CreateTable(const TableDef& definition);

    // The wait for a lock of the steps from now on (0: none; a lock fails at once).
    void SetLockWait(double ms) { lockWaitMs_ = ms; }

    // How the dates appended from now on are read when their year comes last: in the
    // order of the data's own source, never the machine's regional settings. A date that
    // is no date in that order does not convert. Day first until set.
    void SetDateOrder(DateOrder order) { dateOrder_ = order; }

    // Appends one row: value i goes into field i as text and is converted to the field's
    // type. A value that does not convert (an empty one included) leaves its field
    // empty and is noted as kErrConversion; a value without a field is dropped and noted
    // as kErrItemNotFound; either way the row is stored and true returned. The insert of
    // a table is prepared once and used for every row appended to it while the file is
    // open, so a million rows cost a million bindings, not a million statements. Inside a
    // transaction rows go in by batches: a row the engine refuses fails the append of a
    // later row of its batch, or the commit, which stores the last batch.
    [[nodiscard]] bool AppendRow(const QString& table, const QStringList& values);
    // The same, from views of the values (a line cut at its commas, without a copy).
    [[nodiscard]] bool AppendRowViews(const QString& table, const QList<QStringView>& values);
    // The rows in the order they were appended: doubles, texts (dates and times as
    // ISO 8601 text: "yyyy-MM-dd", "hh:mm:ss" or both) and nulls. A file too damaged to read
    // them all gives those before the damage and kErrEngine.
    std::vector<QVariantList> Rows(const QString& table);

    // Another database file (of that name in the folder, as Open takes it) opened beside this
    // one, read only, for AppendRowsOf: one at a time, until Detach or Close. Not inside a
    // transaction.
    [[nodiscard]] bool Attach(const OutputFolder& folder, const QString& name);
    void Detach();
    // The number of the table's last row; 0 while it has none. Rows appended from now on get
    // higher numbers, in their order.
    qint64 LastRowNumber(const QString& table);
    // Appends to the table the rows of the attached file's table of that name whose numbers
    // lie after `after`, up to `upTo`: in their order, their values as that file holds them.
    // Both tables have the same fields.
    [[nodiscard]] bool AppendRowsOf(const QString& table, qint64 after, qint64 upTo);

    // A number kept in the file's header beside the tables, 0 until one is set: the
    // delivery marks each database with the key of the logger that owns it.
    int OwnerTag();
    [[nodiscard]] bool SetOwnerTag(int tag);
    // A second number in the file's header: 1 in a file Create made, 0 in one made
    // otherwise. The delivery keeps there the receipt of the rows its last commit stored;
    // set inside a transaction, it is committed or rolled back with the rows.
    int Receipt();
    [[nodiscard]] bool SetReceipt(int receipt);

    // Many appends as one commit.
    [[nodiscard]] bool BeginTrans();
    [[nodiscard]] bool CommitTrans();
    void Rollback();

    // The last error since ClearError (0: none).
    int ErrorNumber() const { return errorNumber_; }
    QString ErrorDescription() const { return errorDescription_; }
    void ClearError();

    // The name a table is stored under: names SQLite keeps for itself ("sqlite_...")
    // get a prefix rather than being refused; the public names stay as given.
    static QString StoredTableName(const QString& name);

private:
    struct PreparedInsert;

    bool fail(int number, const QString& description);
    // An engine's failure: a lock it could not get is kErrLocked, named as such.
    bool failEngine(int code, const QString& description);
    static int WaitForLock(void* database, int tries);
    PreparedInsert* insertInto(const QString& table);
    void dropInserts();
    // The rows that wait for their batch: stored now, or dropped.
    [[nodiscard]] bool flushPendingRows();
    void dropPendingRows();
    bool requireOpen();
    // A number of the file's header (a pragma such as "user_version"), read or written.
    int HeaderNumber(const QString& pragma);
    [[nodiscard]] bool SetHeaderNumber(const QString& pragma, int value);
    // Opens realPath (the file as the engine is to open it) for path, making it when create.
    bool openFile(const QString& path, const QString& realPath, bool create);
    // Create and Open once what stands at the name is known (Found in the source).
    // engineFilesRefused: what holds it back beside it (EngineFilesRefused in the source).
    bool create(const QString& path, const QString& realPath, int found, const QString& engineFilesRefused);
    bool open(const QString& path, const QString& realPath, int found);
    // Nullopt when the table is missing, or when the engine failed (*engineFailed, noted).
    std::optional<TableDef> readTable(const QString& name, bool* engineFailed);

    QString connection_;
    QString path_;
    QString realPath_;  // the file as the engine opened it
    std::vector<std::unique_ptr<PreparedInsert>> inserts_;
    bool inTransaction_ = false;  // between BeginTrans and its commit or rollback
    bool attached_ = false;       // another file is attached (Attach)
    int errorNumber_ = 0;
    QString errorDescription_;
    DateOrder dateOrder_ = DateOrder::DayFirst;
    double lockWaitMs_ = kLockWaitMs;
    Stopwatch lockWatch_;  // since the wait for the present lock began
};

}  // namespace platform
