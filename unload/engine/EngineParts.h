#pragma once

#include <QString>
#include <algorithm>
#include <climits>

#include "library/Series.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

// What the files of the unload engine (the unload window's parts, the start-up window's
// receive path, the job chooser) share: the short names of the modules they use most, and
// the small steps they take alike. For those files only; no header includes it.

namespace vms = modVeloMinerSettings;
namespace run = modRunState;
namespace sf = modScheduleFiles;
namespace rx = modReceive;
using modLanguage::GetLangText;
using modUnloadState::StopRequested;

namespace engine {

// A form's sizes are given in twips.
constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) {
    return twips / kTwipsPerPixel;
}

// A logger slot and one of its schedule indexes (0 to 11).
inline bool IsSlotSchedule(int slot, int schedule) {
    return vms::IsSlot(slot) && schedule >= 0 && schedule < vms::kRow;
}

// A schedule of the slot with an index up to `last` is selected.
inline bool AnySelected(int slot, int last) {
    for (int i = 0; i <= last; ++i)
        if (vms::ScheduleSelected[slot][i] == 1) return true;
    return false;
}

// The model the identification found on the COM port; a TCP link (port 0) and a port past
// the identification's table share its element 0, where the identification keeps it.
inline const QString& FoundModelOf(int port) {
    const int size = static_cast<int>(modIdentify::FoundModel.size());
    return modIdentify::FoundModel[port >= 0 && port < size ? port : 0];
}

// A number the logger gave (an amount of data, a record count) as a progress bar's value:
// never below 0 and never past what the bar holds, however large or negative it is.
inline int BarValue(double value) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(INT_MAX)));
}

// A file of the run beside the data (a note, a copy, a job name) that could not be written:
// a critical message, and the run ends as one with a file it could not write (its summary
// and exit code); the unload goes on, since the data itself is written.
inline void FileNotWritten(const QString& text) {
    const bool errorShown = modMessages::ErrorShown;
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
    modMessages::ErrorShown = errorShown;
    run::AnyLoggerFailed = true;
}

// Said where a file the records of a transfer went into is not as the transfer wrote it.
inline const QString kRecordsComeAgain = QStringLiteral(
    " : the Last Unload Time stays before the Records of this Unload, which were not Kept and come again "
    "with the next Unload");

// The logger's data goes out by FTP or e-mail. Then a data file that could not be written
// whole keeps none of the unload's records: they stay in the logger, and the next unload
// delivers them whole, once.
inline bool DeliversData(int slot) {
    return vms::IsSlot(slot) && (vms::FtpAfterUnload[slot] == 1 || vms::EmailAfterUnload[slot] == 1);
}

// How a logger is reached, as the messages put it before its port or address.
struct LinkPhrase {
    QString english;
    QString language;
};

inline LinkPhrase PhraseOf(links::LinkType linkType) {
    if (linkType == links::LinkType::Dialup)
        return {QStringLiteral(" via the Modem on Com "), GetLangText(960)};
    if (linkType == links::LinkType::Ethernet) return {QStringLiteral(" at "), GetLangText(961)};
    return {QStringLiteral(" on Com "), GetLangText(954)};
}

// A logger query went without its reply.
inline void ConnectionFailed() {
    modMessages::ShowMessage(QStringLiteral("Connection Failed"), GetLangText(999), QString(),
                             GetLangText(929), modMessages::kCritical);
}

}  // namespace engine
