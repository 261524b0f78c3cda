// The language file as the control panel loads it: every entry stays within what the file
// holds, fonts and sizes within their bounds.
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    panelfuzz::ResetProgram();
    // The language is set to the name of the file written next, so the load reads the input.
    modOptions::Language = QStringLiteral("Deutsch");
    panelfuzz::WriteFile(QStringLiteral("Deutsch.txt"),
                         QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    modLanguage::LoadLanguageFile();
    qsizetype total = 0;
    // Entry 0 and kEntries + 1 lie just outside the table, and are probed so they can be checked
    // to come back empty with size 0.
    for (int entry = 0; entry <= modLanguage::kEntries + 1; ++entry) {
        const QString text = modLanguage::GetLangText(entry);
        total += text.size();
        Require(modLanguage::GetLangFontName(entry).size() <= 30, "a font name is at most 30 characters");
        Require(modLanguage::GetLangFontSize(entry) >= 0, "a font size is not negative");
        if (entry == 0 || entry > modLanguage::kEntries)
            Require(text.isEmpty() && modLanguage::GetLangFontSize(entry) == 0,
                    "entries outside the table are empty");
    }
    // The lengths of all texts together may not exceed the file's byte count, so no text is
    // invented or repeated beyond the input.
    Require(total <= static_cast<qsizetype>(size), "the texts come from the file's characters");
    return 0;
}
