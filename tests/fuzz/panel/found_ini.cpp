// found.ini as the control panel reads it: each logger's record parsed into its tables and
// built again. A rebuilt record parses back to itself, and the file written from the
// records reads back to the same records.
#include <QStringList>

#include "library/modFoundIni.h"
#include "library/modVeloMinerSettings.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;
namespace vms = modVeloMinerSettings;

namespace {

QStringList FilledRecords() {
    QStringList records;
    for (int slot = 1; slot <= vms::kSlots; ++slot)
        if (!vms::SettingsRecords[slot].isEmpty()) records += vms::SettingsRecords[slot];
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    panelfuzz::ResetProgram();
    panelfuzz::WriteFile(QStringLiteral("found.ini"),
                         QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    modFoundIni::ReadFoundIni();

    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        if (vms::SettingsRecords[slot].isEmpty()) continue;
        const QString built = vms::BuildVeloMinerRecord(slot);
        Require(built.count(QLatin1Char(',')) == 93, "a built record has its 93 fields", built);
        vms::ClearVeloMinerSlot(slot);
        vms::SettingsRecords[slot] = built;
        vms::ParseVeloMinerSettings(slot);
        Require(vms::BuildVeloMinerRecord(slot) == built, "a built record parses back to itself",
                QStringLiteral("slot %1: %2").arg(slot).arg(built));
    }

    // The file is written without free slots: the records read back in the same order.
    const QStringList records = FilledRecords();
    Require(modFoundIni::WriteFoundIni(), "found.ini is written");
    modFoundIni::ReadFoundIni();
    Require(FilledRecords() == records, "found.ini reads back to its records",
            records.join(QLatin1Char('\n')));
    return 0;
}
