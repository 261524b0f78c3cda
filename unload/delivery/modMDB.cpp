#include "unload/delivery/modMDB.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTime>

#include "library/Series.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modMDB {

bool MdbRestart = false;

namespace {
// Databases and schedules replaced in this run: "<path>#<index>".
QSet<QString> gReplaced;
}  // namespace

void StartRun() {
    gReplaced.clear();
    MdbRestart = false;
}

void Reset() {
    StartRun();
}

namespace {

namespace vms = modVeloMinerSettings;

using modLanguage::GetLangText;
using platform::Database;
namespace dlg = platform::Dialogs;

const QString kTitle = QStringLiteral(" veloMiner KoHaul");

void Status(const QString& english, const QString& language) {
    modMessages::ShowMessage(english, language, QString(), QString(), modMessages::kStatusOnly);
}

void Critical(const QString& text) {
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
}

// The engine's error while a database or table is made: a box, and no log line.
void EngineErrorBox(const Database& db) {
    if (db.ErrorNumber() == 0 || db.ErrorNumber() == Database::kErrDatabaseExists) return;
    if (modOptions::ShowMessages) dlg::MsgBox(db.ErrorDescription(), dlg::vbCritical, kTitle);
}

const MdbSchedule* Find(const MdbLogger& logger, int index) {
    for (const MdbSchedule& s : logger.schedules)
        if (s.index == index) return &s;
    return nullptr;
}

bool AddTable(Database& db, const MdbSchedule& s) {
    if (db.CreateTable(TableDefinition(TableName(s), s.header))) return true;
    EngineErrorBox(db);
    return false;
}

QString ColumnChangeText(const MdbLogger& logger, QChar letter) {
    const QString schedule = QStringLiteral("Schedule ") + letter;
    const QString name = QFileInfo(logger.databasePath).fileName();
    if (modLanguage::LanguageInUse)
        return schedule + QLatin1Char(' ') + GetLangText(911) + QLatin1Char(' ') + schedule +
               QLatin1Char(' ') + GetLangText(912) + QLatin1Char(' ') + logger.databasePath +
               QStringLiteral(". ") + GetLangText(913) + name + QLatin1Char(' ') + GetLangText(914) +
               QLatin1Char(' ') + name + QStringLiteral(".     ");
    return schedule +
           QStringLiteral(
               " in the veloMiner program has changed and no longer matches the fields in table ") +
           schedule + QStringLiteral(" in the database ") + logger.databasePath +
           QStringLiteral(". This database has been renamed DateTime") + name +
           QStringLiteral(
               " and data will now be saved to a new empty database with fields that match the new "
               "veloMiner program. The new database is called by the original name ") +
           name + QStringLiteral(".     ");
}

QString SafeName(QString name) {
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    while (name.contains(QLatin1String("..")))
        name.remove(QLatin1String(".."));
    return name;
}

// Puts the database aside and makes a new one from the current headers. False when
// the copy could not be made: then the database stays as it is.
bool ReplaceDatabase(const MdbLogger& logger, const MdbSchedule& s) {
    if (modOptions::ShowMessages) dlg::MsgBox(ColumnChangeText(logger, s.letter), dlg::vbInformation, kTitle);
    const QLocale locale = QLocale::system();
    const QString copy = CopyPath(logger, locale.toString(QDate::currentDate(), QLocale::ShortFormat),
                                  locale.toString(QTime::currentTime(), QLocale::LongFormat));
    if (!QFile::copy(logger.databasePath, copy)) {
        Critical(QStringLiteral("Cannot copy the database ") + logger.databasePath + QStringLiteral(" to ") +
                 copy);
        return false;
    }
    if (!QFile::remove(logger.databasePath)) {
        Critical(QStringLiteral("Cannot replace the database ") + logger.databasePath);
        return false;
    }
    CreateMdbDatabase(logger, false);
    return true;
}

// The lines of a CSV file read one at a time, without line ends, the logger's bytes read
// as the characters they stand for.
// The lines of a work file, read a block at a time and decoded into the caller's string
// (its memory reused line after line); a line is cut at LF, and the CRs it ends with go.
class CsvLines {
public:
    explicit CsvLines(const QString& path) : file_(path) { file_.open(QIODevice::ReadOnly); }
    bool next(QString& line) {
        if (!file_.isOpen()) return false;
        while (true) {
            const qsizetype end = buffer_.indexOf('\n', start_);
            if (end >= 0 || (atEnd_ && start_ < buffer_.size())) {
                const qsizetype stop = end >= 0 ? end : buffer_.size();
                qsizetype last = stop;
                while (last > start_ && buffer_[last - 1] == '\r')
                    --last;
                modLoggerBytes::DecodeInto(QByteArrayView(buffer_).sliced(start_, last - start_), line);
                start_ = end >= 0 ? end + 1 : buffer_.size();
                return true;
            }
            if (atEnd_) return false;
            buffer_.remove(0, start_);
            start_ = 0;
            const QByteArray more = file_.read(kBlock);
            if (more.isEmpty()) atEnd_ = true;
            buffer_.append(more);
        }
    }

private:
    static constexpr qint64 kBlock = 256 * 1024;
    QFile file_;
    QByteArray buffer_;
    qsizetype start_ = 0;
    bool atEnd_ = false;
};

// The line's values as views, into a list whose memory is reused row after row.
void CutAtCommas(QStringView line, QList<QStringView>& values) {
    values.resize(0);
    qsizetype from = 0;
    for (qsizetype comma; (comma = line.indexOf(QLatin1Char(','), from)) >= 0; from = comma + 1)
        values.append(line.sliced(from, comma - from));
    values.append(line.sliced(from));
}

bool IsHeaderLine(const QString& line) {
    return line.startsWith(QLatin1String("Date,Time,"));
}

}  // namespace

QString TableName(const MdbSchedule& schedule) {
    const QString& entry = schedule.tableNameEntry;
    if (entry.isEmpty() || entry == QLatin1String("0")) return QStringLiteral("Schedule ") + schedule.letter;
    return entry;
}

QStringList HeaderNames(const QString& header) {
    QStringList names;
    QString name;
    for (const QChar c : header) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            names << name;
            return names;
        }
        if (c == QLatin1Char(',')) {
            names << name;
            name.clear();
        } else {
            name += c;
        }
    }
    names << name;
    return names;
}

Database::TableDef TableDefinition(const QString& name, const QString& header) {
    Database::TableDef def{name, {}};
    for (const QString& column : HeaderNames(header))
        def.fields.push_back(
            {column, def.fields.size() < 2 ? Database::FieldType::DateTime : Database::FieldType::Double});
    return def;
}

QString CopyPath(const MdbLogger& logger, const QString& dateText, const QString& timeText) {
    QString date = dateText;
    date.remove(QLatin1Char('/'));
    QString time = timeText;
    time.remove(QLatin1Char(':'));
    const QString folder = QFileInfo(logger.databasePath).absolutePath() + QLatin1Char('/');
    const QString stem = SafeName(date + time.left(5) + logger.description);
    QString path = folder + stem + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".mdb");
    return path;
}

void CreateMdbDatabase(const MdbLogger& logger, bool noDataFound) {
    if (noDataFound) return;
    Database db;
    if (!db.Create(logger.databasePath)) {
        EngineErrorBox(db);
        return;
    }
    if (logger.owner != 0 && !db.SetOwnerTag(logger.owner)) EngineErrorBox(db);
    Status(QStringLiteral("Creating Access Database ..."), GetLangText(984) + QStringLiteral(" ..."));
    for (const MdbSchedule& s : logger.schedules)
        if (s.selected && !s.header.isEmpty() && !AddTable(db, s)) break;
    db.Close();
}

void AddCsvToMdb(const MdbLogger& logger, int schedule, const QString& csvSource, bool deleteSource,
                 const QString& currentCsvHeader) {
    const MdbSchedule* s = Find(logger, schedule);
    if (!s || s->noData || currentCsvHeader.isEmpty() || !s->csvOutput) return;
    Status(QStringLiteral("Adding Data to Access Database : ") + s->letter + QStringLiteral(" ..."),
           GetLangText(977) + QStringLiteral(" : ") + s->letter + QStringLiteral(" ..."));
    CsvLines lines(csvSource);
    QString first;
    if (!lines.next(first) || first.isEmpty()) return;

    Database db;
    if (!db.Open(logger.databasePath)) {
        Critical(db.ErrorDescription());
        return;
    }
    // Rows of one logger never go into another logger's database; a database made
    // before it carried an owner becomes this logger's.
    const int tag = db.OwnerTag();
    if (logger.owner != 0 && tag != 0 && tag != logger.owner) {
        Critical(QStringLiteral("The database ") + logger.databasePath +
                 QStringLiteral(" belongs to another veloMiner"));
        return;
    }
    if (logger.owner != 0 && tag == 0 && !db.SetOwnerTag(logger.owner)) {
        Critical(db.ErrorDescription());
        return;
    }
    db.ClearError();
    const QString table = TableName(*s);
    auto def = db.Table(table);
    if (!def) {
        if (!s->selected || s->header.isEmpty()) return;
        Status(QStringLiteral("Adding New Table to Access Database ..."),
               GetLangText(985) + QStringLiteral(" ..."));
        if (!AddTable(db, *s) || !(def = db.Table(table))) return;
    }

    auto finish = [&](bool stored) {
        db.Close();
        // A work file that stays would bring its rows into the database a second time.
        if (deleteSource && stored && !QFile::remove(csvSource))
            Critical(QStringLiteral("Cannot delete the work file ") + csvSource);
    };
    if (!IsHeaderLine(first)) {
        Critical(QStringLiteral("Header not present in CSV file for MDB"));
        finish(true);
        return;
    }
    const QStringList names = HeaderNames(first);
    bool matches = true;
    for (qsizetype n = 0; n < names.size() && matches; ++n)
        matches = n < static_cast<qsizetype>(def->fields.size()) &&
                  names[n] == def->fields[static_cast<size_t>(n)].name;
    if (!matches) {
        db.Close();
        const QString key = logger.databasePath + QLatin1Char('#') + QString::number(schedule);
        // A new database that still does not fit would start the run's appending again
        // and again: each schedule replaces the database at most once per run.
        if (gReplaced.contains(key)) {
            Critical(QStringLiteral("The columns of table ") + table + QStringLiteral(" do not match ") +
                     csvSource);
            return;
        }
        if (ReplaceDatabase(logger, *s)) {
            gReplaced.insert(key);
            MdbRestart = true;
        }
        // The source stays: the restart appends it into the new database.
        return;
    }

    db.ClearError();
    // Without a transaction a failure could leave part of the rows stored and the source
    // kept, so the next unload would store them twice: nothing is appended then.
    // A write the database refused names the file, so the user knows where to look.
    const auto refused = [&logger](const QString& reason) {
        return reason + QStringLiteral(" when writing to ") + logger.databasePath;
    };
    if (!db.BeginTrans()) {
        Critical(refused(db.ErrorDescription()));
        db.Close();
        return;
    }
    int noted = 0;
    QString notedText;
    QString line;
    QList<QStringView> values;
    // All of the work file or nothing: a row the database refused, or a Stop, leaves every
    // row in the work file for the next unload, and none in the database twice.
    bool whole = true;
    for (qint64 i = 1; lines.next(line); ++i) {
        // Events run now and then, so that a Stop click is seen.
        if ((i & 0xff) == 0) platform::PumpEvents(0);
        if (modUnloadState::StopRequested) {
            whole = false;
            break;
        }
        // A header met again (a work file that older runs appended to) is no row.
        if (IsHeaderLine(line)) continue;
        // A row stored with a value left empty is noted as well as one that failed.
        CutAtCommas(line, values);
        const bool appended = db.AppendRowViews(table, values);
        if (!appended || db.ErrorNumber() != 0) {
            noted = db.ErrorNumber();
            notedText = db.ErrorDescription();
            db.ClearError();
        }
        if (!appended) {
            notedText = refused(notedText);
            whole = false;
            break;
        }
    }
    if (!whole) {
        db.Rollback();
        finish(false);
        if (noted) Critical(notedText);
        return;
    }
    // Rows that did not reach the file keep their source for the next unload.
    const bool stored = db.CommitTrans();
    if (!stored) {
        noted = db.ErrorNumber();
        notedText = refused(db.ErrorDescription());
    }
    finish(stored);
    if (noted) Critical(notedText);
}

namespace {

// The number of a key "::n"; 0 for any other key.
int KeyNumber(const QString& key) {
    const QString digits = key.mid(2);
    if (!key.startsWith(QLatin1String("::")) || digits.isEmpty() || digits.size() > 9) return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    return digits.toInt();
}

// The owner a database file names; 0 when it names none or is no database.
int OwnerOf(const QString& path) {
    if (!QFileInfo(path).isFile()) return 0;
    Database db;
    return db.Open(path) ? db.OwnerTag() : 0;
}

}  // namespace

QString LoggerDatabasePath(int slot) {
    const QString& folder = modScheduleFiles::LoggerDir;
    if (!vms::IsSlot(slot) || folder.isEmpty()) return QString();
    QString name = frmSmart::SafeDescription(vms::Description[slot]);
    if (name.isEmpty()) name = frmSmart::SafeDescription(vms::Model[slot]);
    if (name.isEmpty()) name = QStringLiteral("veloMiner");
    const QString path = folder + name + QStringLiteral(".mdb");
    const int owner = KeyNumber(vms::LoggerKey[slot]);
    const int found = owner != 0 ? OwnerOf(path) : 0;
    if (found == 0 || found == owner) return path;
    return folder + name + QStringLiteral("_key") + QString::number(owner) + QStringLiteral(".mdb");
}

MdbLogger LoggerOf(int slot, const QString& path) {
    MdbLogger logger;
    logger.databasePath = path;
    logger.description = QFileInfo(path).completeBaseName();
    if (!vms::IsSlot(slot)) return logger;
    logger.owner = KeyNumber(vms::LoggerKey[slot]);
    const QString letters = series::ScheduleLetters(vms::Model[slot]);
    for (int i = 0; i < letters.size() && vms::IsSchedule(i); ++i) {
        logger.schedules.push_back({i, letters[i], vms::ScheduleSelected[slot][i] == 1,
                                    modRunState::ScheduleNoData[i], vms::CsvOutput[slot][i] != 0,
                                    vms::MdbTableNames[slot][i],
                                    modLoggerBytes::Decoded(modScheduleFiles::ScheduleCsvHeaders[i])});
    }
    return logger;
}

void CreateMdbDatabase(const QString& path) {
    if (path.isEmpty()) return;
    CreateMdbDatabase(LoggerOf(vms::CurrentVeloMiner, path), modRunState::NoDataFound);
}

void AddCsvToMdb(int slot, int schedule) {
    if (modUnloadState::StopRequested || !vms::IsSlot(slot) || !vms::IsSchedule(schedule)) return;
    const QString path = LoggerDatabasePath(slot);
    if (path.isEmpty()) return;
    const bool oneFile = modOptions::SaveToOneFile;
    // With one file per schedule the data file holds every unload; this unload's lines
    // (with their header) are in the schedule's work file.
    const QString source =
        oneFile ? modScheduleFiles::MdbWorkFile(schedule) : modScheduleFiles::DataFilePath[slot][schedule];
    AddCsvToMdb(LoggerOf(slot, path), schedule, source, oneFile, modScheduleFiles::CsvHeader);
}

}  // namespace modMDB
