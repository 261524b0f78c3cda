#pragma once

#include <QString>

// The language table: the numbered texts of the language file, used in place of the
// English literals while LanguageInUse is set.
namespace modLanguage {

constexpr int kEntries = 1000;
extern bool LanguageInUse;

QString GetLangText(int entry);
void SetLangText(int entry, const QString& text);

}  // namespace modLanguage
