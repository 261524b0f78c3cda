#pragma once

#include <QProcess>
#include <QString>

// SQLite's own command-line tool, to check a database file the way a user would.
namespace peers {

// What sqlite3 prints for the command on the file (output and errors, trimmed).
QString Sqlite3(const QString& path, const QString& command);
// The same for a script given on its standard input: several statements, and the tool's own
// dot commands between them (".shell" to act while a transaction is open).
QString Sqlite3Script(const QString& path, const QString& script);

// The tool holding the database file locked, as a user's open transaction in it would, until
// it is released (or the object goes).
class Sqlite3Lock {
public:
    explicit Sqlite3Lock(const QString& path);
    ~Sqlite3Lock();
    Sqlite3Lock(const Sqlite3Lock&) = delete;
    Sqlite3Lock& operator=(const Sqlite3Lock&) = delete;
    // The lock is held.
    bool locked() const { return locked_; }
    qint64 processId() const { return process_.processId(); }
    void release();

private:
    QProcess process_;
    bool locked_ = false;
};

}  // namespace peers
