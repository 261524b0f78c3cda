// The language file as the unload utility loads it, its name from the options. The texts
// stay within what the file holds, each on one line; entries outside 1 to 2000 are
// empty; a well-formed entry line at the end of the file is taken whole; a name that
// leads out of the install folder reads no file there.

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>

#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modOptions.h"

namespace {

using fuzzsupport::Check;

// The language names the options may hold; the file is written for each as that name
// reaches it.
const char* const kNames[] = {"Deutsch", "../Deutsch", "sub/Deutsch", "..", "Deutsch/.."};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const QString name = QLatin1String(kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]);
    const bool plainName = name == QLatin1String("Deutsch");
    QByteArray file = fuzzinput::Bytes(in.ConsumeRemainingBytesAsString());
    const QByteArray known = "1999:1:10:Known: \tend";
    file += "\r\n" + known + "\r\n";

    // The file where the name points, inside the install folder or out of it.
    const QString path = modAppPath::AppPath + name + QStringLiteral(".txt");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFileInfo(path).isDir()) Check(fuzzsupport::WriteBytes(path, file), "the language file is written");

    modOptions::Language = name;
    modLanguage::LanguageInUse = true;
    const bool loaded = modLanguage::LoadLanguageFile();
    Check(loaded == plainName, "only a file of the install folder is read");
    Check(loaded == modLanguage::LanguageInUse, "a file not read leaves the English texts in use");

    qsizetype total = 0;
    for (int entry = 0; entry <= modLanguage::kEntries + 1; ++entry) {
        const QString text = modLanguage::GetLangText(entry);
        total += text.size();
        Check(!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) &&
                  !text.contains(QLatin1Char('\t')),
              "an entry's text is one line without tabs");
        if (entry == 0 || entry > modLanguage::kEntries)
            Check(text.isEmpty(), "entries outside the table are empty");
    }
    Check(total <= file.size(), "the texts come from the file's characters");
    if (!loaded) {
        Check(total == 0, "no text from a file not read");
        return 0;
    }
    // The entry lines of a file this short all fit the table.
    Check(modLanguage::GetLangText(1999).endsWith(QStringLiteral("Known: end")),
          "an entry line is taken, its tabs out");
    return 0;
}
