/*
 * Reads launcher files and Exec values back the way a desktop reads them, checking the file's form
 * with test expectations along the way. ReadLauncher undoes the value escapes, and ExecArguments
 * splits an Exec value into argv.
 */
#include "tests/common/LauncherFile.h"

#include <gtest/gtest.h>

#include <QFile>

namespace testenv {

QMap<QString, QString> ReadLauncher(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    // A carriage return in the file is itself a failure, so line ends must be a bare newline.
    EXPECT_FALSE(bytes.contains('\r'));
    QMap<QString, QString> entries;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const QString& line : lines.mid(1)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString value;
        const QString raw = line.mid(eq + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // "a\sb" gives "a b"; an unknown escape keeps its character, and a trailing backslash
            // stays as it is.
            if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
                const QChar next = raw[++i];
                value += next == QLatin1Char('n')   ? QChar('\n')
                         : next == QLatin1Char('t') ? QChar('\t')
                         : next == QLatin1Char('r') ? QChar('\r')
                         : next == QLatin1Char('s') ? QChar(' ')
                                                    : next;
            } else {
                value += raw[i];
            }
        }
        // For a repeated key the later line wins, since insert replaces.
        entries.insert(line.left(eq), value);
    }
    return entries;
}

QStringList ExecArguments(const QString& exec) {
    QStringList argv;
    QString current;
    bool quoted = false, inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('%')) {
            // Both characters of "%%" are consumed and one "%" is kept.
            EXPECT_EQ(exec.mid(i + 1, 1), QStringLiteral("%")) << "a lone % would be a field code";
            current += c;
            ++i;
            inArgument = true;
        } else if (quoted && c == QLatin1Char('\\')) {
            // Inside quotes a backslash takes the next character literally: "a\"b" in quotes gives
            // a"b.
            current += exec[++i];
        } else if (c == QLatin1Char('"')) {
            // A quote marks an argument even with nothing in it, so "" yields one empty argument.
            quoted = !quoted;
            inArgument = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            // Several blanks in a row add no empty arguments.
            if (inArgument) argv += current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) argv += current;
    return argv;
}

}  // namespace testenv
