/*
 * Stub delivery steps: each returns at once on a Stop request, an out-of-range slot or no data
 * found, and otherwise only posts a status-only message ending in the NotYet suffix.
 */
#include "unload/delivery/modDelivery.h"

#include "unload/engine/modRunState.h"
#include "unload/support/modMessages.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modDelivery {

namespace {

namespace vms = modVeloMinerSettings;

void Report(const QString& text) {
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
}

QString NotYet() {
    return QStringLiteral(" : not available yet");
}

// Slots count from 1, so 0 and anything above vms::kSlots are refused.
bool ValidSlot(int slot) {
    return slot >= 1 && slot <= vms::kSlots;
}

}  // namespace

void CreateMdbDatabase(const QString& path) {
    if (modRunState::NoDataFound) return;
    Report(QStringLiteral("Database ") + path + QStringLiteral(" not created") + NotYet());
}

void AddCsvToMdb(int slot, int schedule) {
    if (modUnloadState::StopRequested || !ValidSlot(slot)) return;
    // The letter at the 0-based schedule index; an index past the model's letters gives an empty
    // letter rather than failing.
    const QString letter = modRunState::SeriesLetters(vms::Model[static_cast<size_t>(slot)]).mid(schedule, 1);
    Report(QStringLiteral("Schedule ") + letter + QStringLiteral(" not added to the database") + NotYet());
}

bool SendUnloadToFTP() {
    if (modUnloadState::StopRequested) return false;
    Report(QStringLiteral("Data not sent to the FTP server") + NotYet());
    // Always false, so no caller takes the upload as done.
    return false;
}

void EmailUnloadedData(int slot) {
    if (modUnloadState::StopRequested || !ValidSlot(slot)) return;
    Report(QStringLiteral("Data not sent by e-mail") + NotYet());
}

}  // namespace modDelivery
