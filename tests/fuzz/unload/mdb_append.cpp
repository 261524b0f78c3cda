// The append of a CSV work file to the logger's database, a real SQLite file: header
// names and rows as the input gives them. The append is all or nothing: either every row
// of the work file that can be stored is in the table and the work file is gone, or the
// table is as it was and the work file's bytes stay whole for the next unload, under its
// name or the name it was set aside under (one without its header line is dropped). The
// rows that can be stored: those under a header whose names are the table's (rows that
// waited under another header are reported, never stored). A set-aside file that a run
// killed after the commit left behind is never stored again.

#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QStringList>

#include "platform/Database.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/delivery/modMDB.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modScheduleFiles.h"

namespace {

qsizetype RowsOf(const QString& path, const QString& table) {
    platform::Database db;
    if (!db.Open(path)) return -1;
    if (!db.Table(table)) return 0;
    return static_cast<qsizetype>(db.Rows(table).size());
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
    // The header the run built, as the logger's channel list gives it: names without "," or
    // a line end.
    QString header = QStringLiteral("Date,Time");
    const int channels = in.ConsumeIntegralInRange(0, 4);
    for (int c = 0; c < channels; ++c) {
        const std::string name = in.ConsumeRandomLengthString(16);
        QString text = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        text.remove(QLatin1Char(','));
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        header += QLatin1Char(',') + text;
    }
    header += QStringLiteral("\r\n");
    const bool tableFirst = in.ConsumeBool();
    const bool otherFirstLine = in.ConsumeBool();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    QByteArray work = otherFirstLine ? QByteArray() : modLoggerBytes::Bytes(header);
    work += QByteArray(rest.data(), static_cast<qsizetype>(rest.size()));

    modMDB::MdbLogger logger;
    logger.databasePath = folder + QStringLiteral("Hill.mdb");
    logger.description = QStringLiteral("Hill");
    logger.owner = 7;
    modMDB::MdbSchedule schedule;
    schedule.index = 0;
    schedule.letter = QLatin1Char('A');
    schedule.selected = true;
    schedule.noData = false;
    schedule.header = modLoggerBytes::Decoded(header);
    logger.schedules.push_back(schedule);
    const QString table = modMDB::TableName(schedule);
    if (tableFirst) modMDB::CreateMdbDatabase(logger, false);
    const qsizetype before = RowsOf(logger.databasePath, table);

    const QString source = folder + QStringLiteral("temp0");
    fuzzsupport::Check(fuzzsupport::WriteBytes(source, work), "the work file");
    modMDB::AddCsvToMdb(logger, 0, source, true, header);

    const qsizetype after = RowsOf(logger.databasePath, table);
    const QStringList names = modScheduleFiles::MdbSetAsideNames(source) + QStringList{source};
    QStringList staying;
    for (const QString& name : names)
        if (QFile::exists(name)) staying << name;
    if (!staying.isEmpty()) {
        fuzzsupport::Check(after == before, "a work file that stays left no row in the table");
        fuzzsupport::Check(staying.size() == 1 && fuzzsupport::ReadBytes(staying[0]) == work,
                           "the rows of a work file that stays wait whole, in one file");
        return 0;
    }
    // A work file without its header can never be appended: it goes without a row stored.
    if (!work.startsWith("Date,Time,")) {
        fuzzsupport::Check(after == before, "a work file without its header stores no row");
        return 0;
    }
    // The rows: every line after the first but a header line, under a header that fits
    // the table's columns.
    const QStringList columns = modMDB::HeaderNames(schedule.header);
    auto fits = [&columns](const QByteArray& line) {
        QString text;
        modLoggerBytes::DecodeInto(line, text);
        const QStringList names = modMDB::HeaderNames(text);
        return names.size() <= columns.size() && names == columns.mid(0, names.size());
    };
    qsizetype lines = 0;
    QList<QByteArray> all = work.split('\n');
    if (!all.isEmpty() && all.constLast().isEmpty()) all.removeLast();
    for (QByteArray& line : all)
        while (line.endsWith('\r'))
            line.chop(1);
    QByteArray part = all.value(0);
    bool partFits = true;
    for (qsizetype n = 1; n < all.size(); ++n) {
        if (!all[n].startsWith("Date,Time,")) {
            if (partFits) ++lines;
        } else if (all[n] != part) {
            part = all[n];
            partFits = fits(part);
        }
    }
    if (after < 0) return 0;  // no database came about: nothing was stored
    fuzzsupport::Check(after - std::max<qsizetype>(before, 0) == lines,
                       "every row of a work file that went is stored");
    if (lines == 0) return 0;
    // Killed between the commit and the deletion: the file is back under the name it was
    // set aside under (the first: the new database held no receipt of the same bytes).
    fuzzsupport::Check(fuzzsupport::WriteBytes(names[0], work), "the set-aside file is written");
    modMDB::AddCsvToMdb(logger, 0, source, true, header);
    fuzzsupport::Check(RowsOf(logger.databasePath, table) == after, "stored rows are never stored again");
    fuzzsupport::Check(!QFile::exists(names[0]), "the set-aside file of stored rows goes");
    return 0;
}
