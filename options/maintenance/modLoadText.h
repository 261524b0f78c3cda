#pragma once

#include <QString>

#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMessages.h"

// The pieces every loading operation's texts are made of: language entries, the logger's
// label, and status lines in English or from the language table.
namespace modLoad::text {

using modLanguage::Say;

inline QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

inline QString Label() {
    return modJobs::VeloMinerLabel;
}

// The English status, or language entry `entry` followed by `languageTail`.
inline void Status(const QString& english, int entry, const QString& languageTail = QString()) {
    modMessages::ShowStatus(Say(english, Lang(entry) + languageTail));
}

}  // namespace modLoad::text
