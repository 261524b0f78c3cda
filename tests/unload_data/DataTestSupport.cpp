#include "tests/unload_data/DataTestSupport.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace datatest {

Record WithSchedules(Record record, const QString& letters, const Schedules& schedules) {
    auto row = [&letters](const QString& chosen) {
        QList<int> values(12, 0);
        for (const QChar letter : chosen)
            values[letters.indexOf(letter)] = 1;
        return values;
    };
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
        const QStringList lines = FileLines(folder + name);
        rows += lines.mid(lines.value(0).startsWith(QLatin1String("Date,Time,")) ? 1 : 0);
    }
    return rows;
}

FullFile::FullFile() {
    struct stat st {};
    if (::stat("/dev/full", &st) != 0)
        error_ = QStringLiteral("/dev/full: ") + QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, 7))
        error_ = QStringLiteral("/dev/full is not the full device");
}

}  // namespace datatest
