#include "platform/Database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LockHolder.h"
#include "platform/OutputFile.h"

namespace platform {

namespace {

QString Quote(const QString& identifier) {
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool ValidName(const QString& name) {
    return !name.isEmpty() && !name.contains(QChar(u'\0'));
}

const QRegularExpression& ReservedForm() {
    // SQLite keeps "sqlite_" names; names that already carry the escape prefix get one
    // more, so the mapping stays one to one.
    static const QRegularExpression form(QStringLiteral("^_*sqlite_"),
                                         QRegularExpression::CaseInsensitiveOption);
    return form;
}

QString PublicTableName(const QString& stored) {
    static const QRegularExpression escaped(QStringLiteral("^_+sqlite_"),
                                            QRegularExpression::CaseInsensitiveOption);
    return escaped.match(stored).hasMatch() ? stored.mid(1) : stored;
}

const char* DeclaredType(Database::FieldType type) {
    switch (type) {
        case Database::FieldType::DateTime:
            return "DATETIME";
        case Database::FieldType::Double:
            return "DOUBLE";
        case Database::FieldType::Text:
            break;
    }
    return "TEXT";
}

Database::FieldType TypeOfDeclared(const QString& declared) {
    if (declared.compare(QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0)
        return Database::FieldType::DateTime;
    if (declared.compare(QLatin1String("DOUBLE"), Qt::CaseInsensitive) == 0)
        return Database::FieldType::Double;
    return Database::FieldType::Text;
}

std::optional<double> ToNumber(QStringView text) {
    const QStringView t = text.trimmed();
    // A logger's plain decimal form ("-12.25") is read directly, a million of them in a
    // moment; every other form as the C locale reads it. Both round alike.
    constexpr qsizetype kPlainLongest = 40;
    if (!t.isEmpty() && t.size() <= kPlainLongest) {
        char plain[kPlainLongest];
        qsizetype digits = 0;
        bool dot = false;
        bool isPlain = true;
        for (qsizetype i = 0; i < t.size() && isPlain; ++i) {
            const char16_t c = t[i].unicode();
            if (c >= u'0' && c <= u'9') {
                ++digits;
            } else if (c == u'.') {
                isPlain = !dot && digits > 0;
                dot = true;
            } else {
                isPlain = c == u'-' && i == 0;
            }
            plain[i] = static_cast<char>(c);
        }
        isPlain = isPlain && t.back().isDigit();
        double value = 0;
        if (isPlain && std::from_chars(plain, plain + t.size(), value).ptr == plain + t.size()) return value;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A date or time text cut into its groups of digits: the numbers, their lengths and the
// characters between them.
struct DigitGroups {
    int count = 0;
    std::array<int, 3> value{};
    std::array<qsizetype, 3> length{};
    std::array<char16_t, 2> separator{};

    bool Separators(char16_t a, char16_t b) const {
        for (int i = 0; i + 1 < count; ++i)
            if (separator[i] != a && separator[i] != b) return false;
        return true;
    }
};

// The groups of a text made only of ASCII digits, "/", "-" and ":"; a text of that kind
// in no date or time form gives no groups (count 0). nullopt for a text of any other
// character (digits of other scripts, line ends): that one is left to the patterns.
std::optional<DigitGroups> PlainGroups(QStringView text) {
    DigitGroups g;
    bool inGroup = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            if (!inGroup) {
                if (g.count == 3) return DigitGroups{};
                inGroup = true;
                ++g.count;
            }
            auto& length = g.length[static_cast<size_t>(g.count - 1)];
            if (++length > 4) return DigitGroups{};
            auto& value = g.value[static_cast<size_t>(g.count - 1)];
            value = value * 10 + (c - u'0');
        } else if (c == u'/' || c == u'-' || c == u':') {
            if (!inGroup || g.count == 3) return DigitGroups{};
            g.separator[static_cast<size_t>(g.count - 1)] = c;
            inGroup = false;
        } else {
            return std::nullopt;
        }
    }
    if (!inGroup) return DigitGroups{};
    return g;
}

// A date as its numbers: checked and written without a calendar conversion each time.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool isValid() const { return QDate::isValid(year, month, day); }
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The date of its two leading parts in the given order only: read in the other order as
// well, a day-first 05/03 would be 3 May and 13/03 13 March, and one table would hold both.
std::optional<CalendarDate> DateOfParts(int a, int b, int year, qsizetype yearLength, bool dayFirst) {
    if (yearLength == 2) year += year < 30 ? 2000 : 1900;
    return dayFirst ? CalendarDate{year, b, a} : CalendarDate{year, a, b};
}

std::optional<CalendarDate> YearFirstDate(int year, int month, int day) {
    const CalendarDate d{year, month, day};
    if (d.isValid()) return d;
    return std::nullopt;
}

std::optional<CalendarDate> DateOfGroups(const DigitGroups& g, bool dayFirst) {
    if (g.count != 3 || !g.Separators(u'/', u'-')) return std::nullopt;
    const auto& n = g.length;
    if (n[0] == 4 && n[1] <= 2 && n[2] <= 2) return YearFirstDate(g.value[0], g.value[1], g.value[2]);
    if (n[0] <= 2 && n[1] <= 2 && (n[2] == 2 || n[2] == 4))
        return DateOfParts(g.value[0], g.value[1], g.value[2], n[2], dayFirst);
    return std::nullopt;
}

std::optional<CalendarDate> ToDate(QStringView text, bool dayFirst) {
    if (const auto g = PlainGroups(text)) return DateOfGroups(*g, dayFirst);
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})$"));
    static const QRegularExpression yearLast(QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{2}|\\d{4})$"));
    if (const auto m = yearFirst.match(text); m.hasMatch())
        return YearFirstDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const auto m = yearLast.match(text); m.hasMatch())
        return DateOfParts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                           m.capturedLength(3), dayFirst);
    return std::nullopt;
}

std::optional<ClockTime> TimeOfParts(int hour, int minute, int second) {
    // QTime::isValid's own rule, without a call for every row.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    return ClockTime{hour, minute, second};
}

std::optional<ClockTime> TimeOfGroups(const DigitGroups& g) {
    const auto& n = g.length;
    if (g.count < 2 || !g.Separators(u':', u':') || n[0] > 2 || n[1] != 2 || (g.count == 3 && n[2] != 2))
        return std::nullopt;
    return TimeOfParts(g.value[0], g.value[1], g.value[2]);
}

std::optional<ClockTime> ToTime(QStringView text) {
    if (const auto g = PlainGroups(text)) return TimeOfGroups(*g);
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return TimeOfParts(m.captured(1).toInt(), m.captured(2).toInt(),
                       m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

// "yyyy-MM-dd", "HH:mm:ss" or both, written by hand into a fixed buffer: a million rows
// must not format a million dates through the locale machinery, nor allocate for them.
class IsoText {
public:
    void date(const CalendarDate& d) {
        digits(d.year, 4);
        put('-');
        digits(d.month, 2);
        put('-');
        digits(d.day, 2);
    }
    void time(const ClockTime& t) {
        digits(t.hour, 2);
        put(':');
        digits(t.minute, 2);
        put(':');
        digits(t.second, 2);
    }
    void put(char c) { text_[static_cast<size_t>(size_++)] = c; }
    const char* data() const { return text_.data(); }
    int size() const { return size_; }

private:
    void digits(int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text_[static_cast<size_t>(size_ + i)] = static_cast<char>('0' + value % 10);
        size_ += width;
    }
    std::array<char, 19> text_{};
    int size_ = 0;
};

// A date, a time or both, as ISO 8601 text.
std::optional<IsoText> ToDateTimeText(QStringView text, bool dayFirst) {
    const QStringView t = text.trimmed();
    IsoText iso;
    // A text of digits and separators alone (a logger's every date and time) is read once.
    if (const auto g = PlainGroups(t)) {
        if (const auto date = DateOfGroups(*g, dayFirst)) {
            if (!date->isValid()) return std::nullopt;
            iso.date(*date);
            return iso;
        }
        if (const auto time = TimeOfGroups(*g)) {
            iso.time(*time);
            return iso;
        }
        return std::nullopt;
    }
    if (const auto date = ToDate(t, dayFirst)) {
        if (!date->isValid()) return std::nullopt;
        iso.date(*date);
        return iso;
    }
    if (const auto time = ToTime(t)) {
        iso.time(*time);
        return iso;
    }
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        const auto date = ToDate(t.left(blank), dayFirst);
        const auto time = ToTime(t.mid(blank + 1).trimmed());
        if (date && date->isValid() && time) {
            iso.date(*date);
            iso.put(' ');
            iso.time(*time);
            return iso;
        }
    }
    return std::nullopt;
}

// The program that holds a lock on the file, as "name (process n)": from the kernel's
// list of locks, by the file's device and inode; empty when no other process is seen.
QString LockHolder(const QString& path) {
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0) return QString();
    const qint64 pid = LockHolderOf(info);
    if (pid == 0) return QString();
    const QString name = ProcessName(pid);
    return (name.isEmpty() ? QStringLiteral("a program") : name) + QStringLiteral(" (process ") +
           QString::number(pid) + QLatin1Char(')');
}

// The engine's handle of an open connection; null when the driver is not SQLite's.
sqlite3* EngineHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The engine's result code behind an error of the query layer.
int CodeOf(const QSqlError& error) {
    return error.nativeErrorCode().toInt();
}

// What a user is told of a lock: the file, and who holds it when that can be seen.
QString LockedText(const QString& path, const QString& realPath) {
    const QString holder = LockHolder(realPath);
    return QStringLiteral("The database ") + path + QStringLiteral(" is locked by ") +
           (holder.isEmpty() ? QStringLiteral("another program") : holder);
}

bool IsLockCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("kohaul-db-%1").arg(++counter);
}

// The engine's file layer as it is, but a path that leads through a symbolic link cannot be
// opened: the engine's own no-follow open, which the toolkit's driver does not ask for.
// (The engine's work files beside the database are never opened through a link anyway.)
sqlite3_vfs* gEngineVfs = nullptr;
sqlite3_vfs gNoFollowVfs;

// A database in a folder held open (OutputFolder::heldPath) is opened through that folder,
// not by any path the folder has now; only the name in it must be no link.
constexpr char kHeldFolders[] = "/proc/self/fd/";

int NoFollowFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (std::strncmp(name, kHeldFolders, sizeof kHeldFolders - 1) == 0) {
        struct stat st {};
        if (::lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) return SQLITE_CANTOPEN_SYMLINK;
        if (std::strlen(name) >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
        std::strcpy(out, name);
        return SQLITE_OK;
    }
    const int code = gEngineVfs->xFullPathname(gEngineVfs, name, size, out);
    return code == SQLITE_OK_SYMLINK ? SQLITE_CANTOPEN_SYMLINK : code;
}

// Every file the engine opens (the database, and the journal, write-ahead log and its index
// it opens or makes beside it by itself, at any moment) is looked at once open and before
// anything is read from it: a plain file of another user, a pipe or a socket is closed again
// and the open fails, so that no file another user put there (a journal to be rolled into
// the database, say) is ever read or written. Never waited on: a pipe does not hold the open.
// The engine's folders and its devices (its source of random bytes) pass.
using EngineOpen = int (*)(const char*, int, int);
EngineOpen gEngineOpen = nullptr;

std::mutex gRefusedMutex;
QByteArray gRefused;  // the file refused last, as the engine named it

int OwnFilesOpen(const char* path, int flags, int mode) {
    const int fd = gEngineOpen(path, flags | O_NONBLOCK, mode);
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const bool refused =
        (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!refused) {
        if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    {
        const std::lock_guard<std::mutex> hold(gRefusedMutex);
        gRefused = path;
    }
    errno = EACCES;
    return -1;
}

// The file the engine refused since the last call, as the engine named it; empty for none.
QString TakeRefused() {
    const std::lock_guard<std::mutex> hold(gRefusedMutex);
    return QFile::decodeName(std::exchange(gRefused, QByteArray()));
}

// The message for a file the engine refused since the last call, in the terms the user
// knows the database by (path, opened as realPath); empty when it refused none.
QString RefusedText(const QString& path, const QString& realPath) {
    const QString refused = TakeRefused();
    if (refused.isEmpty()) return QString();
    // In the folder of the database, as the user knows that folder.
    const QString realFolder = realPath.left(realPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString file =
        !realFolder.isEmpty() && refused.startsWith(realFolder)
            ? path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + refused.mid(realFolder.size())
            : refused;
    return QStringLiteral("Cannot open the database ") + path + QStringLiteral(": ") +
           (file == path ? QString() : file + QStringLiteral(": ")) + kNotOwnRefused;
}

const char* NoFollowVfsName() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Before the engine starts (its first use is here): it keeps no count of its memory,
        // which took a lock for every allocation, two for every row appended. Refused, and
        // nothing changed, where the engine had started already.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        gEngineVfs = sqlite3_vfs_find(nullptr);
        // The engine's files are opened by its file layer's own "open" call, which is the
        // same for all its files whatever layer asked: it is replaced once, for all.
        if (gEngineVfs->iVersion >= 3 && gEngineVfs->xGetSystemCall && gEngineVfs->xSetSystemCall) {
            gEngineOpen = reinterpret_cast<EngineOpen>(gEngineVfs->xGetSystemCall(gEngineVfs, "open"));
            if (!gEngineOpen ||
                gEngineVfs->xSetSystemCall(gEngineVfs, "open",
                                           reinterpret_cast<sqlite3_syscall_ptr>(&OwnFilesOpen)) != SQLITE_OK)
                gEngineOpen = nullptr;
        }
        gNoFollowVfs = *gEngineVfs;
        gNoFollowVfs.pNext = nullptr;
        gNoFollowVfs.zName = "kohaul-nofollow";
        gNoFollowVfs.xFullPathname = &NoFollowFullPathname;
        sqlite3_vfs_register(&gNoFollowVfs, 0);
    });
    return gNoFollowVfs.zName;
}

// The name of a table's row numbers that none of its fields has taken; empty when every one is.
QString RowNumberName(const Database::TableDef& def) {
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const bool taken =
            std::any_of(def.fields.begin(), def.fields.end(), [name](const Database::Field& f) {
                return f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
            });
        if (!taken) return QLatin1String(name);
    }
    return QString();
}

// The name another database file is attached under.
constexpr char kAttached[] = "kohaul_attached";

// The database file as the engine is to open it: in its folder as that folder really is
// (the user's own links on the way to it resolved), so that no link is left on the path and
// one put at the file's name meanwhile is refused. Null when the folder does not exist.
std::optional<QString> RealPath(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return std::nullopt;
    return (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + info.fileName();
}

// What stands at the name, not following a link.
enum class Found { Nothing, File, NotOwn, Link, Other };
Found FoundAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Found::Nothing;
    if (S_ISLNK(st.st_mode)) return Found::Link;
    if (!S_ISREG(st.st_mode)) return Found::Other;
    return st.st_uid == ::geteuid() ? Found::File : Found::NotOwn;
}

Found FoundIn(const OutputFolder& folder, const QString& name) {
    const FolderEntry entry = folder.entry(name);
    switch (entry.kind) {
        case FolderEntry::Kind::None:
            return Found::Nothing;
        case FolderEntry::Kind::File:
            return entry.ownFile() ? Found::File : Found::NotOwn;
        case FolderEntry::Kind::Link:
            return Found::Link;
        default:
            return Found::Other;
    }
}

QString RefusalOf(Found found) {
    switch (found) {
        case Found::NotOwn:
            return kNotOwnRefused;
        case Found::Link:
            return kSymbolicLinkRefused;
        case Found::Other:
            return kNotAFileRefused;
        case Found::Nothing:
        case Found::File:
            break;
    }
    return QString();
}

// The files the engine keeps beside a database: its journal, its write-ahead log and that
// log's index. A database is used only while each is missing or a plain file of the user's.
constexpr const char* kEngineFiles[] = {"-journal", "-wal", "-shm"};

// What holds the database at the path back, as the engine files beside it are found: empty
// when nothing, else the message, which names the file.
QString EngineFilesRefused(const QString& path, const std::function<Found(const QString&)>& foundAt) {
    for (const char* suffix : kEngineFiles)
        if (const QString reason = RefusalOf(foundAt(QLatin1String(suffix))); !reason.isEmpty())
            return QStringLiteral("Cannot open the database ") + path + QStringLiteral(": ") + path +
                   QLatin1String(suffix) + QStringLiteral(": ") + reason;
    return QString();
}

}  // namespace

Database::Database() : connection_(NextConnectionName()) {}

Database::~Database() {
    Close();
}

QString Database::StoredTableName(const QString& name) {
    return ReservedForm().match(name).hasMatch() ? QLatin1Char('_') + name : name;
}

bool Database::fail(int number, const QString& description) {
    errorNumber_ = number;
    errorDescription_ = description;
    return false;
}

bool Database::failEngine(int code, const QString& description) {
    if (const QString refused = RefusedText(path_, realPath_); !refused.isEmpty())
        return fail(kErrCannotOpen, refused);
    return IsLockCode(code) ? fail(kErrLocked, LockedText(path_, realPath_)) : fail(kErrEngine, description);
}

int Database::WaitForLock(void* database, int tries) {
    auto* self = static_cast<Database*>(database);
    if (tries == 0) self->lockWatch_.restart();
    if (self->lockWaitMs_ <= 0 || self->lockWatch_.elapsedMs() >= ScaledTimeoutMs(self->lockWaitMs_))
        return 0;
    PumpEvents(10);
    return 1;
}

void Database::ClearError() {
    errorNumber_ = 0;
    errorDescription_.clear();
}

bool Database::IsOpen() const {
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

bool Database::requireOpen() {
    return IsOpen() || fail(kErrNotOpen, QStringLiteral("No database is open"));
}

bool Database::openFile(const QString& path, const QString& realPath, bool create) {
    Close();
    TakeRefused();
    QString problem;
    int number = 0;
    int code = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        // Through the no-follow file layer; an existing database is only opened, never made anew.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        // file-door: the database writer; SQLite opens the file looked at, through that layer.
        db.setDatabaseName(QString::fromLatin1(QUrl::fromLocalFile(realPath).toEncoded()) +
                           QStringLiteral("?vfs=") + QLatin1String(NoFollowVfsName()) +
                           (create ? QStringLiteral("&mode=rwc") : QStringLiteral("&mode=rw")));
        if (!db.open()) {
            number = kErrCannotOpen;
            const QString reason =
                FoundAt(realPath) == Found::Link ? kSymbolicLinkRefused : db.lastError().text();
            problem = QStringLiteral("Cannot open the database ") + path + QStringLiteral(": ") + reason;
        } else {
            // A lock another program holds is waited for here, with events flowing, in
            // place of the engine's own wait, which would hold the program still.
            if (sqlite3* handle = EngineHandle(db))
                sqlite3_busy_handler(handle, &Database::WaitForLock, this);
            // Reading the schema proves the file is a database.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                number = kErrNotADatabase;
                code = probe.lastError().nativeErrorCode().toInt();
                problem = path + QStringLiteral(" is not a database: ") + probe.lastError().text();
            }
        }
    }
    if (number) {
        Close();
        if (const QString refused = RefusedText(path, realPath); !refused.isEmpty())
            return fail(kErrCannotOpen, refused);
        return IsLockCode(code) ? fail(kErrLocked, LockedText(path, realPath)) : fail(number, problem);
    }
    path_ = path;
    realPath_ = realPath;
    return true;
}

bool Database::Create(const QString& path) {
    // What stands at the name is never followed: a link, even one to nothing, is refused
    // rather than a database made where it points.
    const auto real = RealPath(path);
    if (!real)
        return fail(kErrPathNotFound,
                    QStringLiteral("The folder does not exist: ") + QFileInfo(path).absolutePath());
    return create(path, *real, static_cast<int>(FoundAt(*real)),
                  EngineFilesRefused(path, [&](const QString& suffix) { return FoundAt(*real + suffix); }));
}

bool Database::Create(const OutputFolder& folder, const QString& name) {
    if (!folder.isOpen())
        return fail(kErrPathNotFound, QStringLiteral("The folder does not exist: ") + folder.path());
    return create(folder.path() + name, folder.heldPath(name), static_cast<int>(FoundIn(folder, name)),
                  EngineFilesRefused(folder.path() + name,
                                     [&](const QString& suffix) { return FoundIn(folder, name + suffix); }));
}

bool Database::create(const QString& path, const QString& realPath, int found,
                      const QString& engineFilesRefused) {
    switch (static_cast<Found>(found)) {
        case Found::File:
            return fail(kErrDatabaseExists, QStringLiteral("Database already exists: ") + path);
        case Found::Link:
            return fail(kErrCannotOpen, QStringLiteral("Cannot open the database ") + path +
                                            QStringLiteral(": ") + kSymbolicLinkRefused);
        case Found::NotOwn:
        case Found::Other:
            return fail(kErrCannotOpen, QStringLiteral("Cannot open the database ") + path +
                                            QStringLiteral(": ") + RefusalOf(static_cast<Found>(found)));
        case Found::Nothing:
            break;
    }
    if (!engineFilesRefused.isEmpty()) return fail(kErrCannotOpen, engineFilesRefused);
    if (!openFile(path, realPath, true)) return false;
    // An empty SQLite file has no header yet; writing one makes the file a database.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version = 1")))
        return failEngine(CodeOf(q.lastError()), q.lastError().text());
    return true;
}

bool Database::Open(const QString& path) {
    const auto real = RealPath(path);
    if (real)
        if (const QString refused =
                EngineFilesRefused(path, [&](const QString& suffix) { return FoundAt(*real + suffix); });
            !refused.isEmpty())
            return fail(kErrCannotOpen, refused);
    return open(path, real.value_or(QString()), static_cast<int>(real ? FoundAt(*real) : Found::Nothing));
}

bool Database::Open(const OutputFolder& folder, const QString& name) {
    if (const QString refused = EngineFilesRefused(
            folder.path() + name, [&](const QString& suffix) { return FoundIn(folder, name + suffix); });
        !refused.isEmpty())
        return fail(kErrCannotOpen, refused);
    return open(folder.path() + name, folder.heldPath(name), static_cast<int>(FoundIn(folder, name)));
}

bool Database::open(const QString& path, const QString& realPath, int foundAt) {
    const Found found = static_cast<Found>(foundAt);
    if (found == Found::Nothing)
        return fail(kErrCannotOpen, QStringLiteral("Could not find the file ") + path);
    if (found != Found::File)
        return fail(kErrCannotOpen, QStringLiteral("Cannot open the database ") + path +
                                        QStringLiteral(": ") + RefusalOf(found));
    return openFile(path, realPath, false);
}

void Database::Close() {
    // The prepared inserts go before the connection they were made on; rows that wait go
    // with the transaction the connection's end rolls back.
    dropInserts();
    inTransaction_ = false;
    attached_ = false;
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    path_.clear();
    realPath_.clear();
}

bool Database::Attach(const OutputFolder& folder, const QString& name) {
    if (!requireOpen()) return false;
    if (inTransaction_)
        return fail(kErrEngine, QStringLiteral("No database is attached inside a transaction"));
    Detach();
    const QString path = folder.path() + name;
    if (const QString refused =
            EngineFilesRefused(path, [&](const QString& suffix) { return FoundIn(folder, name + suffix); });
        !refused.isEmpty())
        return fail(kErrCannotOpen, refused);
    const Found found = FoundIn(folder, name);
    if (found == Found::Nothing)
        return fail(kErrCannotOpen, QStringLiteral("Could not find the file ") + path);
    if (found != Found::File)
        return fail(kErrCannotOpen, QStringLiteral("Cannot open the database ") + path +
                                        QStringLiteral(": ") + RefusalOf(found));
    const QString realPath = folder.heldPath(name);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + Quote(QLatin1String(kAttached)));
    q.addBindValue(QString::fromLatin1(QUrl::fromLocalFile(realPath).toEncoded()) + QStringLiteral("?vfs=") +
                   QLatin1String(NoFollowVfsName()) + QStringLiteral("&mode=ro"));
    TakeRefused();
    if (!q.exec()) {
        if (const QString refused = RefusedText(path, realPath); !refused.isEmpty())
            return fail(kErrCannotOpen, refused);
        return failEngine(CodeOf(q.lastError()), q.lastError().text());
    }
    attached_ = true;
    return true;
}

void Database::Detach() {
    if (!attached_ || !IsOpen()) return;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.exec(QStringLiteral("DETACH DATABASE ") + Quote(QLatin1String(kAttached)));
    attached_ = false;
}

qint64 Database::LastRowNumber(const QString& table) {
    const auto def = Table(table);
    if (!def || !flushPendingRows()) return 0;
    const QString number = RowNumberName(*def);
    if (number.isEmpty()) {
        fail(kErrEngine, QStringLiteral("No row numbers in table ") + table);
        return 0;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT max(") + number + QStringLiteral(") FROM main.") +
                Quote(StoredTableName(table))) ||
        !q.next()) {
        failEngine(CodeOf(q.lastError()), q.lastError().text());
        return 0;
    }
    return q.value(0).toLongLong();
}

bool Database::AppendRowsOf(const QString& table, qint64 after, qint64 upTo) {
    if (!requireOpen()) return false;
    if (!attached_) return fail(kErrNotOpen, QStringLiteral("No database is attached"));
    const auto def = Table(table);
    // The rows of this file that wait for their batch go first: they came first.
    if (!def || !flushPendingRows()) return false;
    const QString number = RowNumberName(*def);
    if (number.isEmpty()) return fail(kErrEngine, QStringLiteral("No row numbers in table ") + table);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    const QString name = Quote(StoredTableName(table));
    q.prepare(QStringLiteral("INSERT INTO main.") + name + QStringLiteral(" SELECT * FROM ") +
              Quote(QLatin1String(kAttached)) + QLatin1Char('.') + name + QStringLiteral(" WHERE ") + number +
              QStringLiteral(" > ? AND ") + number + QStringLiteral(" <= ? ORDER BY ") + number);
    q.addBindValue(after);
    q.addBindValue(upTo);
    if (!q.exec()) return failEngine(CodeOf(q.lastError()), q.lastError().text());
    return true;
}

QStringList Database::TableNames() {
    QStringList names;
    if (!requireOpen()) return names;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))) {
        failEngine(CodeOf(q.lastError()), q.lastError().text());
        return names;
    }
    while (q.next()) {
        const QString stored = q.value(0).toString();
        if (!stored.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            names << PublicTableName(stored);
    }
    return names;
}

std::optional<Database::TableDef> Database::readTable(const QString& name, bool* engineFailed) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // This file's own table, never one of an attached file.
    if (!q.exec(QStringLiteral("PRAGMA main.table_info(") + Quote(StoredTableName(name)) +
                QLatin1Char(')'))) {
        failEngine(CodeOf(q.lastError()), q.lastError().text());
        *engineFailed = true;
        return std::nullopt;
    }
    TableDef def;
    def.name = name;
    while (q.next())
        def.fields.push_back({q.value(1).toString(), TypeOfDeclared(q.value(2).toString())});
    if (def.fields.empty()) return std::nullopt;
    return def;
}

std::optional<Database::TableDef> Database::Table(const QString& name) {
    if (!requireOpen()) return std::nullopt;
    if (!ValidName(name)) {
        fail(kErrInvalidName, QStringLiteral("Not a valid table name"));
        return std::nullopt;
    }
    bool engineFailed = false;
    auto def = readTable(name, &engineFailed);
    if (!def && !engineFailed) fail(kErrTableNotFound, QStringLiteral("Table not found: ") + name);
    return def;
}

bool Database::CreateTable(const TableDef& definition) {
    if (!requireOpen()) return false;
    if (!ValidName(definition.name)) return fail(kErrInvalidName, QStringLiteral("Not a valid table name"));
    if (definition.fields.empty())
        return fail(kErrInvalidName, QStringLiteral("A table needs at least one field: ") + definition.name);
    QStringList columns;
    QStringList seen;
    for (const Field& field : definition.fields) {
        if (!ValidName(field.name)) return fail(kErrInvalidName, QStringLiteral("Not a valid field name"));
        if (seen.contains(field.name, Qt::CaseInsensitive))
            return fail(kErrDuplicateField, QStringLiteral("Field defined more than once: ") + field.name);
        seen << field.name;
        columns << Quote(field.name) + QLatin1Char(' ') + QLatin1String(DeclaredType(field.type));
    }
    bool engineFailed = false;
    if (readTable(definition.name, &engineFailed))
        return fail(kErrTableExists, QStringLiteral("Table already exists: ") + definition.name);
    if (engineFailed) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    const QString sql = QStringLiteral("CREATE TABLE ") + Quote(StoredTableName(definition.name)) +
                        QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    // A prepared insert never outlives a change of the tables it was made for; the rows it
    // holds go in first.
    if (!flushPendingRows()) return false;
    dropInserts();
    if (!q.exec(sql)) return failEngine(CodeOf(q.lastError()), q.lastError().text());
    return true;
}

// A table's insert, prepared once for the rows appended while the file is open. It is
// a statement of the engine itself on the connection's own handle: binding through the
// generic query layer cost more than the engine's work for every row. Inside a transaction
// the rows go in by batches, many rows a statement: a statement of one row spent more on
// starting and ending itself than on its row. A row waits in `pending` as its values
// converted, until its batch is full or the transaction is committed.
namespace {

// The text a date and time field was given last and what it converted to: a logger's
// rows share their date, and the same text is not read again row after row.
class LastDateTime {
public:
    std::optional<IsoText> convert(QStringView text, bool dayFirst) {
        if (text.size() > static_cast<qsizetype>(text_.size())) return ToDateTimeText(text, dayFirst);
        if (size_ == text.size() && dayFirst_ == dayFirst &&
            std::equal(text.begin(), text.end(), text_.begin()))
            return iso_;
        iso_ = ToDateTimeText(text, dayFirst);
        std::copy(text.begin(), text.end(), text_.begin());
        size_ = text.size();
        dayFirst_ = dayFirst;
        return iso_;
    }

private:
    std::array<QChar, 24> text_{};
    qsizetype size_ = -1;  // none yet
    bool dayFirst_ = true;
    std::optional<IsoText> iso_;
};

// A value as it is bound: its text stays here until the statement has run.
struct BoundValue {
    enum class Kind { Null, Number, Iso, Text } kind = Kind::Null;
    double number = 0;
    IsoText iso;
    QString text;
};

}  // namespace

struct Database::PreparedInsert {
    QString table;
    std::vector<Field> fields;
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;  // one row
    sqlite3_stmt* batch = nullptr;      // batchRows rows; null where one row is all it may take
    int batchRows = 0;
    std::vector<BoundValue> pending;  // the rows waiting for the batch, fields.size() values each
    int pendingRows = 0;
    std::vector<LastDateTime> lastDateTimes;  // by field
    PreparedInsert() = default;
    PreparedInsert(const PreparedInsert&) = delete;
    PreparedInsert& operator=(const PreparedInsert&) = delete;
    ~PreparedInsert() {
        sqlite3_finalize(statement);
        sqlite3_finalize(batch);
    }
};

namespace {

// Rows a batch holds at most: more gain little once the statement's own work is shared.
constexpr int kBatchRows = 64;

using Value = BoundValue;

// The values from the statement's parameter `first` on. SQLITE_STATIC: the values stay
// where they are until the statement has run.
int BindValues(sqlite3_stmt* statement, int first, const Value* values, size_t count) {
    int bound = SQLITE_OK;
    for (size_t k = 0; k < count && bound == SQLITE_OK; ++k) {
        const int index = first + static_cast<int>(k);
        const Value& v = values[k];
        switch (v.kind) {
            case Value::Kind::Null:
                bound = sqlite3_bind_null(statement, index);
                break;
            case Value::Kind::Number:
                bound = sqlite3_bind_double(statement, index, v.number);
                break;
            case Value::Kind::Iso:
                bound = sqlite3_bind_text(statement, index, v.iso.data(), v.iso.size(), SQLITE_STATIC);
                break;
            case Value::Kind::Text:
                bound = sqlite3_bind_text16(statement, index, v.text.utf16(),
                                            static_cast<int>(v.text.size() * 2), SQLITE_STATIC);
                break;
        }
    }
    return bound;
}

// Runs the statement once with what is bound; the engine's result (SQLITE_DONE when it worked).
int Run(sqlite3_stmt* statement, int bound) {
    const int stepped = bound == SQLITE_OK ? sqlite3_step(statement) : bound;
    sqlite3_reset(statement);
    return stepped;
}

}  // namespace

void Database::dropInserts() {
    inserts_.clear();
}

void Database::dropPendingRows() {
    for (const auto& insert : inserts_)
        insert->pendingRows = 0;
}

bool Database::flushPendingRows() {
    for (const auto& insert : inserts_) {
        const size_t n = insert->fields.size();
        const int rows = std::exchange(insert->pendingRows, 0);
        for (int r = 0; r < rows; ++r) {
            const Value* values = insert->pending.data() + static_cast<size_t>(r) * n;
            const int stepped = Run(insert->statement, BindValues(insert->statement, 1, values, n));
            if (stepped != SQLITE_DONE)
                return failEngine(stepped, QString::fromUtf8(sqlite3_errmsg(insert->handle)));
        }
    }
    return true;
}

Database::PreparedInsert* Database::insertInto(const QString& table) {
    for (const auto& insert : inserts_)
        if (insert->table == table) return insert.get();
    const auto def = Table(table);
    if (!def) return nullptr;
    auto insert = std::make_unique<PreparedInsert>();
    insert->table = table;
    insert->fields = def->fields;
    insert->handle = EngineHandle(QSqlDatabase::database(connection_, false));
    if (!insert->handle) {
        fail(kErrEngine, QStringLiteral("The database engine gives no handle for its inserts"));
        return nullptr;
    }
    QStringList names;
    QStringList placeholders;
    for (const Field& field : def->fields) {
        names << Quote(field.name);
        placeholders << QStringLiteral("?");
    }
    const QString head = QStringLiteral("INSERT INTO ") + Quote(StoredTableName(table)) +
                         QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                         QStringLiteral(") VALUES ");
    const QString row = QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    auto prepare = [&insert](const QString& sql, sqlite3_stmt** statement) {
        return sqlite3_prepare16_v2(insert->handle, sql.utf16(), static_cast<int>(sql.size() * 2), statement,
                                    nullptr) == SQLITE_OK;
    };
    if (!prepare(head + row, &insert->statement)) {
        failEngine(sqlite3_errcode(insert->handle), QString::fromUtf8(sqlite3_errmsg(insert->handle)));
        return nullptr;
    }
    // As many rows a batch as the engine takes parameters for.
    const qsizetype fieldCount = static_cast<qsizetype>(def->fields.size());
    const int rows = static_cast<int>(
        std::min<qsizetype>(kBatchRows, sqlite3_limit(insert->handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1) /
                                            std::max<qsizetype>(fieldCount, 1)));
    if (rows > 1) {
        QStringList batchRows(rows, row);
        // Without a batch every row goes alone: slower, never wrong.
        if (prepare(head + batchRows.join(QStringLiteral(", ")), &insert->batch)) insert->batchRows = rows;
    }
    insert->pending.resize(static_cast<size_t>(std::max(insert->batchRows, 1)) * def->fields.size());
    insert->lastDateTimes.resize(def->fields.size());
    inserts_.push_back(std::move(insert));
    return inserts_.back().get();
}

bool Database::AppendRow(const QString& table, const QStringList& values) {
    return AppendRowViews(table, QList<QStringView>(values.cbegin(), values.cend()));
}

bool Database::AppendRowViews(const QString& table, const QList<QStringView>& values) {
    PreparedInsert* insert = insertInto(table);
    if (!insert) return false;
    const auto& fields = insert->fields;
    const size_t n = fields.size();
    // Outside a transaction the row goes in at once, alone.
    const bool batched = inTransaction_ && insert->batch;
    Value* row = insert->pending.data() + (batched ? static_cast<size_t>(insert->pendingRows) * n : 0);

    int noted = 0;
    QString notedText;
    for (size_t i = 0; i < n; ++i) {
        Value& v = row[i];
        // A value that does not convert, or that is missing, stays a null of the field.
        v.kind = Value::Kind::Null;
        if (static_cast<qsizetype>(i) >= values.size()) continue;
        const QStringView text = values[static_cast<qsizetype>(i)];
        switch (fields[i].type) {
            case FieldType::Double:
                if (const auto number = ToNumber(text)) {
                    v.kind = Value::Kind::Number;
                    v.number = *number;
                }
                break;
            case FieldType::DateTime:
                if (const auto iso =
                        insert->lastDateTimes[i].convert(text, dateOrder_ == DateOrder::DayFirst)) {
                    v.kind = Value::Kind::Iso;
                    v.iso = *iso;
                }
                break;
            case FieldType::Text:
                v.kind = Value::Kind::Text;
                v.text = text.toString();
                break;
        }
        if (v.kind == Value::Kind::Null) {
            noted = kErrConversion;
            notedText = QStringLiteral("Data type conversion error in field ") + fields[i].name;
        }
    }
    if (values.size() > static_cast<qsizetype>(n)) {
        noted = kErrItemNotFound;
        notedText = QStringLiteral("More values than fields in table ") + table;
    }
    int stepped = SQLITE_DONE;
    if (!batched) {
        stepped = Run(insert->statement, BindValues(insert->statement, 1, row, n));
    } else if (++insert->pendingRows == insert->batchRows) {
        insert->pendingRows = 0;
        stepped =
            Run(insert->batch, BindValues(insert->batch, 1, insert->pending.data(), insert->pending.size()));
    }
    if (stepped != SQLITE_DONE) return failEngine(stepped, QString::fromUtf8(sqlite3_errmsg(insert->handle)));
    if (noted) fail(noted, notedText);
    return true;
}

std::vector<QVariantList> Database::Rows(const QString& table) {
    std::vector<QVariantList> rows;
    const auto def = Table(table);
    if (!def || !flushPendingRows()) return rows;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT * FROM ") + Quote(StoredTableName(table)) +
                QStringLiteral(" ORDER BY rowid"))) {
        failEngine(CodeOf(q.lastError()), q.lastError().text());
        return rows;
    }
    while (q.next()) {
        QVariantList row;
        for (size_t i = 0; i < def->fields.size(); ++i)
            row << q.value(static_cast<int>(i));
        rows.push_back(row);
    }
    // A damaged file ends the reading early: the rows read so far are not all of them.
    if (q.lastError().isValid()) fail(kErrEngine, q.lastError().text());
    return rows;
}

int Database::HeaderNumber(const QString& pragma) {
    if (!requireOpen()) return 0;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA ") + pragma) || !q.next()) {
        failEngine(CodeOf(q.lastError()), q.lastError().text());
        return 0;
    }
    return q.value(0).toInt();
}

bool Database::SetHeaderNumber(const QString& pragma, int value) {
    if (!requireOpen()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // A pragma takes no bound value; the number is written as a number.
    if (!q.exec(QStringLiteral("PRAGMA ") + pragma + QStringLiteral(" = ") + QString::number(value)))
        return failEngine(CodeOf(q.lastError()), q.lastError().text());
    return true;
}

int Database::OwnerTag() {
    return HeaderNumber(QStringLiteral("application_id"));
}

bool Database::SetOwnerTag(int tag) {
    return SetHeaderNumber(QStringLiteral("application_id"), tag);
}

int Database::Receipt() {
    return HeaderNumber(QStringLiteral("user_version"));
}

bool Database::SetReceipt(int receipt) {
    return SetHeaderNumber(QStringLiteral("user_version"), receipt);
}

bool Database::BeginTrans() {
    if (!requireOpen()) return false;
    if (!QSqlDatabase::database(connection_, false).transaction())
        return failEngine(CodeOf(QSqlDatabase::database(connection_, false).lastError()),
                          QSqlDatabase::database(connection_, false).lastError().text());
    inTransaction_ = true;
    return true;
}

bool Database::CommitTrans() {
    if (!requireOpen()) return false;
    // The rows of the last batches first: they are of this transaction. A failure leaves
    // the transaction open, for the caller to roll back.
    if (!flushPendingRows()) return false;
    if (!QSqlDatabase::database(connection_, false).commit())
        return failEngine(CodeOf(QSqlDatabase::database(connection_, false).lastError()),
                          QSqlDatabase::database(connection_, false).lastError().text());
    inTransaction_ = false;
    return true;
}

void Database::Rollback() {
    dropPendingRows();
    inTransaction_ = false;
    if (IsOpen()) QSqlDatabase::database(connection_, false).rollback();
}

}  // namespace platform
