#include "platform/DesktopLauncher.h"

#include <sys/stat.h>

#include <QFile>
#include <QStandardPaths>

#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"

namespace platform {
namespace {

// The escapes of a key-file string value: backslash first, then the control characters.
QString EscapeStringValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One argument of the Exec command line: always in double quotes, with the characters
// that stay special inside them escaped, and "%" doubled so it is no field code.
QString QuoteArgument(const QString& argument) {
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
        if (c == QLatin1Char('%')) out += QLatin1Char('%');
    }
    out += QLatin1Char('"');
    return out;
}

// Desktops that keep a trust mark (GNOME's file manager: metadata::trusted, kept by the
// desktop's own metadata service) start only launchers marked so. Asked of gio where there
// is one, not waited for; where the desktop keeps no such mark the executable bit is all.
void MarkTrusted(const QString& path) {
    Launch mark;
    mark.program = FindHelper(QStringLiteral("gio"));
    if (mark.program.isEmpty()) return;
    mark.arguments = {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"),
                      QStringLiteral("true")};
    (void)StartHelper(mark);
}

}  // namespace

QString DesktopFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Made a folder at a time, as the settings writer reaches its folders.
    if (folder.isEmpty() || !MakeFolders(folder).isEmpty()) return QString();
    return folder;
}

QString LauncherFileName(const QString& name) {
    QString safe;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    if (safe.trimmed().isEmpty()) safe = QStringLiteral("launcher");
    return safe + QStringLiteral(".desktop");
}

QString LauncherExecValue(const QString& program, const QStringList& arguments) {
    QStringList parts{QuoteArgument(program)};
    for (const QString& argument : arguments)
        parts += QuoteArgument(argument);
    return EscapeStringValue(parts.join(QLatin1Char(' ')));
}

QString CreateDesktopLauncher(const QString& name, const QString& program, const QStringList& arguments,
                              const QString& workingFolder) {
    const QString folder = DesktopFolder();
    if (folder.isEmpty()) return QString();
    const QString path = folder + QLatin1Char('/') + LauncherFileName(name);
    const QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + EscapeStringValue(name),
        QStringLiteral("Exec=") + LauncherExecValue(program, arguments),
        QStringLiteral("Path=") + EscapeStringValue(workingFolder),
        QStringLiteral("Terminal=false"),
    };
    // Key files are LF-separated; desktops start only launchers marked executable.
    if (!WriteWholeFile(path, JoinLines(lines, false), nullptr, 0755)) return QString();
    MarkTrusted(path);
    return path;
}

}  // namespace platform
