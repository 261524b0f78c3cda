/*
 * Helpers for the data-path tests. They build settings records whose schedule rows are chosen by
 * letter, read output files as CR LF lines, and gather CSV data rows across matching files. They
 * also make a file that is already at the process's file-size limit, and probe which unshare
 * command can mount a tmpfs.
 */
#include "tests/unload_data/DataTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>

namespace datatest {

Record WithSchedules(Record record, const QString& letters, const Schedules& schedules) {
    // Sets a 1 at each chosen letter's index in letters. With letters "ABCDX" and chosen "AX",
    // indexes 0 and 4 are set in a 12-wide row of zeros.
    auto row = [&letters](const QString& chosen) {
        QList<int> values(12, 0);
        for (const QChar letter : chosen)
            values[letters.indexOf(letter)] = 1;
        return values;
    };
    // The five rows start 12 apart (8, 20, 32, 44, 56), so each is one 12-wide block.
    return record.row(8, row(schedules.selected))
        .row(20, row(schedules.ulast))
        .row(32, row(schedules.csv))
        .row(44, row(schedules.html))
        .row(56, QList<int>(12, schedules.htmlRows));
}

QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList FileLines(const QString& path) {
    QString text = FileText(path);
    QStringList lines;
    // Cuts at each CR LF, so "a\r\nb" gives "a" and "b<no line end>". An empty or unreadable file
    // gives no lines.
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"));
        if (end < 0) {
            lines << text + QStringLiteral("<no line end>");
            break;
        }
        lines << text.left(end);
        text.remove(0, end + 2);
    }
    return lines;
}

QStringList FilesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

QStringList CsvRows(const QString& folder, const QString& pattern) {
    QStringList rows;
    for (const QString& name : FilesIn(folder, pattern)) {
        // The folder must end with a separator, because the name is appended directly.
        const QStringList lines = FileLines(folder + name);
        // Drops only a first line that starts with "Date,Time,".
        rows += lines.mid(lines.value(0).startsWith(QLatin1String("Date,Time,")) ? 1 : 0);
    }
    return rows;
}

FullFile::FullFile(const QString& folder) : path_(folder + QStringLiteral("/full-file.csv")) {
    QFile file(path_);
    // The file is sized to kBytes before the limit is set, so it is exactly at the limit and
    // cannot grow.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kBytes)) {
        error_ = file.errorString() + QStringLiteral(" when making ") + path_;
        return;
    }
    file.close();
    limit_ = std::make_unique<testenv::FileSizeLimit>(kBytes);
}

QStringList MountNamespace(const QString& probeFolder) {
    for (const QStringList& command :
         {QStringList{QStringLiteral("unshare"), QStringLiteral("--mount")},
          QStringList{QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--mount")}}) {
        QProcess probe;
        probe.start(
            command.constFirst(),
            command.mid(1) + QStringList{QStringLiteral("mount"), QStringLiteral("-t"),
                                         QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                         QStringLiteral("size=4k"), QStringLiteral("probe"), probeFolder});
        // Plain unshare is tried first. The first command whose mount exits with 0 within 10
        // seconds is returned.
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return command;
    }
    return {};
}

}  // namespace datatest
