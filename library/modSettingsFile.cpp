#include "library/modSettingsFile.h"

#include <QSet>

#include "platform/TextFile.h"

namespace modSettingsFile {

namespace {
QSet<QString>& Told() {
    static QSet<QString> told;
    return told;
}
}  // namespace

bool Write(const QString& path, const QStringList& lines, QString* tell, Tell when) {
    tell->clear();
    QString reason;
    if (platform::WriteTextLines(path, lines, true, &reason)) {
        Told().remove(path);
        return true;
    }
    if (when == Tell::EveryTime || !Told().contains(path)) {
        Told().insert(path);
        *tell = NotSavedText(path, reason);
    }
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
