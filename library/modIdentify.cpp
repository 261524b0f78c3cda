/*
 * Identifies the logger on the open link and records what it found under the current logger
 * number. IdentifyLogger wakes the logger, sends the slot's password and asks for the test reply.
 * If nothing came back but a locked prompt shows, AskLoggerPassword offers one typed password and
 * reruns IdentifyLogger on the same slot; otherwise DecodeIdentReply reads LastResponse.
 * DecodeIdentReply tries the job-based banners first, then the older model codes, and fills
 * FoundModel, SeriesText, FoundVersion and FoundSerial. Each write to a per-slot table checks
 * IsSlot first, so a logger number out of range only loses its findings.
 */
#include "library/modIdentify.h"

#include <QChar>

#include "library/Series.h"
#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modCommand.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "platform/Dialogs.h"
#include "platform/PasswordProtection.h"
#include "platform/VbConvert.h"

namespace modIdentify {

// Per-slot tables indexed by CurrentVeloMiner; Reset empties all four.
PerSlot<QString> FoundModel;
PerSlot<QString> SeriesText;
PerSlot<QString> FoundVersion;
PerSlot<QString> FoundSerial;
// True only while AskLoggerPassword reruns IdentifyLogger; it keeps that rerun from offering the
// password box a second time.
bool PasswordRetry = false;

void Reset() {
    for (PerSlot<QString>* table : {&FoundModel, &SeriesText, &FoundVersion, &FoundSerial})
        table->fill(QString());
    PasswordRetry = false;
}

namespace {

QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

// Text from a logger goes into comma-separated records: it loses what would cut them.
QString RecordSafe(QString text) {
    // Commas would split a record and CR or LF a line; for example "1.2,3\r" becomes "1.23".
    text.remove(QLatin1Char(','));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

void SetVersion(int n, const QString& version) {
    // For a logger number outside the slots the version is dropped.
    if (!modVeloMinerSettings::IsSlot(n)) return;
    FoundVersion[n] = RecordSafe(version);
    // The settings table gets the cleaned text too, so the logger's record carries the version
    // just read.
    modVeloMinerSettings::FirmwareVersion[n] = FoundVersion[n];
}

bool SerialLink() {
    return modCommand::ConnectionType == links::Connection::ComPort;
}

// The input that arrived but has not reached the reply buffer is dropped.
void DropSerialInput(int threshold) {
    // Only the COM port link has this input buffer; other links keep their input.
    if (!SerialLink()) return;
    auto& comm = frmTaskbar::instance().MSComm1;
    // IdentifyLogger passes 0 before the wake-up and 1 after it; the buffer is emptied in both
    // cases.
    comm.setRThreshold(threshold);
    comm.setInBufferCount(0);
}

// A line and an empty line after it.
void SendTwice(const QString& line) {
    // Each send is followed by a 200 ms pause before the next step.
    modCommand::SendCommand(line + QStringLiteral("\r\n"));
    modReply::Delay(200);
    modCommand::SendCommand(line + QStringLiteral("\r\n"));
    modReply::Delay(200);
}

// The password the logger accepted takes the place of the stored one, in the logger's
// record and the settings files, so that neither program sends the old one again. During a
// search the slot's record is still an earlier logger's: the search stores what it found
// itself. Beside a control panel that has the install folder open nothing is written, and
// the user is told.
void KeepTypedPassword(const QString& typed) {
    using namespace modVeloMinerSettings;
    const int n = CurrentVeloMiner;
    // The in-memory record takes the typed password even when nothing is written below.
    if (IsSlot(n)) LoggerPassword[n] = typed;
    namespace dlg = platform::Dialogs;
    // When the control panel holds the install folder, only the message is shown and no file is
    // written.
    if (!modPanelState::InstallFolderHeld) {
        dlg::MsgBox(QStringLiteral("The veloMiner accepted the password, but it was not stored: KoHaul "
                                   "Options is open for the install folder ") +
                        modAppPath::AppPath +
                        QStringLiteral(" and keeps its settings. Enter the password there (Set Com in the "
                                       "veloMiner's settings) to keep it.     "),
                    dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
        return;
    }
    // During a search StoreRecordPassword is skipped and counts as saved; otherwise its result
    // decides whether the user is told after the options are written.
    const bool saved = modPanelState::SearchRunning || StoreRecordPassword(n);
    // A file that cannot be written has been named to the user.
    (void)modOptions::WriteOptions();
    if (!saved) modOptions::ReportPasswordNotSaved();
}

std::vector<OlderCode> BuildOlderCodes() {
    // One row per older code: inSeries12 false means the code exists only in series 3, and a
    // non-null series1Model or series2Model replaces the model text for that series alone.
    struct Row {
        const char* code;
        const char* model;
        bool inSeries12;
        const char* series1Model;  // nullptr: the common wording
        const char* series2Model;
    };
    static const Row rows[] = {
        {":51", "VX72", true, nullptr, nullptr},
        {":514", "VX72 with a Display", true, nullptr, "VX72 with Display"},
        {":57", "VX73", false, nullptr, nullptr},
        {":574", "VX73 with a Display", false, nullptr, nullptr},
        {":59", "VX76", false, nullptr, nullptr},
        {":594", "VX76 with a Display", false, nullptr, nullptr},
        {":52", "VX722", true, nullptr, nullptr},
        {":526", "VX722 with a EXU", true, nullptr, nullptr},
        {":5266", "VX722 with 2 EXUs", true, nullptr, nullptr},
        {":53", "VX727", true, nullptr, nullptr},
        {":536", "VX727 with a EXU", true, nullptr, nullptr},
        {":5366", "VX727 with 2 EXUs", true, "VX727 with a 2 EXUs", nullptr},
        {":553", "VX737", true, nullptr, nullptr},
        {":5536", "VX737 with a EXU", true, nullptr, nullptr},
        {":55366", "VX737 with 2 EXUs", true, nullptr, nullptr},
        {":524", "VX922", true, nullptr, nullptr},
        {":5246", "VX922 with a EXU", true, nullptr, nullptr},
        {":52466", "VX922 with 2 EXUs", true, nullptr, nullptr},
        {":534", "VX927", true, nullptr, nullptr},
        {":5346", "VX927 with a EXU", true, nullptr, nullptr},
        {":53466", "VX927 with 2 EXUs", true, nullptr, nullptr},
        {":5534", "VX937", true, nullptr, nullptr},
        {":55346", "VX937 with a EXU", true, nullptr, nullptr},
        {":553466", "VX937 with 2 EXUs", true, nullptr, nullptr},
    };
    std::vector<OlderCode> codes;
    // The table is expanded series by series: 20 rows for series 1, 20 for series 2 and all 24 for
    // series 3, 64 entries in all. For example, ":514" in series 2 stores "VX72 with Display".
    for (const char series : {'1', '2', '3'}) {
        for (const Row& r : rows) {
            if (series != '3' && !r.inSeries12) continue;
            const char* model = r.model;
            if (series == '1' && r.series1Model) model = r.series1Model;
            if (series == '2' && r.series2Model) model = r.series2Model;
            codes.push_back({QLatin1String(r.code), series, QLatin1String(model)});
        }
    }
    return codes;
}

// The series digit a logger puts after the comma of its code.
QChar SeriesCodeDigit(char series) {
    // For example, ":526" in series 1 is searched for as ":526,4", and in series 3 as ":526,7".
    switch (series) {
        case '1':
            return QLatin1Char('4');
        case '2':
            return QLatin1Char('5');
        default:
            return QLatin1Char('7');
    }
}

}  // namespace

const std::vector<JobBanner>& JobBanners() {
    // The trailing blank keeps "veloMiner 42 " from matching a 422 reply, where "42" is followed
    // by "2". The serial of a 422 starts at position 22, not 27.
    static const std::vector<JobBanner> banners = {
        {QStringLiteral("veloMiner 42 "), QStringLiteral("VX42"), QStringLiteral("veloMiner 42 Version "),
         27},
        {QStringLiteral("veloMiner 43 "), QStringLiteral("VX43"), QStringLiteral("veloMiner 43 Version "),
         27},
        {QStringLiteral("veloMiner 47 "), QStringLiteral("VX47"), QStringLiteral("veloMiner 47 Version "),
         27},
        {QStringLiteral("veloMiner 422 "), QStringLiteral("VX422"), QStringLiteral("veloMiner 422 Version "),
         22},
    };
    return banners;
}

const std::vector<OlderCode>& OlderCodes() {
    // Built on the first call and kept for the rest of the run.
    static const std::vector<OlderCode> codes = BuildOlderCodes();
    return codes;
}

const JobBanner* FindJobBanner(const QString& reply) {
    for (const JobBanner& b : JobBanners())
        if (reply.contains(b.banner, Qt::CaseInsensitive)) return &b;
    return nullptr;
}

const OlderCode* FindOlderCode(const QString& reply) {
    const QString w = reply.left(30);
    for (const OlderCode& c : OlderCodes())
        if (w.contains(c.code + QLatin1Char(',') + SeriesCodeDigit(c.series), Qt::CaseInsensitive)) return &c;
    return nullptr;
}

QString OlderVersion(const QString& reply) {
    const QString w = reply.left(30);
    // The last character of the 30-character window is dropped, then its last 4 are taken:
    // characters 26 to 29. A 10-character reply gives characters 6 to 9.
    return w.left(w.size() - 1).right(4);
}

void IdentifyLogger(bool keepSlot) {
    using namespace modVeloMinerSettings;
    if (modPanelState::CommsAbort) return;
    if (!keepSlot) {
        // A password retry passes keepSlot true, so the same slot is identified again.
        ++CurrentVeloMiner;
        // A search numbers loggers afresh: a password stored under this number belongs
        // to another logger and must not be sent to this one.
        if (modVeloMinerSettings::IsSlot(CurrentVeloMiner)) LoggerPassword[CurrentVeloMiner].clear();
    }
    const int n = CurrentVeloMiner;
    if (!modMaintenanceState::CancelRequested) modMessages::ShowMessagesWindow();

    // A failed identification leaves the model empty, which the end of DecodeIdentReply reads as
    // none found.
    if (modVeloMinerSettings::IsSlot(n)) FoundModel[n].clear();
    // Cleared so that AskLoggerPassword's empty-reply test sees only this run's reply.
    modReply::LastResponse.clear();
    frmTaskbar::instance().txtCharacterWindow.clear();

    // The wake-up query goes out twice, with about 1.4 s of pauses around it.
    DropSerialInput(0);
    modReply::Delay(500);
    modCommand::SendCommand(QStringLiteral("Q /H/r\r\n"));
    modReply::Delay(200);
    modCommand::SendCommand(QStringLiteral("Q /H/r\r\n"));
    modReply::Delay(200);
    modReply::Delay(500);
    // What the logger said to the wake-up is of no use.
    DropSerialInput(1);

    // The link was opened to send a command line, without the terminal.
    if (modPanelState::TerminalConnecting && !modMaintenanceState::TerminalOpen) return;

    // An empty line goes out when the stored password cannot be sent. The 2 s pause follows it.
    modCommand::SendCommand(SendablePassword(n));
    modReply::Delay(2000);

    SendTwice(QStringLiteral("Q /H/r/M/U/N"));
    modCommand::SendCommand(QStringLiteral("END"));
    frmTaskbar::instance().txtCharacterWindow.clear();
    modReply::Delay(1000);

    // The slot's connection timeout, in seconds, replaces the default for this test only; for
    // example "5" gives 5000 ms. A value that does not parse leaves the default, and the default
    // is restored afterwards.
    const double keptTimeout = modReply::DefaultReplyTimeout;
    if (modVeloMinerSettings::IsSlot(n)) {
        if (const auto seconds = platform::ToDouble(ConnectionTimeout[n]))
            modReply::DefaultReplyTimeout = *seconds * 1000;
    }
    modReply::SendTest(QStringLiteral("TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0);
    modReply::DefaultReplyTimeout = keptTimeout;

    // After an accepted password the repeated identification has decoded the reply.
    if (!PasswordRetry && AskLoggerPassword()) return;
    // Also runs on an empty reply, which ends in the not-found status.
    DecodeIdentReply();
}

QString SendablePassword(int slot) {
    // Any logger number outside the slots gets an empty line.
    if (!modVeloMinerSettings::IsSlot(slot)) return QString();
    const QString& password = modVeloMinerSettings::LoggerPassword[slot];
    const QString unopened = platform::UnopenedPasswordText(
        password, QStringLiteral("password of logger ") + QString::number(slot));
    // An empty text means the stored password can be sent as it stands.
    if (unopened.isEmpty()) return password;
    platform::Dialogs::MsgBox(unopened + QLatin1Char('.'), platform::Dialogs::vbExclamation);
    return QString();
}

bool AskLoggerPassword() {
    if (modPanelState::TerminalConnecting && !modMaintenanceState::TerminalOpen) return false;
    // A logger that answered is not locked, so no box is offered.
    if (!modReply::LastResponse.isEmpty()) return false;

    modMessages::HideMessagesWindow();
    // A locked logger still answers the attention character with its prompt.
    modReply::DropUnreadSerialInput();
    // Character 127 is sent, then up to 250 ms is allowed for the "<" prompt.
    modCommand::SendCommand(QString(QChar(127)));
    modReply::WaitForReply(QStringLiteral("<"), 1, QStringLiteral("<"), 1, 250, false);
    // Without the prompt the reply is decoded as it is.
    if (modReply::LastResult != links::Result::Pass) return false;

    // The messages window loses its topmost state while the box is up and gets it back afterwards.
    modMessages::ClearTopmost();
    const std::optional<QString> typed = platform::Dialogs::PasswordBox(
        QStringLiteral(
            "A veloMiner was found but there was an error when trying to communicate with it. The "
            "veloMiner may be very busy, or it may have a password enabled. Either enter a password "
            "below and click OK, or click Cancel to cancel the search and try again."),
        QStringLiteral(" KoHaul"));
    modMessages::SetTopmost();
    modMessages::ShowMessagesWindow();
    // Cancel or an empty entry clears ProbeFound and returns false, so the empty reply is decoded
    // next.
    if (!typed || typed->isEmpty()) {
        modComPortSearch::ProbeFound = false;
        return false;
    }

    // The logger must answer "Accepted"; any other result leaves the reply to be decoded.
    modReply::SendTest(*typed, QStringLiteral("Accepted"), 1, QStringLiteral("\r"), 1, 0);
    if (modReply::LastResult != links::Result::Pass) return false;

    // The flag is set and the password kept before the rerun, so the rerun does not ask again and
    // SendablePassword sends the typed password. Clearing the flag afterwards lets a later
    // identification ask.
    PasswordRetry = true;
    KeepTypedPassword(*typed);
    IdentifyLogger(true);
    PasswordRetry = false;
    return true;
}

void DecodeIdentReply() {
    const int n = modVeloMinerSettings::CurrentVeloMiner;
    const QString reply = modReply::LastResponse;
    const QString port = QString::number(modRS232::CurrentComPort);

    // Job-based path: the model comes from the banner, while the version and serial need further
    // commands.
    if (const JobBanner* banner = FindJobBanner(reply)) {
        if (modVeloMinerSettings::IsSlot(n)) FoundModel[n] = banner->model;
        modCommand::SendCommand(QStringLiteral("/h/U/N"));
        modReply::Delay(500);
        const QString version = modReply::WaitForReply(banner->versionMarker, 1, QStringLiteral("\r"), 1,
                                                       modReply::DefaultReplyTimeout, false);
        // The first 9 characters of the version line are kept.
        SetVersion(n, version.left(9));
        modReply::SendTest(QStringLiteral("CHARAC1"), QStringLiteral("Serial Number"), 1,
                           QStringLiteral("\r"), 1, 0);
        if (modVeloMinerSettings::IsSlot(n))
            FoundSerial[n] = RecordSafe(modReply::LastReply.mid(banner->serialPosition - 1, 6));
    } else {
        // Older path: the version is stored even when no code matches.
        SetVersion(n, OlderVersion(reply));
        if (const OlderCode* code = FindOlderCode(reply)) {
            if (modVeloMinerSettings::IsSlot(n)) {
                FoundModel[n] = code->model;
                SeriesText[n] = QChar::fromLatin1(code->series);
            }
        } else {
            // No code matched, so the model stays empty and the not-found status is shown.
            modMessages::ShowStatus(modLanguage::LanguageInUse
                                        ? Lang(304) + QLatin1Char(' ') + port
                                        : QStringLiteral("No veloMiners were Found on Com ") + port);
        }
    }

    // Sent in every case, found or not.
    modCommand::SendCommand(QStringLiteral("/h/R/U/N\r\n"));

    // A status line is shown only during a search that found a model.
    if (!modVeloMinerSettings::IsSlot(n) || FoundModel[n].isEmpty() || !modPanelState::SearchRunning) return;
    const QString& model = FoundModel[n];
    QString status;
    // Job-based models have no series in the status. Others read, for example, "Found a VX722
    // Series 1 on Com 3".
    if (series::IsJobSeries(model)) {
        status = modLanguage::LanguageInUse
                     ? Lang(305) + QLatin1Char(' ') + model + QLatin1Char(' ') + Lang(307) +
                           QLatin1Char(' ') + port
                     : QStringLiteral("Found a ") + model + QStringLiteral(" on Com ") + port;
    } else {
        const QString& series = SeriesText[n];
        status = modLanguage::LanguageInUse
                     ? Lang(305) + QLatin1Char(' ') + model + QLatin1Char(' ') + Lang(306) +
                           QLatin1Char(' ') + series + QLatin1Char(' ') + Lang(307) + QLatin1Char(' ') + port
                     : QStringLiteral("Found a ") + model + QStringLiteral(" Series ") + series +
                           QStringLiteral(" on Com ") + port;
    }
    modMessages::ShowStatus(status);
    modReply::Delay(1000);
}

}  // namespace modIdentify
