// A logger's e-mail list as the list editor reads and writes it: after one write the file
// is a fixed point. The first byte chooses the logger's series.
#include "library/modEmailList.h"
#include "library/modVeloMinerSettings.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;
namespace vms = modVeloMinerSettings;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

// The first byte only picks the series (odd gives "VX422", even "VX722") and the rest is the file
// itself; an empty input returns at once because it has no first byte to read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    panelfuzz::ResetProgram();
    vms::CurrentVeloMiner = 1;
    vms::Model[1] = (data[0] & 1) ? QStringLiteral("VX422") : QStringLiteral("VX722");
    // Slot 1 is both the current logger and the list's owner, so the loaded addresses are checked
    // in EmailAddr[1].
    modEmailList::ListOwner = 1;
    modEmailList::ListType = QStringLiteral("Email");
    const QString key = QStringLiteral("::7");
    vms::LoggerKey[1] = key;
    const QString file = QStringLiteral("emaillist7.ini");
    panelfuzz::WriteFile(
        file, QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));

    modEmailList::LoadEmailList(key);
    for (const auto& schedule : modEmailList::EmailAddr[1])
        for (const QString& address : schedule)
            Require(!address.contains(QLatin1Char('\r')) && !address.contains(QLatin1Char('\n')),
                    "an address is one line");
    Require(modEmailList::SaveEmailList(), "the list is written");
    // The first save may reshape whatever the input held; loading that output and saving again
    // must give the same bytes, so one write reaches a fixed point.
    const QByteArray first = panelfuzz::ReadFile(file);
    modEmailList::LoadEmailList(key);
    Require(modEmailList::SaveEmailList(), "the list is written again");
    Require(panelfuzz::ReadFile(file) == first, "the written list reads back to itself",
            QString::fromLatin1(first));
    return 0;
}
