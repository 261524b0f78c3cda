// options.ini as the unload utility reads it at start-up (every option it uses, then its
// four start-up switches). The first byte chooses the file. Either a file as the control
// panel writes it: a line "key=value" for some of the keys (any letter case, in any
// order, among the control panel's own keys), the passwords plain or in their stored
// form; every option then reads as its line's value says: a text whole, a switch or
// number converted or left as it was, a password in the clear, the language only while
// the language file is on. Or any bytes: the options are read or the control panel is
// started, once.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>
#include <algorithm>
#include <map>

#include "platform/PasswordProtection.h"
#include "platform/VbConvert.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modOptions.h"

namespace {

using fuzzsupport::Check;

// Keys of the control panel alone: lines the unload utility passes over.
const char* const kPanelKeys[] = {"AvailablePorts", "ModemTimeout", "OptionsTop",    "LastSearch",
                                  "SMTPChecked",    "FTPChecked",   "Icons",         "LockControls",
                                  "TerminalTop",    "FindPorts",    "LastUveloMiner"};

// A value a settings line can hold: no line end, no control character.
QString Value(FuzzedDataProvider& in) {
    QString value = fuzzinput::Latin1(in.ConsumeRandomLengthString(16));
    value.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    return value;
}

enum class Kind { Switch, Number, Text };

bool IsPassword(const QString& key) {
    return key == QLatin1String("SMTPPassword") || key == QLatin1String("FTPPassword");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const QString folder = modAppPath::AppPath;
    // The logger list is read after the options: an empty one.
    Check(fuzzsupport::WriteBytes(folder + QStringLiteral("found.ini"), QByteArray()),
          "found.ini is written");

    const QStringList keys = modOptions::OptionKeys();
    const auto readAll = [&keys] {
        if (!modOptions::ReadAllOptions()) return false;
        // The start-up switches come after the others, one by one.
        for (qsizetype k = keys.size() - 4; k < keys.size(); ++k)
            if (!modOptions::ReadOption(QStringLiteral("Options"), keys[k])) return false;
        return true;
    };

    if (!in.ConsumeBool()) {
        Check(fuzzsupport::WriteBytes(folder + QStringLiteral("options.ini"),
                                      fuzzinput::Bytes(in.ConsumeRemainingBytesAsString())),
              "options.ini is written");
        const bool read = readAll();
        Check(fuzzsupport::Launches().size() == (read ? 0u : 1u),
              "options that cannot be read start the control panel, once");
        return 0;
    }

    // Each option's kind, from the value it starts with.
    std::map<QString, Kind> kinds;
    for (const QString& key : keys) {
        const QString start = modOptions::OptionValue(key);
        kinds[key] = start == QLatin1String("False") ? Kind::Switch
                     : start == QLatin1String("0")   ? Kind::Number
                                                     : Kind::Text;
    }

    std::map<QString, QString> values;  // the keys given, with the value each stands for
    QStringList lines;
    for (const QString& key : keys) {
        if (!in.ConsumeBool()) continue;
        const QString value = Value(in);
        QString stored = value;
        if (IsPassword(key) && in.ConsumeBool()) {
            bool ok = false;
            stored = platform::ProtectPassword(value, &ok);
            Check(ok, "a password can be sealed");
        }
        values[key] = value;
        const int form = in.ConsumeIntegralInRange(0, 2);
        const QString name = form == 0 ? key : form == 1 ? key.toLower() : key.toUpper();
        lines << name + QLatin1Char('=') + stored;
    }
    for (const char* key : kPanelKeys) {
        if (!in.ConsumeBool()) continue;
        lines << QLatin1String(key) + QLatin1Char('=') + Value(in);
    }
    // The lines in the order the input gives.
    for (qsizetype k = lines.size() - 1; k > 0; --k)
        lines.swapItemsAt(k, in.ConsumeIntegralInRange<qsizetype>(0, k));
    lines << QStringLiteral("UseLangFile=");  // at least one line; a key met again is passed over
    Check(fuzzsupport::WriteBytes(folder + QStringLiteral("options.ini"),
                                  (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()),
          "options.ini is written");
    Check(readAll(), "a file of options is read");
    Check(fuzzsupport::Launches().empty(), "a file of options starts nothing");

    const bool languageFile = values.count(QStringLiteral("UseLangFile")) &&
                              platform::ToTruth(values[QStringLiteral("UseLangFile")]).value_or(false);
    for (const QString& key : keys) {
        const auto given = values.find(key);
        const QString value = given == values.end() ? QString() : given->second;
        QString expected;
        switch (kinds[key]) {
            case Kind::Switch:
                expected = platform::ToTruth(value).value_or(false) ? QStringLiteral("True")
                                                                    : QStringLiteral("False");
                break;
            case Kind::Number:
                expected = QString::number(platform::ToDouble(value).value_or(0), 'g', 17);
                break;
            case Kind::Text:
                expected = key == QLatin1String("Language") && !languageFile ? QString() : value;
                break;
        }
        Check(modOptions::OptionValue(key) == expected, "an option reads as its line says");
    }
    return 0;
}
