// The cleaning of a flash program (the work file "temp", in the flash work folder of the
// user's alone, cleaned in place): every line
// written ends in CR LF, holds only what the logger's flash program keeps, and the count
// of kept characters is bounded by the file.
#include <QList>

#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadFlashParts.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

namespace {

bool Kept(const QByteArray& line, qsizetype i) {
    static const QByteArray kKept =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.()[]{}=-+*^:<>%/$,# \t");
    const char c = line[i];
    return kKept.contains(c) || (c >= 'a' && c <= 'z');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    panelfuzz::ResetProgram();
    const QByteArray program(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Require(modLoad::WriteWorkFile(modLoad::FlashWorkFolder(), QStringLiteral("temp"), program).isEmpty(),
            "the work file is written");
    Require(modLoad::CleanProgramFile(), "a readable program is cleaned");
    Require(modLoad::ProgramFile == QStringLiteral("temp"), "the cleaned file is the one sent");
    Require(modLoad::FlashWorkFolder().entry(QStringLiteral("cleantemp")).kind ==
                platform::FolderEntry::Kind::None,
            "no work file is left behind");

    const QByteArray cleaned =
        modLoad::ReadWorkFile(modLoad::FlashWorkFolder(), QStringLiteral("temp"), nullptr)
            .value_or(QByteArray());
    Require(cleaned.isEmpty() || cleaned.endsWith("\r\n"), "the last line ends in CR LF");
    qsizetype characters = 0;
    QList<QByteArray> lines = cleaned.split('\n');
    lines.removeLast();
    for (QByteArray line : lines) {
        Require(line.endsWith('\r'), "every line ends in CR LF", QString::fromLatin1(line));
        line.chop(1);
        characters += line.size();
        Require(!line.startsWith(' ') && !line.endsWith(' '), "no line starts or ends in a blank",
                QString::fromLatin1(line));
        const qsizetype quote = line.indexOf('"');
        for (qsizetype i = 0; i < (quote < 0 ? line.size() : quote); ++i)
            Require(Kept(line, i), "before a quote, only characters the logger keeps",
                    QString::fromLatin1(line));
        // Lines are written without their blanks (a TAB is no blank).
        Require(!line.startsWith("RESET") && !line.startsWith('\\'), "dropped lines are gone",
                QString::fromLatin1(line));
    }
    Require(characters <= modLoad::FlashCharCount, "the count covers every character written");
    Require(modLoad::FlashCharCount <= static_cast<qint64>(size), "the count is no more than the file holds");
    return 0;
}
