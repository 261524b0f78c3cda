#include "library/modLanguage.h"

#include <QStringList>

namespace modLanguage {

bool LanguageInUse = false;

namespace {
QStringList& LangText() {
    static QStringList table(kEntries + 1);
    return table;
}
}  // namespace

QString GetLangText(int entry) {
    if (entry < 1 || entry > kEntries) return QString();
    return LangText().at(entry);
}

void SetLangText(int entry, const QString& text) {
    if (entry >= 1 && entry <= kEntries) LangText()[entry] = text;
}

}  // namespace modLanguage
