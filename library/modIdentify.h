#pragma once

#include <QString>
#include <vector>

#include "library/modVeloMinerSettings.h"

// Who the logger on the open link is: its model, the series of an older model, its
// firmware version and, for the job-based series, its serial number. A logger locked by
// a password is offered one typed password and then asked again.
namespace modIdentify {

template <class T>
using PerSlot = modVeloMinerSettings::PerSlot<T>;

extern PerSlot<QString> FoundModel;    // model named by the last identification; "" = none
extern PerSlot<QString> SeriesText;    // "1", "2" or "3" of an older model; kept otherwise
extern PerSlot<QString> FoundVersion;  // firmware version read
extern PerSlot<QString> FoundSerial;   // serial number of a job-based logger
extern bool PasswordRetry;             // the identification is repeated after a password

// A job-based banner of the test reply and what it tells.
struct JobBanner {
    QString banner;         // "veloMiner 422 ", with its blank
    QString model;          // "VX422"
    QString versionMarker;  // start of the version line
    int serialPosition;     // 1-based position of the serial in the characteristics reply
};
// An older model's code (before its comma), its series digit and the model text stored.
struct OlderCode {
    QString code;  // ":526"
    char series;   // '1', '2' or '3'
    QString model;
};
// Banners in the order they are tested, and the codes in theirs (series 1, 2, 3, each
// from the top of the table).
const std::vector<JobBanner>& JobBanners();
const std::vector<OlderCode>& OlderCodes();

// The first banner found in the reply (letter case ignored), or nullptr.
const JobBanner* FindJobBanner(const QString& reply);
// The first code found in the first 30 characters of the reply, or nullptr.
const OlderCode* FindOlderCode(const QString& reply);
// The version of an older model's reply: up to 4 characters ending one before the end of
// the first 30.
QString OlderVersion(const QString& reply);

// Wakes the logger, sends its password and asks for its test reply; keepSlot false first
// moves CurrentVeloMiner on to the next logger number (a search found another logger).
void IdentifyLogger(bool keepSlot);
// A logger that did not answer but shows a locked prompt: asks the user for a password
// once; true when the logger accepted it and the identification was repeated.
bool AskLoggerPassword();
// The slot's password as it goes to the logger: a stored form that did not open is never
// sent (a box says so), and an empty line goes in its place.
QString SendablePassword(int slot);
// Decodes LastResponse; asks a job-based logger for its version and serial number.
void DecodeIdentReply();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modIdentify
