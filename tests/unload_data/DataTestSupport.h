#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "tests/common/TestEnv.h"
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

// A file that takes no byte more, in place of a disk that is full: a file of the test's
// own, in its folder, at the most any file may hold while the object lives (a limit on
// file sizes, as RLIMIT_FSIZE sets it, that binds root too). Smaller files (a log, the
// other outputs) still grow as usual up to that size.
class FullFile {
public:
    explicit FullFile(const QString& folder);
    // Empty when it could not be made (error() says why).
    QString path() const { return error_.isEmpty() ? path_ : QString(); }
    QString error() const { return error_; }

private:
    static constexpr qint64 kBytes = 256 * 1024;
    QString path_;
    QString error_;
    std::unique_ptr<testenv::FileSizeLimit> limit_;
};

// The command that gives a program a mount namespace of its own where it may mount a
// small file system (tests/unload_delivery/run/faulty-disk.sh): root needs no more; any
// other user gets it in a user namespace of its own, as root there. Tried by mounting a
// small file system on the probe folder. Empty when this machine refuses both.
QStringList MountNamespace(const QString& probeFolder);

}  // namespace datatest
