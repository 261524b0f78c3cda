/*
 * Reads and writes the settings files' lines: a key's value is cut from a "key=value" line, and a
 * whole file is written through the platform's text writer with a message for the user when that
 * fails. The install folder's settings names are recognised, so that leftover new files are
 * removed for those names only.
 */
#include "library/modSettingsFile.h"

#include <QRegularExpression>
#include <QStringView>

#include "platform/OutputFolder.h"
#include "platform/PathWalk.h"
#include "platform/TextFile.h"

namespace modSettingsFile {

std::optional<QString> ValueOfLine(const QString& line, const QString& key) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    if (QStringView(line).left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return std::nullopt;
    // The value is not trimmed: line "Port = 25" with key "port" gives " 25".
    return line.mid(eq + 1);
}

bool Write(const QString& path, const QStringList& lines, QString* tell) {
    tell->clear();
    QString reason;
    if (platform::WriteTextLines(path, lines, true, &reason)) return true;
    *tell = NotSavedText(path, reason);
    return false;
}

bool IsInstallFolderSettingsFile(const QString& name) {
    // Matches whole names only: "emaillist3.ini" does, "emaillist.ini" and "emaillist3.ini.bak" do
    // not; this match and the list below are case-sensitive.
    static const QRegularExpression emailList(
        QRegularExpression::anchoredPattern(QStringLiteral("emaillist[0-9]+\\.ini")));
    static const QStringList names{QStringLiteral("options.ini"), QStringLiteral("found.ini"),
                                   QStringLiteral("smart.ini"), QStringLiteral("install.ini")};
    return names.contains(name) || emailList.match(name).hasMatch();
}

void DropLeftNewFiles(const QString& installFolder) {
    if (!installFolder.isEmpty()) platform::DropLeftNewFiles(installFolder, IsInstallFolderSettingsFile);
}

QString NotSavedText(const QString& path, const QString& reason) {
    // An empty reason adds nothing in brackets.
    const QString why = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')');
    // Another user's link at the name is never written through: it is theirs to remove.
    const QString help =
        platform::RefusedAsOthers(reason)
            ? QStringLiteral("Another user put what stands at its name, or on the way to it: have it removed")
            : QStringLiteral("Check that its folder can be written and that the disk is not full");
    return QStringLiteral("The settings file ") + path + QStringLiteral(" could not be written") + why +
           QStringLiteral(", so the changes were not saved; the file keeps its earlier settings. ") + help;
}

}  // namespace modSettingsFile
