/*
 * Identifies the logger on the current link from its reply to "/H TEST0". A reply holding a
 * job-based banner gives the model and FirmwareMajorVersion, and "TEST1" is then sent. Otherwise
 * the older model codes are looked for near the start of the reply. The model is stored in
 * FoundModel under modRS232::CurrentComPort. A stop request (CommsAbort) makes the call return
 * false, and when every logger is unloaded a status line reports the find.
 */
#include "unload/support/modIdentify.h"

#include <cmath>

#include "library/modCommand.h"
#include "platform/VbConvert.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modUnloadState.h"

namespace modIdentify {

tables::Table<QString, modRS232::kPorts + 1> FoundModel;
int FirmwareMajorVersion = 0;

void Reset() {
    FoundModel.fill(QString());
    FirmwareMajorVersion = 0;
}

namespace {

// A banner is matched in any case anywhere in the reply; versionFromFirstCharacter keeps only the
// first character of the version word.
struct Banner {
    const char* text;
    const char* model;
    bool versionFromFirstCharacter;
};
// Each banner ends in a blank, so "veloMiner 42 " never matches a VX422.
constexpr Banner kBanners[] = {{"veloMiner 42 ", "VX42", false},
                               {"veloMiner 47 ", "VX47", false},
                               {"veloMiner 43 ", "VX43", false},
                               {"veloMiner 422 ", "VX422", true}};

// Each code starts with ":" and ends with ",", so ":51," is not matched inside a reply holding
// ":514,".
struct Code {
    const char* code;
    const char* model;
};
// ":5", the model digits, the fitting ("4" display, "6" one EXU, "66" two), ",".
constexpr Code kCodes[] = {
    {":51,", "VX72"},     {":514,", "VX72"},    {":57,", "VX73"},     {":574,", "VX73"},
    {":59,", "VX76"},     {":594,", "VX76"},    {":52,", "VX722"},    {":526,", "VX722"},
    {":5266,", "VX722"},  {":53,", "VX727"},    {":536,", "VX727"},   {":5366,", "VX727"},
    {":553,", "VX737"},   {":5536,", "VX737"},  {":55366,", "VX737"}, {":524,", "VX922"},
    {":5246,", "VX922"},  {":52466,", "VX922"}, {":534,", "VX927"},   {":5346,", "VX927"},
    {":53466,", "VX927"}, {":5534,", "VX937"},  {":55346,", "VX937"}, {":553466,", "VX937"}};

// Codes count only within the reply's first 25 characters, so code-like text later in the reply is
// ignored.
constexpr int kOlderCodeWindow = 25;

// Returns a reference, so an assignment sets the entry of the port in use; CurrentComPort must lie
// within 0 to kPorts.
QString& FoundModelOfPort() {
    return FoundModel[modRS232::CurrentComPort];
}

// Returns false so that a caller can end with `return ConnectionFailed();`.
bool ConnectionFailed() {
    modMessages::ShowMessage(QStringLiteral("Connection Failed"), modLanguage::GetLangText(999), QString(),
                             modLanguage::GetLangText(929), modMessages::kCritical);
    return false;
}

// The fourth word of the reply's second ";" field; for the VX422 only its first
// character counts. Anything that is not a number leaves the version as it was.
void ReadMajorVersion(const Banner& banner) {
    const QString field = modCommand::GetField(modReply::LastReply, 2, QStringLiteral(";"));
    QString word = modCommand::GetField(field, 4, QStringLiteral(" "));
    // A word "412" becomes "4" here, so the version is 4.
    if (banner.versionFromFirstCharacter) word = word.left(1);
    if (const auto version = platform::ToInt16(word)) FirmwareMajorVersion = *version;
}

}  // namespace

bool IdentifyLogger(const QString& baud) {
    // On a COM port a stop that has already come skips the test; on a TCP link the stop is only
    // checked after the tests.
    if (modCommand::ConnectionType == links::Connection::ComPort && modUnloadState::CommsAbort) return false;
    // Cleared first, so a failed or unmatched test leaves "" for this port.
    FoundModelOfPort().clear();
    if (!modReply::SendTest(QStringLiteral("/H TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0))
        return ConnectionFailed();

    const QString reply = modReply::LastReply;
    bool jobBased = false;
    // Only the first matching banner is used, and only a job-based logger gets "TEST1".
    for (const Banner& banner : kBanners) {
        if (!reply.contains(QLatin1String(banner.text), Qt::CaseInsensitive)) continue;
        jobBased = true;
        FoundModelOfPort() = QLatin1String(banner.model);
        ReadMajorVersion(banner);
        if (!modReply::SendTest(QStringLiteral("TEST1"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0))
            return ConnectionFailed();
        break;
    }
    if (!jobBased) {
        const QString window = reply.left(kOlderCodeWindow);
        // Codes are tried in table order, and the first one found in the window gives the model.
        for (const Code& code : kCodes) {
            if (window.contains(QLatin1String(code.code), Qt::CaseInsensitive)) {
                FoundModelOfPort() = QLatin1String(code.model);
                break;
            }
        }
    }
    // A stop during the tests gives false even when a model has already been stored.
    if (modUnloadState::CommsAbort) return false;

    if (modOptions::UnloadAll) {
        const QString model = FoundModelOfPort();
        const QString port = QString::number(modRS232::CurrentComPort);
        modMessages::ShowMessage(QStringLiteral("Found a ") + model + QStringLiteral(" at ") + baud +
                                     QStringLiteral(" baud on Com ") + port,
                                 modLanguage::GetLangText(964) + QLatin1Char(' ') + model + QLatin1Char(' ') +
                                     modLanguage::GetLangText(961) + QLatin1Char(' ') + baud +
                                     QLatin1Char(' ') + modLanguage::GetLangText(980) + QLatin1Char(' ') +
                                     port,
                                 QString(), QString(), modMessages::kStatusOnly);
    }
    return true;
}

}  // namespace modIdentify
