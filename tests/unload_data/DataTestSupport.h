#pragma once

#include <QString>
#include <QStringList>

#include "tests/unload_engine/EngineTestSupport.h"

// What the tests of the data path share: settings records with their schedules and
// outputs chosen by letter, and the output files read as a user would read them.
namespace datatest {

using enginetest::Record;

// The schedule choices of a record by letter (the series' letters: "ABCDEFGHIJKX" or
// "ABCDX"): selected, CSV (the others replay files), HTML page, only new data.
struct Schedules {
    QString selected;
    QString csv;
    QString html;
    QString ulast;
    int htmlRows = 0;
};
Record WithSchedules(Record record, const QString& letters, const Schedules& schedules);

// The file's lines: each must end in CR LF; a last line without it is returned with a
// "<no line end>" mark so that a test sees it.
QStringList FileLines(const QString& path);
QString FileText(const QString& path);
// The names of the files in the folder that match the pattern ("*A.csv"), sorted.
QStringList FilesIn(const QString& folder, const QString& pattern);
// The data lines of every CSV file of the pattern in the folder, in file-name order,
// without their header lines.
QStringList CsvRows(const QString& folder, const QString& pattern);

// A file that takes no byte, in place of a disk that is full: the system's full device,
// /dev/full (CI makes it where it is missing). A path under /proc to a sealed file in
// memory would do the same, but the program refuses to write through a link, which such
// a path is. The program never removes a file it did not make (a test of the transfer
// shows it), so a run as root leaves the device as it was.
class FullFile {
public:
    FullFile();
    // Empty when the system has no full device (error() says why).
    QString path() const { return error_.isEmpty() ? QStringLiteral("/dev/full") : QString(); }
    QString error() const { return error_; }

private:
    QString error_;
};

}  // namespace datatest
