#pragma once

#include <QString>

// SQLite's own command-line tool, to check a database file the way a user would.
namespace peers {

// What sqlite3 prints for the command on the file (output and errors, trimmed).
QString Sqlite3(const QString& path, const QString& command);

}  // namespace peers
