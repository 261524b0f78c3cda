#include "platform/Database.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <atomic>
#include <cmath>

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

std::optional<double> ToNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Day and month order of a date with "/" or "-" between its parts, as the regional
// settings write it; the other order is tried when that one gives no date.
bool DayFirst() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    return format.indexOf(QLatin1Char('d')) < format.indexOf(QLatin1Char('M'));
}

std::optional<QDate> ToDate(const QString& text) {
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})$"));
    static const QRegularExpression yearLast(QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{2}|\\d{4})$"));
    if (const auto m = yearFirst.match(text); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) return d;
        return std::nullopt;
    }
    if (const auto m = yearLast.match(text); m.hasMatch()) {
        int year = m.captured(3).toInt();
        if (m.captured(3).size() == 2) year += year < 30 ? 2000 : 1900;
        const int a = m.captured(1).toInt();
        const int b = m.captured(2).toInt();
        const QDate dayFirst(year, b, a);
        const QDate monthFirst(year, a, b);
        if (DayFirst()) return dayFirst.isValid() ? dayFirst : monthFirst.isValid() ? monthFirst : QDate();
        return monthFirst.isValid() ? monthFirst : dayFirst.isValid() ? dayFirst : QDate();
    }
    return std::nullopt;
}

std::optional<QTime> ToTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid()) return std::nullopt;
    return t;
}

// A date, a time or both, as ISO 8601 text.
std::optional<QString> ToDateTimeText(const QString& text) {
    const QString t = text.trimmed();
    if (const auto date = ToDate(t)) {
        if (!date->isValid()) return std::nullopt;
        return date->toString(Qt::ISODate);
    }
    if (const auto time = ToTime(t)) return time->toString(QStringLiteral("HH:mm:ss"));
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        const auto date = ToDate(t.left(blank));
        const auto time = ToTime(t.mid(blank + 1).trimmed());
        if (date && date->isValid() && time)
            return date->toString(Qt::ISODate) + QLatin1Char(' ') +
                   time->toString(QStringLiteral("HH:mm:ss"));
    }
    return std::nullopt;
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("kohaul-db-%1").arg(++counter);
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

bool Database::openFile(const QString& path) {
    Close();
    QString problem;
    int number = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        if (!db.open()) {
            number = kErrCannotOpen;
            problem = QStringLiteral("Cannot open the database ") + path + QStringLiteral(": ") +
                      db.lastError().text();
        } else {
            // Reading the schema proves the file is a database.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                number = kErrNotADatabase;
                problem = path + QStringLiteral(" is not a database: ") + probe.lastError().text();
            }
        }
    }
    if (number) {
        Close();
        return fail(number, problem);
    }
    path_ = path;
    return true;
}

bool Database::Create(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return fail(kErrDatabaseExists, QStringLiteral("Database already exists: ") + path);
    if (!info.absoluteDir().exists())
        return fail(kErrPathNotFound, QStringLiteral("The folder does not exist: ") + info.absolutePath());
    if (!openFile(path)) return false;
    // An empty SQLite file has no header yet; writing one makes the file a database.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version = 1"))) return fail(kErrEngine, q.lastError().text());
    return true;
}

bool Database::Open(const QString& path) {
    if (!QFileInfo(path).isFile())
        return fail(kErrCannotOpen, QStringLiteral("Could not find the file ") + path);
    return openFile(path);
}

void Database::Close() {
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    path_.clear();
}

QStringList Database::TableNames() {
    QStringList names;
    if (!requireOpen()) return names;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))) {
        fail(kErrEngine, q.lastError().text());
        return names;
    }
    while (q.next()) {
        const QString stored = q.value(0).toString();
        if (!stored.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            names << PublicTableName(stored);
    }
    return names;
}

std::optional<Database::TableDef> Database::readTable(const QString& name) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + Quote(StoredTableName(name)) + QLatin1Char(')')))
        return std::nullopt;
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
    auto def = readTable(name);
    if (!def) fail(kErrTableNotFound, QStringLiteral("Table not found: ") + name);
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
    if (readTable(definition.name))
        return fail(kErrTableExists, QStringLiteral("Table already exists: ") + definition.name);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    const QString sql = QStringLiteral("CREATE TABLE ") + Quote(StoredTableName(definition.name)) +
                        QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!q.exec(sql)) return fail(kErrEngine, q.lastError().text());
    return true;
}

bool Database::AppendRow(const QString& table, const QStringList& values) {
    const auto def = Table(table);
    if (!def) return false;
    const auto& fields = def->fields;
    QStringList names;
    QStringList marks;
    for (const Field& field : fields) {
        names << Quote(field.name);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.prepare(QStringLiteral("INSERT INTO ") + Quote(StoredTableName(table)) + QStringLiteral(" (") +
                   names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + QLatin1Char(')')))
        return fail(kErrEngine, q.lastError().text());

    int noted = 0;
    QString notedText;
    for (size_t i = 0; i < fields.size(); ++i) {
        QVariant value;
        if (static_cast<qsizetype>(i) < values.size()) {
            const QString& text = values[static_cast<qsizetype>(i)];
            std::optional<QVariant> converted;
            switch (fields[i].type) {
                case FieldType::Double:
                    if (const auto n = ToNumber(text)) converted = *n;
                    break;
                case FieldType::DateTime:
                    if (const auto d = ToDateTimeText(text)) converted = *d;
                    break;
                case FieldType::Text:
                    converted = text;
                    break;
            }
            if (converted) {
                value = *converted;
            } else {
                noted = kErrConversion;
                notedText = QStringLiteral("Data type conversion error in field ") + fields[i].name;
            }
        }
        // A value without a conversion stays a null of the field.
        q.addBindValue(value.isValid()
                           ? value
                           : QVariant(fields[i].type == FieldType::Double ? QMetaType(QMetaType::Double)
                                                                          : QMetaType(QMetaType::QString)));
    }
    if (values.size() > static_cast<qsizetype>(fields.size())) {
        noted = kErrItemNotFound;
        notedText = QStringLiteral("More values than fields in table ") + table;
    }
    if (!q.exec()) return fail(kErrEngine, q.lastError().text());
    if (noted) fail(noted, notedText);
    return true;
}

std::vector<QVariantList> Database::Rows(const QString& table) {
    std::vector<QVariantList> rows;
    const auto def = Table(table);
    if (!def) return rows;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT * FROM ") + Quote(StoredTableName(table)) +
                QStringLiteral(" ORDER BY rowid"))) {
        fail(kErrEngine, q.lastError().text());
        return rows;
    }
    while (q.next()) {
        QVariantList row;
        for (size_t i = 0; i < def->fields.size(); ++i)
            row << q.value(static_cast<int>(i));
        rows.push_back(row);
    }
    return rows;
}

int Database::OwnerTag() {
    if (!requireOpen()) return 0;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        fail(kErrEngine, q.lastError().text());
        return 0;
    }
    return q.value(0).toInt();
}

bool Database::SetOwnerTag(int tag) {
    if (!requireOpen()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // A pragma takes no bound value; the number is written as a number.
    if (!q.exec(QStringLiteral("PRAGMA application_id = ") + QString::number(tag)))
        return fail(kErrEngine, q.lastError().text());
    return true;
}

bool Database::BeginTrans() {
    if (!requireOpen()) return false;
    if (!QSqlDatabase::database(connection_, false).transaction())
        return fail(kErrEngine, QSqlDatabase::database(connection_, false).lastError().text());
    return true;
}

bool Database::CommitTrans() {
    if (!requireOpen()) return false;
    if (!QSqlDatabase::database(connection_, false).commit())
        return fail(kErrEngine, QSqlDatabase::database(connection_, false).lastError().text());
    return true;
}

void Database::Rollback() {
    if (IsOpen()) QSqlDatabase::database(connection_, false).rollback();
}

}  // namespace platform
