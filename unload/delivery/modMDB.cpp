#include "unload/delivery/modMDB.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "library/Series.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/OutputFile.h"
#include "platform/TextFile.h"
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
// Databases found locked in this run: the appends that follow do not wait for them again.
QSet<QString> gLocked;
// Why a database could not be opened, as said in this run: each is said once, and the
// appends that follow only say how many rows wait.
QSet<QString> gRefusedSaid;
// Rows that a commit of this logger's database step stored from a work file, which went with
// the commit: where a change of columns puts the database aside, they go into the new one
// too, so that it holds every schedule of this unload.
struct StoredRows {
    QString database;
    QString table;
    std::vector<platform::Database::Field> fields;
    qint64 after = 0;  // the rows' numbers in the database: after this one,
    qint64 upTo = 0;   // up to this one
};
QList<StoredRows> gStoredThisStep;
// Work files of this run set aside while their rows are stored, by the name they have then:
// which file each is, and its size, as written.
using AsWritten = WorkFileAsWritten;
QHash<QString, AsWritten> gSetAside;
}  // namespace

void StartRun() {
    gReplaced.clear();
    gLocked.clear();
    gRefusedSaid.clear();
    gStoredThisStep.clear();
    gSetAside.clear();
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

// A database that could not be opened, said once in a run.
void CannotOpen(const QString& text) {
    if (gRefusedSaid.contains(text)) return;
    gRefusedSaid.insert(text);
    Critical(text);
}

// The engine's error while a database is made: a box when boxes are on, and the log.
void ReportEngineError(const Database& db) {
    if (db.ErrorNumber() == 0 || db.ErrorNumber() == Database::kErrDatabaseExists) return;
    if (db.ErrorNumber() == Database::kErrCannotOpen)
        CannotOpen(db.ErrorDescription());
    else
        Critical(db.ErrorDescription());
}

const MdbSchedule* Find(const MdbLogger& logger, int index) {
    for (const MdbSchedule& s : logger.schedules)
        if (s.index == index) return &s;
    return nullptr;
}

bool AddTable(Database& db, const MdbSchedule& s) {
    return db.CreateTable(TableDefinition(TableName(s), s.header));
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

// A file by name in its folder: the database's folder as the logger holds it, or for a
// file elsewhere (a source given by its path) that file's folder, opened now.
struct Spot {
    platform::OutputFolder folder;
    QString name;
};

QString FolderPathOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

Spot SpotOf(const MdbLogger& logger, const QString& path) {
    const QString folder = FolderPathOf(path);
    const QString name = path.mid(folder.size());
    if (logger.folder.isOpen() && logger.folder.path() == folder) return {logger.folder, name};
    return {platform::OutputFolder::Open(folder), name};
}

// The logger with the database's folder open.
MdbLogger WithFolder(const MdbLogger& logger) {
    MdbLogger held = logger;
    if (!held.folder.isOpen() || held.folder.path() != FolderPathOf(logger.databasePath))
        held.folder = platform::OutputFolder::Open(FolderPathOf(logger.databasePath));
    return held;
}

// Something stands at the name, a link included.
bool Present(const MdbLogger& logger, const QString& path) {
    const Spot spot = SpotOf(logger, path);
    return spot.folder.entry(spot.name).kind != platform::FolderEntry::Kind::None;
}

QString Remove(const MdbLogger& logger, const QString& path) {
    const Spot spot = SpotOf(logger, path);
    return spot.folder.remove(spot.name);
}

// A work file, or one set aside, whose rows may be stored: a plain file of the user's own.
// Any other is named once and left where it is.
bool OwnWorkFile(const MdbLogger& logger, const QString& path) {
    const Spot spot = SpotOf(logger, path);
    const platform::FolderEntry entry = spot.folder.entry(spot.name);
    if (entry.kind == platform::FolderEntry::Kind::None || entry.ownFile()) return true;
    Critical(QStringLiteral("The work file ") + path +
             QStringLiteral(" is not the user's own plain file : its rows are not stored, and it is left "
                            "where it is"));
    return false;
}

// The rows this step stored in the database just put aside (the file `copyPath` now) go into
// the new database at the logger's path, in their order: every schedule of this unload then
// stands in it, not only those after the one whose columns changed. A table whose columns
// changed takes none of them. The step's record then names them as the new database numbers
// them, for a change of another schedule's columns later in the step.
void CarryStoredRows(const MdbLogger& logger, const QString& copyPath) {
    QList<StoredRows> carry;
    QList<StoredRows> others;
    for (const StoredRows& stored : std::as_const(gStoredThisStep))
        (stored.database == logger.databasePath ? carry : others) << stored;
    gStoredThisStep = others;
    if (carry.isEmpty()) return;
    const Spot file = SpotOf(logger, logger.databasePath);
    const Spot copy = SpotOf(logger, copyPath);
    Database db;
    QList<StoredRows> carried;
    const auto carryAll = [&] {
        if (!db.Open(file.folder, file.name) || !db.Attach(copy.folder, copy.name) || !db.BeginTrans())
            return false;
        for (const StoredRows& stored : std::as_const(carry)) {
            auto def = db.Table(stored.table);
            if (!def && db.ErrorNumber() == Database::kErrTableNotFound) {
                db.ClearError();
                if (!db.CreateTable({stored.table, stored.fields})) return false;
                def = db.Table(stored.table);
            }
            if (!def) return false;
            if (def->fields != stored.fields) continue;
            StoredRows now = stored;
            now.after = db.LastRowNumber(stored.table);
            if (db.ErrorNumber() != 0 || !db.AppendRowsOf(stored.table, stored.after, stored.upTo))
                return false;
            now.upTo = db.LastRowNumber(stored.table);
            if (db.ErrorNumber() != 0) return false;
            carried << now;
        }
        return db.CommitTrans();
    };
    if (!carryAll()) {
        const QString reason = db.ErrorDescription();
        db.Rollback();
        Critical(QStringLiteral("The Rows of this Unload Stored before in ") + copyPath +
                 QStringLiteral(" could not be Added to the new Access Database ") + logger.databasePath +
                 QStringLiteral(" : ") + reason);
        return;
    }
    gStoredThisStep << carried;
}

// Puts the database aside and makes a new one from the current headers. False when
// it could not be put aside: then the database stays as it is.
bool ReplaceDatabase(const MdbLogger& logger, const MdbSchedule& s) {
    if (modOptions::ShowMessages) dlg::MsgBox(ColumnChangeText(logger, s.letter), dlg::vbInformation, kTitle);
    const QLocale locale = QLocale::system();
    const QString copy = CopyPath(logger, locale.toString(QDate::currentDate(), QLocale::ShortFormat),
                                  locale.toString(QTime::currentTime(), QLocale::LongFormat));
    // Under its new name in one step, in the folder the logger's unload opened.
    const Spot database = SpotOf(logger, logger.databasePath);
    if (const QString reason = database.folder.move(database.name, SpotOf(logger, copy).name);
        !reason.isEmpty()) {
        Critical(QStringLiteral("Cannot copy the database ") + logger.databasePath + QStringLiteral(" to ") +
                 copy + QStringLiteral(" (") + reason + QLatin1Char(')'));
        return false;
    }
    CreateMdbDatabase(logger, false);
    CarryStoredRows(logger, copy);
    return true;
}

// The lines of a CSV file read one at a time, without line ends, the logger's bytes read
// as the characters they stand for: a block at a time and decoded into the caller's string
// (its memory reused line after line); a line is cut at LF, and the CRs it ends with go.
// A plain file only, never one reached through a link at its name. With a digest, every
// byte read goes into it too.
class CsvLines {
public:
    // With `written`, the file is one the run wrote: read only while it is that file, as long
    // as written, looked at as it is opened and again once its end is read.
    CsvLines(const MdbLogger& logger, const QString& path, QCryptographicHash* digest = nullptr,
             const AsWritten* written = nullptr)
        : digest_(digest), spot_(SpotOf(logger, path)) {
        reason_ = spot_.folder.openForReading(file_, spot_.name, QIODevice::Unbuffered);
        if (written) written_ = *written;
        if (file_.isOpen()) change_ = Change();
    }
    // The file could not be opened, a read failed, or it is not as the run wrote it.
    bool failed() const {
        return !file_.isOpen() || file_.error() != QFileDevice::NoError || !change_.isEmpty();
    }
    // How it differs from what the run wrote; empty when it does not.
    const QString& changed() const { return change_; }
    // Why: the file's own reason, or "No such file".
    QString reason() const {
        if (!change_.isEmpty()) return change_;
        if (!reason_.isEmpty()) return reason_;
        return file_.isOpen() ? file_.errorString() : QStringLiteral("No such file");
    }
    bool next(QString& line) {
        if (!file_.isOpen() || !change_.isEmpty()) return false;
        while (true) {
            const qsizetype end = buffer_.indexOf('\n', start_);
            if (end >= 0 || (atEnd_ && start_ < buffer_.size())) {
                const qsizetype stop = end >= 0 ? end : buffer_.size();
                qsizetype last = stop;
                while (last > start_ && buffer_[last - 1] == '\r')
                    --last;
                modLoggerBytes::DecodeInto(QByteArrayView(buffer_).sliced(start_, last - start_), line);
                lineStart_ = passed_ + start_;
                start_ = end >= 0 ? end + 1 : buffer_.size();
                return true;
            }
            if (atEnd_) return false;
            // The unread rest to the front, and the next block read straight in behind it.
            buffer_.remove(0, start_);
            passed_ += start_;
            start_ = 0;
            const qsizetype kept = buffer_.size();
            buffer_.resize(kept + kBlock);
            const qint64 got = file_.read(buffer_.data() + kept, kBlock);
            buffer_.resize(kept + std::max<qint64>(got, 0));
            if (got <= 0) atEnd_ = true;
            // Read to its end: still the file written, as long as written, at its name.
            if (got == 0 && (change_ = Change(), !change_.isEmpty())) return false;
            if (digest_ && got > 0) digest_->addData(QByteArrayView(buffer_).sliced(kept));
        }
    }
    // Where the line read last begins in the file.
    qint64 lineStart() const { return lineStart_; }

private:
    // How the file opened, and what stands at its name, differ from the file written.
    QString Change() const {
        if (written_.identity.isEmpty()) return QString();
        for (const platform::FolderEntry& e : {platform::EntryOfOpen(file_), spot_.folder.entry(spot_.name)})
            if (QString change = modScheduleFiles::ChangeFrom(e, written_.identity, written_.size);
                !change.isEmpty())
                return change;
        return QString();
    }

    static constexpr qint64 kBlock = 256 * 1024;
    QFile file_;
    QCryptographicHash* digest_;
    Spot spot_;
    AsWritten written_;
    QString change_;
    QString reason_;  // why the file was not opened
    QByteArray buffer_;
    qsizetype start_ = 0;
    qint64 passed_ = 0;  // bytes of the file before the buffer
    qint64 lineStart_ = 0;
    bool atEnd_ = false;
};

// The file's bytes from the offset on, written into a new file beside it: commit() puts
// them in the file's place (a link planted at the name is replaced, never written through).
class TailOf {
public:
    TailOf(const MdbLogger& logger, const QString& path, qint64 offset) : spot_(SpotOf(logger, path)) {
        temp_ = QStringLiteral(".") + spot_.name + QStringLiteral(".tail");
        QFile in;
        spot_.folder.remove(temp_);
        QString reason;
        const int fd = spot_.folder.create(temp_, &reason);
        if (fd < 0) return;
        QFile out;
        made_ = true;
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return;
        }
        if (!spot_.folder.openForReading(in, spot_.name).isEmpty() || !in.isOpen() || !in.seek(offset))
            return;
        constexpr qint64 kBlock = 256 * 1024;
        for (QByteArray block = in.read(kBlock); !block.isEmpty(); block = in.read(kBlock))
            if (!platform::WriteAll(out, block)) return;
        ok_ = in.error() == QFile::NoError && out.flush() && ::fsync(static_cast<int>(out.handle())) == 0;
    }
    ~TailOf() {
        if (made_) spot_.folder.remove(temp_);
    }
    TailOf(const TailOf&) = delete;
    TailOf& operator=(const TailOf&) = delete;
    bool ok() const { return ok_; }
    // Empty when it worked, else the reason.
    QString commit() {
        if (!ok_) return QStringLiteral("Not written");
        QString reason = spot_.folder.rename(temp_, spot_.name);
        if (reason.isEmpty()) made_ = false;
        return reason;
    }

private:
    Spot spot_;
    QString temp_;
    bool made_ = false;
    bool ok_ = false;
};

// The line's values as views, into a list whose memory is reused row after row. A plain
// loop: a row's few short values cost less so than a search for each comma.
void CutAtCommas(QStringView line, QList<QStringView>& values) {
    values.resize(0);
    const QChar* const c = line.data();
    qsizetype from = 0;
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (c[k] != QLatin1Char(',')) continue;
        values.append(line.sliced(from, k - from));
        from = k + 1;
    }
    values.append(line.sliced(from));
}

bool IsHeaderLine(const QString& line) {
    // A row begins with its date: most lines are told apart by their first character.
    return !line.isEmpty() && line.front() == QLatin1Char('D') &&
           line.startsWith(QLatin1String("Date,Time,"));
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
    const QString folder = FolderPathOf(logger.databasePath);
    const QString stem = SafeName(date + time.left(5) + logger.description);
    QString path = folder + stem + QStringLiteral(".mdb");
    for (int n = 2; Present(logger, path); ++n)
        path = folder + stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".mdb");
    return path;
}

void CreateMdbDatabase(const MdbLogger& given, bool noDataFound) {
    if (noDataFound) return;
    const MdbLogger logger = WithFolder(given);
    const Spot file = SpotOf(logger, logger.databasePath);
    Database db;
    if (!db.Create(file.folder, file.name)) {
        ReportEngineError(db);
        return;
    }
    if (logger.owner != 0 && !db.SetOwnerTag(logger.owner)) ReportEngineError(db);
    Status(QStringLiteral("Creating Access Database ..."), GetLangText(984) + QStringLiteral(" ..."));
    // A table that cannot be made (a channel name given twice) is left to the append of its
    // rows, which says so and keeps them; the other tables are made.
    for (const MdbSchedule& s : logger.schedules)
        if (s.selected && !s.header.isEmpty() && !AddTable(db, s)) db.ClearError();
    db.Close();
}

namespace {

namespace files = modScheduleFiles;

// "1 Row" or "n Rows".
QString Rows(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" Row") : QStringLiteral(" Rows"));
}

// The names of the header line are those of the table's first columns, in order.
bool Fits(const QString& header, const Database::TableDef& def) {
    const QStringList names = HeaderNames(header);
    for (qsizetype n = 0; n < names.size(); ++n)
        if (n >= static_cast<qsizetype>(def.fields.size()) ||
            names[n] != def.fields[static_cast<size_t>(n)].name)
            return false;
    return true;
}

// The digest a receipt is made from: of a set-aside file's bytes, taken as its rows are read.
constexpr auto kDigest = QCryptographicHash::Blake2b_256;
// The digest of the receipts earlier versions left: a file they set aside is known by it.
constexpr auto kEarlierDigest = QCryptographicHash::Sha256;

// The file's digests, of both kinds (a plain file only). Empty when it was read, else the reason.
QString DigestsOf(const MdbLogger& logger, const QString& path, QByteArray& digest, QByteArray& earlier) {
    QFile file;
    const Spot spot = SpotOf(logger, path);
    if (const QString reason = spot.folder.openForReading(file, spot.name); !reason.isEmpty()) return reason;
    if (!file.isOpen()) return QStringLiteral("No such file");
    QCryptographicHash hash(kDigest);
    QCryptographicHash earlierHash(kEarlierDigest);
    constexpr qint64 kBlock = 256 * 1024;
    for (QByteArray block = file.read(kBlock); !block.isEmpty(); block = file.read(kBlock)) {
        hash.addData(block);
        earlierHash.addData(block);
    }
    if (file.error() != QFileDevice::NoError) return file.errorString();
    digest = hash.result();
    earlier = earlierHash.result();
    return QString();
}

// The receipt a commit of a set-aside file's rows leaves in the database: its bytes, its
// schedule, its name, and whether the rows under its last header were left out (the logger's
// program had changed the columns). The database keeps the receipt of its last commit only,
// so a file whose receipt it holds is one whose rows it stored, and no other. 31 bits, never
// 0 or 1 (the number of a database made before receipts, or made new, or of one whose last
// receipt was taken away).
constexpr int kNoReceipt = 0;
constexpr int kNewDatabase = 1;

int ReceiptOf(const QByteArray& digest, int schedule, int variant, bool lastPartLeft) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(digest);
    const char marks[] = {static_cast<char>(schedule), static_cast<char>(variant),
                          static_cast<char>(lastPartLeft ? 1 : 0)};
    hash.addData(QByteArrayView(marks, sizeof marks));
    const QByteArray result = hash.result();
    quint32 value = 0;
    for (int k = 0; k < 4; ++k)
        value = (value << 8) | static_cast<quint8>(result[k]);
    value &= 0x7fffffffU;
    return static_cast<int>(value < 2 ? value + 2 : value);
}

// Where the file's last part begins: the line of the last header that differs from the
// one before it (a header met again is no new part); 0 for a file of one part.
qint64 LastPartStart(const MdbLogger& logger, const QString& path) {
    CsvLines lines(logger, path);
    QString header;
    QString line;
    qint64 start = 0;
    if (!lines.next(header)) return 0;
    while (lines.next(line))
        if (IsHeaderLine(line) && line != header) {
            header = line;
            start = lines.lineStart();
        }
    return start;
}

// The set-aside files of the logger's schedules (in the database's folder) whose rows the
// database holds already, its receipt being theirs: a run ended between the commit and
// their deletion. Each goes, or keeps only the rows under its last header where those were
// left out. Done before anything else is committed, which would take the receipt away and
// bring their rows in a second time. Empty when it worked, else what holds the appends back.
QString SettleStored(Database& db, const MdbLogger& logger) {
    db.ClearError();
    const int receipt = db.Receipt();
    if (db.ErrorNumber() != 0) return db.ErrorDescription();
    const QString folder = FolderPathOf(logger.databasePath);
    for (int k = 0; k < vms::kRow; ++k) {
        const QStringList names = files::MdbSetAsideNames(files::MdbWorkFileIn(folder, k));
        for (int variant = 0; variant < names.size(); ++variant) {
            const QString& name = names[variant];
            QByteArray digest;
            QByteArray earlier;
            // One that cannot be read is reported when its rows are to be stored; one that is
            // not the user's own is none of the database's.
            const Spot spot = SpotOf(logger, name);
            if (!spot.folder.entry(spot.name).ownFile() ||
                !DigestsOf(logger, name, digest, earlier).isEmpty())
                continue;
            // Its receipt, or the one an earlier version gave it.
            auto receiptIs = [&](bool lastPartLeft) {
                return ReceiptOf(digest, k, variant, lastPartLeft) == receipt ||
                       ReceiptOf(earlier, k, variant, lastPartLeft) == receipt;
            };
            if (receiptIs(false)) {
                if (!Remove(logger, name).isEmpty())
                    return QStringLiteral("Cannot delete the work file ") + name +
                           QStringLiteral(" : its rows are in the database already");
                const QString text = QStringLiteral("The Rows of ") + name +
                                     QStringLiteral(" were Stored already : the file is Deleted");
                Status(text, text);
            } else if (receiptIs(true)) {
                const qint64 start = LastPartStart(logger, name);
                const auto lastPart = start > 0 ? std::make_unique<TailOf>(logger, name, start) : nullptr;
                if (!lastPart || !lastPart->commit().isEmpty())
                    return QStringLiteral("Cannot write the work file ") + name;
                const QString text = QStringLiteral("The Rows of ") + name +
                                     QStringLiteral(
                                         " under its earlier Columns were Stored already : those of the new "
                                         "Columns wait");
                Status(text, text);
            }
        }
    }
    return QString();
}

// One append's database, open with the schedule's table.
struct Append {
    const MdbLogger& logger;
    const MdbSchedule& s;
    int schedule;
    Database& db;
    QString table;
    Database::TableDef def;
    bool deleteSource;
    // The name the user knows the rows by: the work file, also while they are set aside.
    QString source;
    // Reports a failure after which the rows wait.
    std::function<Appended(const QString&)> refuse;
};

// Appends the rows of one source to the table in one transaction. A set-aside work file
// (`variant`: which of its names it has; -1 for any other source) is read once: the digest
// of its bytes is taken as its rows are, and the commit leaves the receipt of what was
// read in the database; the file goes after it.
Appended StoreRows(Append& a, const QString& source, int variant) {
    Database& db = a.db;
    const bool aside = variant >= 0;
    QCryptographicHash digest(kDigest);
    // A work file of this run, set aside: only as written.
    const auto written = gSetAside.constFind(source);
    CsvLines lines(a.logger, source, aside ? &digest : nullptr,
                   written != gSetAside.cend() ? &*written : nullptr);
    const auto unread = [&a, &source, &lines] {
        if (!lines.changed().isEmpty())
            return a.refuse(modScheduleFiles::NotAsWrittenText(source, lines.changed()) +
                            QStringLiteral(" : its Rows are not Stored"));
        return a.refuse(QStringLiteral("Cannot read the work file ") + source + QStringLiteral(" (") +
                        lines.reason() + QLatin1Char(')'));
    };
    QString first;
    if (!lines.next(first)) {
        if (!aside) return Appended::Nothing;
        if (lines.failed()) return unread();
        // A file set aside empty holds no rows.
        Remove(a.logger, source);
        return Appended::Nothing;
    }
    if (!IsHeaderLine(first)) {
        Critical(QStringLiteral("Header not present in CSV file for MDB"));
        // Its rows can never be stored.
        if (a.deleteSource && !Remove(a.logger, source).isEmpty())
            Critical(QStringLiteral("Cannot delete the work file ") + source);
        return Appended::Nothing;
    }

    db.ClearError();
    // Without a transaction a failure could leave part of the rows stored and the source
    // kept, so the next unload would store them twice: nothing is appended then.
    // A write the database refused names the file, so the user knows where to look.
    const auto refused = [&db, &a](const QString& reason) {
        return db.ErrorNumber() == Database::kErrLocked
                   ? reason
                   : reason + QStringLiteral(" when writing to ") + a.logger.databasePath;
    };
    if (!db.BeginTrans()) return a.refuse(refused(db.ErrorDescription()));
    // The rows of this commit are numbered after the table's last one.
    const qint64 lastBefore = db.LastRowNumber(a.table);
    if (db.ErrorNumber() != 0) {
        const QString text = refused(db.ErrorDescription());
        db.Rollback();
        return a.refuse(text);
    }
    int noted = 0;
    QString notedText;
    QString line;
    QList<QStringView> values;
    // The source is read in parts, each under its header line (a work file whose rows waited
    // while the logger's program changed holds a part per header). A part whose header is
    // not the table's: when it is the last and the schedule's header now, the logger's
    // program has changed the columns (the database is put aside below); the rows of any
    // other such part can no longer be stored.
    QString header = first;
    bool fits = Fits(first, a.def);
    qint64 partStart = 0;
    qint64 partRows = 0;
    qint64 lostRows = 0;
    // All of the source or nothing: a row the database refused, or a Stop, leaves every
    // row in the source for the next unload, and none in the database twice.
    bool whole = true;
    platform::Stopwatch sincePumped;
    for (qint64 i = 1; lines.next(line); ++i) {
        // Events run now and then (about every 50 ms), so that a Stop click is seen.
        if ((i & 0xff) == 0 && sincePumped.elapsedMs() >= 50) {
            platform::PumpEvents(0);
            sincePumped.restart();
        }
        if (modUnloadState::StopRequested) {
            whole = false;
            break;
        }
        if (IsHeaderLine(line)) {
            // A header met again (a work file that older runs appended to) is no row.
            if (line == header) continue;
            if (!fits) lostRows += partRows;
            header = line;
            fits = Fits(line, a.def);
            partStart = lines.lineStart();
            partRows = 0;
            continue;
        }
        if (!fits) {
            ++partRows;
            continue;
        }
        // A row stored with a value left empty is noted as well as one that failed.
        CutAtCommas(line, values);
        const bool appended = db.AppendRowViews(a.table, values);
        if (!appended || db.ErrorNumber() != 0) {
            noted = db.ErrorNumber();
            notedText = appended ? db.ErrorDescription() : refused(db.ErrorDescription());
            db.ClearError();
        }
        if (!appended) {
            whole = false;
            break;
        }
    }
    // The receipt is of the bytes the rows came from: a set-aside file that could not be
    // read whole is not stored.
    if (!whole || (aside && lines.failed())) {
        db.Rollback();
        if (noted) Critical(notedText);
        if (whole) return unread();
        return Appended::Waiting;
    }
    QString current = a.s.header;
    while (current.endsWith(QLatin1Char('\n')) || current.endsWith(QLatin1Char('\r')))
        current.chop(1);
    // A data file is this unload's, under the schedule's header now.
    const bool columnsChanged = !fits && (!a.deleteSource || current.isEmpty() || header == current);
    if (!fits && !columnsChanged) lostRows += partRows;
    const bool lastFits = !columnsChanged;
    // The rows before a last part of changed columns are stored all the same, and the work
    // file then keeps that part alone; a source of the new columns alone has nothing for
    // this database.
    const bool nothingToStore = columnsChanged && partStart == 0;
    std::unique_ptr<TailOf> lastPart;
    const QString cutFailed = QStringLiteral("Cannot write the work file ") + source;
    if (columnsChanged && partStart > 0 && a.deleteSource &&
        !(lastPart = std::make_unique<TailOf>(a.logger, source, partStart))->ok()) {
        db.Rollback();
        Critical(cutFailed);
        return Appended::Waiting;
    }
    db.ClearError();
    const qint64 lastStored = nothingToStore ? lastBefore : db.LastRowNumber(a.table);
    if (db.ErrorNumber() != 0 ||
        (aside && !nothingToStore &&
         !db.SetReceipt(ReceiptOf(digest.result(), a.schedule, variant, columnsChanged)))) {
        const QString text = refused(db.ErrorDescription());
        db.Rollback();
        return a.refuse(text);
    }
    // Rows that did not reach the file keep their source for the next unload.
    bool stored = true;
    if (nothingToStore) {
        db.Rollback();
    } else if (!db.CommitTrans()) {
        stored = false;
        noted = db.ErrorNumber();
        notedText = refused(db.ErrorDescription());
        db.Rollback();
    }
    if (stored && a.deleteSource && lastStored > lastBefore)
        gStoredThisStep << StoredRows{a.logger.databasePath, a.table, a.def.fields, lastBefore, lastStored};
    // A work file that stays would bring its rows into the database a second time (until
    // it goes, its receipt holds every later commit back).
    if (stored && lastFits && a.deleteSource) {
        if (!Remove(a.logger, source).isEmpty())
            Critical(QStringLiteral("Cannot delete the work file ") + source);
        else
            gSetAside.remove(source);
    }
    if (stored && lastPart && !lastPart->commit().isEmpty()) Critical(cutFailed);
    if (noted) Critical(notedText);
    if (stored && lostRows > 0)
        Critical(Rows(lostRows) + QStringLiteral(" of ") + a.source +
                 QStringLiteral(" could not be Stored : their columns are no longer those of table ") +
                 a.table);
    if (!stored) return Appended::Waiting;
    if (lastFits) return Appended::Stored;

    // The logger's program has changed the schedule's columns.
    db.Close();
    const QString key = a.logger.databasePath + QLatin1Char('#') + QString::number(a.schedule);
    // A new database that still does not fit would start the run's appending again
    // and again: each schedule replaces the database at most once per run.
    if (gReplaced.contains(key)) {
        Critical(QStringLiteral("The columns of table ") + a.table + QStringLiteral(" do not match ") +
                 source);
        return Appended::Waiting;
    }
    if (ReplaceDatabase(a.logger, a.s)) {
        gReplaced.insert(key);
        MdbRestart = true;
    }
    // The source stays: the restart appends it into the new database.
    return Appended::Waiting;
}

}  // namespace

Appended AddCsvToMdb(const MdbLogger& given, int schedule, const QString& csvSource, bool deleteSource,
                     const QString& currentCsvHeader, const WorkFileAsWritten& written) {
    const MdbLogger logger = WithFolder(given);
    const MdbSchedule* s = Find(logger, schedule);
    if (!s || s->noData || currentCsvHeader.isEmpty() || !s->csvOutput) return Appended::Nothing;
    Status(QStringLiteral("Adding Data to Access Database : ") + s->letter + QStringLiteral(" ..."),
           GetLangText(977) + QStringLiteral(" : ") + s->letter + QStringLiteral(" ..."));
    // A work file's rows come after those that a store cut short left set aside.
    const QStringList setAside = deleteSource ? files::MdbSetAsideNames(csvSource) : QStringList();
    QString first;
    for (const QString& source : setAside + QStringList{csvSource}) {
        const Spot spot = SpotOf(logger, source);
        if (spot.folder.entry(spot.name).ownFile() && CsvLines(logger, source).next(first) &&
            !first.isEmpty())
            break;
        first.clear();
    }
    if (first.isEmpty()) return Appended::Nothing;

    Database db;
    db.SetDateOrder(logger.dateOrder);
    // Once a database was found locked, the appends that follow try it without waiting.
    const bool foundLocked = gLocked.contains(logger.databasePath);
    if (foundLocked) db.SetLockWait(0);
    // Every failure from here on keeps the rows for the next append.
    auto refuse = [&](const QString& text) {
        if (db.ErrorNumber() == Database::kErrLocked) {
            gLocked.insert(logger.databasePath);
            // Said once: the appends that follow only say how many rows wait.
            if (foundLocked) return Appended::Waiting;
        }
        if (db.ErrorNumber() == Database::kErrCannotOpen)
            CannotOpen(text);
        else
            Critical(text);
        return Appended::Waiting;
    };
    const Spot file = SpotOf(logger, logger.databasePath);
    if (!db.Open(file.folder, file.name)) return refuse(db.ErrorDescription());
    // Rows of one logger never go into another logger's database; a database made
    // before it carried an owner becomes this logger's.
    const int tag = db.OwnerTag();
    if (db.ErrorNumber() != 0) return refuse(db.ErrorDescription());
    if (logger.owner != 0 && tag != 0 && tag != logger.owner)
        return refuse(QStringLiteral("The database ") + logger.databasePath +
                      QStringLiteral(" belongs to another veloMiner"));
    if (logger.owner != 0 && tag == 0 && !db.SetOwnerTag(logger.owner)) return refuse(db.ErrorDescription());
    // Before anything of this append is committed.
    if (deleteSource)
        if (const QString problem = SettleStored(db, logger); !problem.isEmpty()) return refuse(problem);
    db.ClearError();
    const QString table = TableName(*s);
    auto def = db.Table(table);
    if (!def && db.ErrorNumber() != Database::kErrTableNotFound) return refuse(db.ErrorDescription());
    if (!def) {
        // Rows that waited since an earlier run, when this run made no header: the table
        // of their own header.
        MdbSchedule made = *s;
        if (made.header.isEmpty() && deleteSource && IsHeaderLine(first)) made.header = first;
        if (!made.selected || made.header.isEmpty()) return Appended::Nothing;
        Status(QStringLiteral("Adding New Table to Access Database ..."),
               GetLangText(985) + QStringLiteral(" ..."));
        if (!AddTable(db, made) || !(def = db.Table(table)))
            return refuse(QStringLiteral("The Table ") + table +
                          QStringLiteral(" could not be Added to the Access Database ") +
                          logger.databasePath + QStringLiteral(" : ") + db.ErrorDescription());
    }
    Append append{logger, *s, schedule, db, table, *def, deleteSource, csvSource, refuse};
    if (!deleteSource) return StoreRows(append, csvSource, -1);

    // The rows that wait, in the order they came: those set aside first.
    bool storedAny = false;
    for (int variant = 0; variant < setAside.size(); ++variant) {
        if (!Present(logger, setAside[variant]) || !OwnWorkFile(logger, setAside[variant])) continue;
        const Appended result = StoreRows(append, setAside[variant], variant);
        if (result == Appended::Waiting) return result;
        // One that could not be deleted (reported) holds the work file back.
        if (Present(logger, setAside[variant])) return Appended::Waiting;
        storedAny = storedAny || result == Appended::Stored;
    }
    // Then the work file, set aside first: nothing appends to it while its rows are stored,
    // and a run that ends in the middle leaves them there, with the database's receipt
    // telling whether they were stored.
    if (!Present(logger, csvSource) || !OwnWorkFile(logger, csvSource))
        return storedAny ? Appended::Stored : Appended::Nothing;
    // The receipt the database holds is of rows whose file is gone by now (SettleStored):
    // it is committed away first, so that no file set aside from here on can be taken for
    // one whose rows were stored, even with the very bytes stored last (a logger unloaded
    // whole each time). The file's digest is then taken once, as its rows are read.
    db.ClearError();
    const int receipt = db.Receipt();
    if (db.ErrorNumber() != 0) return refuse(db.ErrorDescription());
    if (receipt != kNoReceipt && receipt != kNewDatabase) {
        if (!db.BeginTrans() || !db.SetReceipt(kNoReceipt) || !db.CommitTrans()) {
            // A write the database refused names the file, as the rows' own commit does.
            const QString text =
                db.ErrorNumber() == Database::kErrLocked
                    ? db.ErrorDescription()
                    : db.ErrorDescription() + QStringLiteral(" when writing to ") + logger.databasePath;
            db.Rollback();
            return refuse(text);
        }
    }
    int variant = -1;
    for (int k = 0; k < setAside.size() && variant < 0; ++k)
        if (!Present(logger, setAside[k])) variant = k;
    const Spot work = SpotOf(logger, csvSource);
    const QString moved = variant < 0 ? QString::fromLocal8Bit(std::strerror(EEXIST))
                                      : work.folder.move(work.name, SpotOf(logger, setAside[variant]).name);
    if (!moved.isEmpty())
        return refuse(QStringLiteral("Cannot set aside the work file ") + csvSource + QStringLiteral(" (") +
                      moved + QLatin1Char(')'));
    // The file this run wrote, under its new name: its rows are read only while it is that file.
    if (!written.identity.isEmpty()) gSetAside.insert(setAside[variant], written);
    return StoreRows(append, setAside[variant], variant);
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

// The owner a database file names; 0 when it names none, is no database, or is locked
// (nothing waits for the lock here: the append that follows does, once its status shows,
// and checks the owner itself).
int OwnerOf(const platform::OutputFolder& folder, const QString& name) {
    if (folder.entry(name).kind != platform::FolderEntry::Kind::File) return 0;
    Database db;
    db.SetLockWait(0);
    return db.Open(folder, name) ? db.OwnerTag() : 0;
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
    const int found =
        owner != 0 ? OwnerOf(modScheduleFiles::HeldLoggerFolder(), name + QStringLiteral(".mdb")) : 0;
    if (found == 0 || found == owner) return path;
    return folder + name + QStringLiteral("_key") + QString::number(owner) + QStringLiteral(".mdb");
}

MdbLogger LoggerOf(int slot, const QString& path) {
    MdbLogger logger;
    logger.databasePath = path;
    logger.description = QFileInfo(path).completeBaseName();
    // The logger's folder as its unload opened it.
    if (FolderPathOf(path) == modScheduleFiles::LoggerDir)
        logger.folder = modScheduleFiles::HeldLoggerFolder();
    if (!vms::IsSlot(slot)) return logger;
    logger.owner = KeyNumber(vms::LoggerKey[slot]);
    // The date order the older-series logger reported as its unload began.
    const bool monthFirst = frmSmart::isLoaded() && frmSmart::instance().DateOrder == QLatin1String("2");
    logger.dateOrder = monthFirst ? Database::DateOrder::MonthFirst : Database::DateOrder::DayFirst;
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
    // A logger's database step begins.
    gStoredThisStep.clear();
    if (path.isEmpty()) return;
    bool rowsWait = false;
    for (int i = 0; i < vms::kRow && !rowsWait; ++i)
        rowsWait = RowsWait(i);
    CreateMdbDatabase(LoggerOf(vms::CurrentVeloMiner, path), modRunState::NoDataFound && !rowsWait);
}

namespace {

// The files that hold the schedule's waiting rows, in their order: a file set aside by a
// store that was cut short, then the work file. Lines without a header can never be
// stored: they wait for nothing.
// Only the user's own files wait: another's is never stored.
QStringList WaitingFiles(int schedule) {
    const QString work = modScheduleFiles::MdbWorkFile(schedule);
    QStringList found;
    if (work.isEmpty()) return found;
    const platform::OutputFolder folder = modScheduleFiles::HeldLoggerFolder();
    for (const QString& path : modScheduleFiles::MdbSetAsideNames(work) + QStringList{work}) {
        const QString name = path.mid(modScheduleFiles::LoggerDir.size());
        if (folder.entry(name).ownFile() && modScheduleFiles::BeginsWithCsvHeader(folder, name))
            found << path;
    }
    return found;
}

// The rows in the schedule's files: their lines but header lines.
qint64 WaitingRows(const MdbLogger& logger, int schedule) {
    qint64 rows = 0;
    for (const QString& path : WaitingFiles(schedule)) {
        CsvLines lines(logger, path);
        for (QString line; lines.next(line);)
            if (!IsHeaderLine(line)) ++rows;
    }
    return rows;
}

void ReportWaiting(const MdbLogger& logger, int schedule, QChar letter) {
    const qint64 rows = WaitingRows(logger, schedule);
    const QString text = Rows(rows) + QStringLiteral(" of Schedule ") + letter +
                         (rows == 1 ? QStringLiteral(" waits") : QStringLiteral(" wait")) +
                         QStringLiteral(" for the Access Database in ") +
                         WaitingFiles(schedule).join(QStringLiteral(" and "));
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    modMessages::TellIfUnattended(text);
}

}  // namespace

bool RowsWait(int schedule) {
    return !WaitingFiles(schedule).isEmpty();
}

void AddCsvToMdb(int slot, int schedule, const QString& path) {
    namespace files = modScheduleFiles;
    if (modUnloadState::StopRequested || !vms::IsSlot(slot) || !vms::IsSchedule(schedule) || path.isEmpty())
        return;
    MdbLogger logger = LoggerOf(slot, path);
    const auto s = std::find_if(logger.schedules.begin(), logger.schedules.end(),
                                [schedule](const MdbSchedule& each) { return each.index == schedule; });
    if (s == logger.schedules.end()) return;
    const QString work = files::MdbWorkFile(schedule);
    // The rows of this run's records went into the work file before the last-unload time
    // moved past them: a work file that no longer stands as then has lost some of them, which
    // no later unload brings again. The run is not one whose data was all written.
    // None of its rows is read then: another file at its name, or what was added to it, is not
    // this unload's.
    if (const QString change = files::MdbWorkFileChange(schedule); !change.isEmpty()) {
        modRunState::AnyLoggerFailed = true;
        // Put aside, so that no later rows join what is not this unload's.
        const QString kept = files::KeepAside(work);
        Critical(QStringLiteral("The Work File ") + work +
                 QStringLiteral(" is not as this Unload wrote it (") + change +
                 QStringLiteral(") : Rows of this Unload's Records of Schedule ") + s->letter +
                 QStringLiteral(" are not in the Database ") + logger.databasePath +
                 (kept.isEmpty() ? QString() : QStringLiteral(" : the file is kept as ") + kept));
        files::MdbWorkFileStood[schedule].clear();
        return;
    }
    const WorkFileAsWritten written{files::MdbWorkFileStood[schedule], files::MdbWorkFileStoodSize[schedule]};
    files::MdbWorkFileStood[schedule].clear();
    // Every unload's rows wait in the work file from the moment they are written, those of
    // earlier unloads first: the file goes only after the commit that stores them all.
    if (!RowsWait(schedule)) return;
    s->noData = false;
    // Their own header stands in for the run's, which is empty when this run brought none.
    QString header = s->header;
    if (header.isEmpty()) CsvLines(logger, WaitingFiles(schedule).constFirst()).next(header);
    const Appended result = AddCsvToMdb(logger, schedule, work, true, header, written);
    // The restart of the database's appends comes back here.
    if (MdbRestart) return;
    if (result == Appended::Waiting) ReportWaiting(logger, schedule, s->letter);
}

}  // namespace modMDB
