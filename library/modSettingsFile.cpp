#include "library/modSettingsFile.h"

#include <QStringView>

#include "platform/TextFile.h"

namespace modSettingsFile {

std::optional<QString> ValueOfLine(const QString& line, const QString& key) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    if (QStringView(line).left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return std::nullopt;
    return line.mid(eq + 1);
}

bool Write(const QString& path, const QStringList& lines, QString* tell) {
    tell->clear();
    QString reason;
    if (platform::WriteTextLines(path, lines, true, &reason)) return true;
    *tell = NotSavedText(path, reason);
    return false;
}

QString NotSavedText(const QString& path, const QString& reason) {
    const QString why = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')');
    return QStringLiteral("The settings file ") + path + QStringLiteral(" could not be written") + why +
           QStringLiteral(
               ", so the changes were not saved; the file keeps its earlier settings. Check that "
               "its folder can be written and that the disk is not full");
}

}  // namespace modSettingsFile
