#pragma once

#include <QString>
#include <array>

class QWidget;

// The language table: the numbered texts of the language file (<Language>.txt in the
// install folder), each with a font name and size, used in place of the English
// literals while LanguageInUse is set.
namespace modLanguage {

constexpr int kEntries = 1000;
extern bool LanguageInUse;

extern std::array<QString, kEntries + 1> LangText;      // entries 1 to 1000
extern std::array<QString, kEntries + 1> LangFontName;  // empty unless the entry names a font
extern std::array<qint16, kEntries + 1> LangFontSize;   // 0 unless the entry gives a size

// Fills the table from the language file. A missing file is reported and ends the program.
void LoadLanguageFile();

// Entry numbers outside 1 to 1000 give an empty text, no font and size 0.
QString GetLangText(int entry);
QString GetLangFontName(int entry);
qint16 GetLangFontSize(int entry);
void SetLangText(int entry, const QString& text);

// Sets the control's caption to entry1 & suffix1, then each further entry that is not 0
// with its suffix, in the font of the first entry.
void SetCaptionFromLang(QWidget* control, int entry1, const QString& suffix1, int entry2 = 0,
                        const QString& suffix2 = QString(), int entry3 = 0,
                        const QString& suffix3 = QString(), int entry4 = 0,
                        const QString& suffix4 = QString(), int entry5 = 0,
                        const QString& suffix5 = QString(), int entry6 = 0,
                        const QString& suffix6 = QString());

// The English text, or the language form built for it while LanguageInUse is set.
inline QString Say(const QString& english, const QString& translated) {
    return LanguageInUse ? translated : english;
}

// Every variable of the module back to its start value.
void Reset();

}  // namespace modLanguage
