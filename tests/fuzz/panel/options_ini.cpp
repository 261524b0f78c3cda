// options.ini as the control panel reads it at start-up and writes it back: after one
// write the file is a fixed point, and every line written reads back as its own value.
#include <QStringList>

#include "library/modOptions.h"
#include "platform/TextFile.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    panelfuzz::ResetProgram();
    panelfuzz::WriteFile(QStringLiteral("options.ini"),
                         QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    modOptions::ReadEveryOption();
    Require(modOptions::WriteOptions(), "options.ini is written");
    const QByteArray first = panelfuzz::ReadFile(QStringLiteral("options.ini"));

    // Each written line is the value its key reads: a key is the name before a line's "=",
    // so a value naming other keys hides none of them.
    const auto lines = platform::ReadTextLines(panelfuzz::Folder() + QStringLiteral("options.ini"));
    Require(lines.has_value(), "options.ini reads back");
    for (const QString& line : *lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Require(eq > 0, "every written line is key=value", line);
        if (line.startsWith(QLatin1String("SMTPPassword=")) || line.startsWith(QLatin1String("FTPPassword=")))
            continue;  // the stored form, not the password it opens to
        const QString key = line.left(eq);
        const QString section =
            key.startsWith(QLatin1String("Terminal")) || key == QLatin1String("TransmitHeight1")
                ? QStringLiteral("Terminal")
            : key.startsWith(QLatin1String("veloMiners")) ? QStringLiteral("veloMiners")
                                                          : QStringLiteral("Options");
        Require(modOptions::ReadOption(section, key) == line.mid(eq + 1), "a written value reads back", line);
    }

    modOptions::Reset();
    modOptions::ReadEveryOption();
    Require(modOptions::WriteOptions(), "options.ini is written again");
    const QByteArray second = panelfuzz::ReadFile(QStringLiteral("options.ini"));
    Require(second == first, "the written file reads back to itself",
            QString::fromLatin1(first) + QStringLiteral("\n----\n") + QString::fromLatin1(second));
    return 0;
}
