#pragma once

#include <QString>

#include "library/SlotTable.h"

// The unload utility's language table: the numbered texts of <Language>.txt in the
// install folder, entries 1 to 2000 (the unload run's messages use entries above 1000).
// Fonts and sizes named in the file have no effect here.
namespace modLanguage {

constexpr int kEntries = 2000;

extern bool LanguageInUse;                             // texts come from the table
extern tables::Table<QString, kEntries + 1> LangText;  // entries 1 to 2000, "" when not given

// No table, as the program starts: the English texts are used.
void Reset();

// The entry's text; a number outside 1 to 2000 gives "".
QString GetLangText(int entry);

// Fills the table from AppPath & Language & ".txt". A file that cannot be read must not
// stall the start-up: the table stays as it is, LanguageInUse is cleared so the English
// texts are used, and the log says so. Returns whether the file was read.
bool LoadLanguageFile();

}  // namespace modLanguage
