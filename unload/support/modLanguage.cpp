#include "unload/support/modLanguage.h"

#include <QStringList>

#include "platform/TextFile.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"

namespace modLanguage {

bool LanguageInUse = false;
tables::Table<QString, kEntries + 1> LangText;

void Reset() {
    LanguageInUse = false;
    LangText.fill(QString());
}

QString GetLangText(int entry) {
    if (entry < 1 || entry > kEntries) return QString();
    return LangText[entry];
}

namespace {

// A line of at least 5 characters that holds ":" and no "#"; tabs out, blanks trimmed.
bool IsEntryLine(const QString& line) {
    return line.size() >= 5 && line.contains(QLatin1Char(':')) && !line.contains(QLatin1Char('#'));
}

// "number:font:size:text". The text is everything after the third ":"; a line that
// names an entry again adds its text to the entry's.
void DecodeEntryLine(const QString& line) {
    const qsizetype first = line.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int entry = line.left(first).toInt(&ok);
    if (!ok || entry < 1 || entry > kEntries) return;
    int colons = 1;
    QString text;
    for (qsizetype i = first + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (colons >= 3) {
            text += c;
        } else if (c == QLatin1Char(':')) {
            ++colons;
        }
    }
    LangText[entry] += text;
}

}  // namespace

bool LoadLanguageFile() {
    const QString path = modAppPath::AppPath + modOptions::Language + QStringLiteral(".txt");
    // The language file lies in the install folder: a name that leads out of it is refused.
    const bool plain = platform::IsPlainFileName(modOptions::Language);
    QString error;
    const auto lines = plain ? platform::ReadTextLines(path, &error) : std::nullopt;
    if (!lines) {
        LanguageInUse = false;
        // Named with the reason: missing, a pipe, another user's link, a file too large.
        const QString reason = QStringLiteral(" (") + error + QLatin1Char(')');
        const QString why = plain ? QStringLiteral(": The language file ") + path +
                                        QStringLiteral(" could not be read") + reason +
                                        QStringLiteral("; English texts are used")
                                  : QStringLiteral(": The language ") + modOptions::Language +
                                        QStringLiteral(
                                            " names no file of the install folder; English texts "
                                            "are used");
        modMessages::AppendToLogFile(modMessages::LogTimeText() + why);
        return false;
    }
    QStringList kept;
    for (QString line : *lines) {
        if (!IsEntryLine(line)) continue;
        if (kept.size() >= kEntries) break;
        line.remove(QLatin1Char('\t'));
        kept << line.trimmed();
    }
    for (const QString& line : std::as_const(kept))
        DecodeEntryLine(line);
    return true;
}

}  // namespace modLanguage
