// A database file the unload utility finds in a logger's output folder where it keeps the
// logger's database: any bytes, or a real database the input makes (its owner, a table of
// the schedule's name or another, columns that match the CSV header or not, rows), with
// bytes changed here and there. Then the database step of one unload: the database made
// when missing and a work file of rows appended, again after a replacement. Nothing the
// file held is lost: it stays as it was, a copy of it is put aside, or its tables keep
// every row they had; a database of another logger is never written; the work file's
// rows are stored whole, and the work file (or the file it was set aside as) goes only then.

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <map>

#include "platform/Database.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/delivery/modMDB.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using fuzzsupport::Check;
using platform::Database;
namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

const QString kHeader = QStringLiteral("Date,Time,Temp (C),Flow (l/s)\r\n");
constexpr int kOwner = 7;

using Tables = std::map<QString, std::vector<QVariantList>>;

// Every table's rows; nullopt when the file cannot be read as a database.
std::optional<Tables> ReadTables(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    Database db;
    if (!db.Open(path)) return std::nullopt;
    Tables tables;
    for (const QString& name : db.TableNames()) {
        db.ClearError();
        tables[name] = db.Rows(name);
        if (db.ErrorNumber() != 0) return std::nullopt;
    }
    return tables;
}

// The rows of the table (0 without the table); nullopt when they cannot be read.
std::optional<qsizetype> RowsOf(const QString& path, const QString& table) {
    Database db;
    if (!QFileInfo(path).isFile() || !db.Open(path)) return std::nullopt;
    if (!db.Table(table)) return 0;
    db.ClearError();
    const auto rows = db.Rows(table);
    if (db.ErrorNumber() != 0) return std::nullopt;
    return static_cast<qsizetype>(rows.size());
}

// A database as the input makes it, its bytes then changed in places.
QByteArray MadeDatabase(FuzzedDataProvider& in, const QString& path) {
    {
        Database db;
        Check(db.Create(path), "a database can be made");
        const int owner = in.ConsumeIntegralInRange(0, 2);
        if (owner != 0) Check(db.SetOwnerTag(owner == 1 ? kOwner : 9), "the owner is kept");
        Database::TableDef def;
        def.name = in.ConsumeBool() ? QStringLiteral("Schedule A") : QStringLiteral("Schedule B");
        const QStringList names = modMDB::HeaderNames(kHeader);
        const int columns = in.ConsumeIntegralInRange(1, 5);
        for (int c = 0; c < columns; ++c) {
            QString name = c < names.size() && in.ConsumeBool()
                               ? names[c]
                               : fuzzinput::Latin1(in.ConsumeRandomLengthString(8));
            if (name.isEmpty() || name.contains(QChar(u'\0')))
                name = QStringLiteral("c") + QString::number(c);
            def.fields.push_back({name, static_cast<Database::FieldType>(in.ConsumeIntegralInRange(0, 2))});
        }
        if (db.CreateTable(def)) {
            for (int r = in.ConsumeIntegralInRange(0, 3); r > 0; --r)
                (void)db.AppendRow(def.name, {QStringLiteral("05/03/2026"), QStringLiteral("12:00:00"),
                                              QString::number(r), QStringLiteral("x")});
        }
        db.Close();
    }
    QByteArray bytes = fuzzsupport::ReadBytes(path);
    for (int flips = in.ConsumeIntegralInRange(0, 3); flips > 0 && !bytes.isEmpty(); --flips) {
        const auto at = in.ConsumeIntegralInRange<qsizetype>(0, bytes.size() - 1);
        bytes[at] = static_cast<char>(bytes[at] ^ in.ConsumeIntegralInRange(1, 255));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const QString folder = fuzzsupport::FreshFolder();
    const QString found = folder + QStringLiteral("Hill.mdb");

    const QByteArray original =
        in.ConsumeBool() ? MadeDatabase(in, found) : fuzzinput::Bytes(in.ConsumeRandomLengthString(2048));
    Check(fuzzsupport::WriteBytes(found, original), "the database found is written");
    const auto originalTables = ReadTables(found);
    bool openable = false;
    int originalOwner = 0;
    {
        Database db;
        openable = db.Open(found);
        if (openable) originalOwner = db.OwnerTag();
    }

    // The logger: schedule A of an older-series logger with its database on.
    const int slot = 1;
    vms::CurrentVeloMiner = slot;
    vms::Model[slot] = QStringLiteral("VX722");
    vms::Description[slot] = QStringLiteral("Hill");
    vms::LoggerKey[slot] = QStringLiteral("::7");
    vms::ScheduleSelected[slot][0] = 1;
    vms::CsvOutput[slot][0] = 1;
    vms::MdbOutput[slot] = QStringLiteral("1");
    sf::LoggerDir = sf::OutputBaseDir = folder;
    sf::ScheduleCsvHeaders[0] = kHeader;
    sf::CsvHeader = kHeader;
    modRunState::ScheduleNoData[0] = false;
    modRunState::NoDataFound = false;

    const QString source = folder + QStringLiteral("temp0");
    const QByteArray rows = "05/03/2026,12:00:00,1.5,4\r\n13/03/2026,12:00:01,1.6,4\r\n";
    Check(fuzzsupport::WriteBytes(source, kHeader.toLatin1() + rows), "the work file is written");

    const QString path = modMDB::LoggerDatabasePath(slot);
    const modMDB::MdbLogger logger = modMDB::LoggerOf(slot, path);
    const QString table = modMDB::TableName(logger.schedules.front());
    const std::optional<qsizetype> before = path == found ? RowsOf(found, table) : 0;
    modMDB::CreateMdbDatabase(logger, false);
    modMDB::AddCsvToMdb(logger, 0, source, true, kHeader);
    const bool replaced = modMDB::MdbRestart;
    if (replaced) {
        modMDB::MdbRestart = false;
        modMDB::AddCsvToMdb(logger, 0, source, true, kHeader);
    }

    // Another logger's database is never written: this one's goes beside it.
    if (originalOwner != 0 && originalOwner != kOwner)
        Check(path != found && fuzzsupport::ReadBytes(found) == original, "another logger's database stays");

    // What the file held: as it was, or every row of every table in the database now at
    // its place or in a copy put aside (the copy may carry this logger's mark as owner).
    const QStringList databases = QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files);
    bool kept = false;
    for (const QString& name : databases)
        kept = kept || fuzzsupport::ReadBytes(folder + name) == original;
    Check(kept || openable, "a file that is no database is never changed");
    // A database whose tables could not all be read was damaged already: what it still
    // holds is the engine's to tell.
    if (!kept && originalTables) {
        for (const QString& name : databases) {
            const auto now = ReadTables(folder + name);
            bool all = now.has_value();
            for (auto it = originalTables->begin(); all && it != originalTables->end(); ++it) {
                const auto held = now->find(it->first);
                all = held != now->end() && held->second.size() >= it->second.size() &&
                      std::equal(it->second.begin(), it->second.end(), held->second.begin());
            }
            kept = kept || all;
        }
        Check(kept, "no row of the database is lost");
    }

    // The work file's rows: all stored before it goes, or none (where the table can be read).
    const std::optional<qsizetype> after = RowsOf(path, table);
    if (!before || !after) return 0;
    const qsizetype earlier = replaced ? 0 : *before;
    bool stays = false;
    for (const QString& name : sf::MdbSetAsideNames(source) + QStringList{source})
        stays = stays || QFile::exists(name);
    if (stays) {
        Check(*after == earlier, "a work file that stays left no row in the table");
    } else {
        Check(*after == earlier + 2, "a work file goes once its rows are stored");
    }
    return 0;
}
