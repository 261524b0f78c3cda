#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "library/SlotTable.h"
#include "library/modServerReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modVeloMinerSettings.h"

// The unload utility's mail client: one connection per recipient to the configured SMTP
// server (EHLO and, where the options ask for it, AUTH LOGIN), then the unload message,
// a multipart message with a text part that lists what was unloaded and one attachment
// per data file. Every exchange is a line sent and a reply wait on the reply buffer.
namespace modSMTP {

// The base64 forms of SMTPUserName and SMTPPassword, made before each login.
extern QString EncodedSMTPUserName;
extern QString EncodedSMTPPassword;

// Schedule descriptions by index: 0 for all schedules, 1 to 12 for the schedules.
using Descriptions = tables::Table<QString, 13>;

// A reply is judged by the status code at the start of its last line (modServerReply).
using modServerReply::JudgeReply;
using modServerReply::ReplyVerdict;

// Sets the link to the socket and clears CommsAbort.
void InitSMTPSession();
// Opens a new socket element to the server and logs on. True when the server answered
// EHLO and, where required, accepted the login; false after a failure (reported) or a stop.
bool ConnectAndAuthenticateSMTP();
// Encodes the credentials for the LOGIN variant; any other variant needs none.
void EncodeSMTPCredentials();
// Closes the socket of the session; no QUIT is sent.
void CloseSMTPSocket();

// One schedule whose data goes into the message.
struct ReportedSchedule {
    int index = 0;     // 0-based schedule index
    QChar letter;      // its letter, from the logger's schedule letters
    QString dataFile;  // full path of its data file
};

// Everything the unload message is made of, given explicitly.
struct UnloadMessage {
    QString sender;              // SMTPSender
    QString recipient;           // the address the message goes to
    QString recipientSchedules;  // the recipient's schedule characters; "0" = all
    QString siteId;              // may be empty
    QString loggerDescription;
    bool jobSeries = false;                   // the model holds "VX4"
    Descriptions scheduleDescriptions;        // 0: all schedules; i + 1: schedule i
    std::vector<ReportedSchedule> schedules;  // in index order
    QString dateText;                         // the date of the subject (short form)
    QString timeText;                         // the time of the subject (long form)
    QString boundary;                         // of the parts; empty: one drawn for the message
};

// The schedules a recipient gets: selected, with data, and wanted (the recipient lists
// "0" or the schedule's letter, exact case), in index order. scheduleLetters is
// "ABCDEFGHIJKX" or "ABCDX"; noData is true for a schedule that produced nothing.
std::vector<ReportedSchedule> ReportedSchedules(const QString& recipientSchedules,
                                                const QString& scheduleLetters,
                                                const modVeloMinerSettings::NumberRow& selected,
                                                const modRunState::NoDataTable& noData,
                                                const modVeloMinerSettings::TextRow& dataFiles);

// What follows "Subject: veloMiner Unload " up to " @ ".
QString SubjectSuffix(const UnloadMessage& message);
// Builds the message content, line by line without CR LF and before transparency:
// headers, text part, one attachment part per reported schedule (its data file's bytes
// in base64, less the lines that are only "&"), closing delimiter. Each line goes to the sink as soon
// as it is built, so no data file is held whole; a sink that returns false ends the
// building, and false is returned. The sending path and its tests build through here.
using LineSink = std::function<bool(const QString& line)>;
bool BuildUnloadMessage(const UnloadMessage& message, const LineSink& sink);
// A content line as it goes on the wire after DATA (before its CR LF): a line that starts
// with a period gets one more in front.
QString DotStuffed(const QString& line);

// The mail transaction on a session that ConnectAndAuthenticateSMTP opened: MAIL FROM,
// RCPT TO, DATA, the content, "." True when the server accepted the message; the socket
// is then closed. False after a refused step (reported) or a stop (the message stays
// unfinished, so the server drops it).
bool SendUnloadMessage(const UnloadMessage& message);

// ---- The e-mail of a logger's unloaded data to the addresses of its e-mail list ----

// One distinct address of the list and the schedule characters of its lines, in file
// order ("0" = every schedule).
struct EmailEntry {
    QString address;
    QString schedules;
    bool isEmpty() const { return address.isEmpty(); }
};
constexpr int kMaxEmailEntries = 240;

// The list read last: descriptions by schedule index (0: all schedules; 1 to 11: A to K;
// X is 12 for the job-based series, 5 for the older one) and entries 1 to 240.
extern Descriptions ScheduleDescriptions;
extern tables::Table<EmailEntry, kMaxEmailEntries + 1> EmailEntries;
// The entry being handled.
extern QString RecipientAddress;
extern QString RecipientSchedules;

// No credentials, list or recipient, as the program starts.
void Reset();

// The list file of a logger key: the same file the control panel writes and deletes
// ("emaillist", the key's digits, ".ini" in the install folder); empty for a key that
// is not "::" and digits.
QString EmailListFile(const QString& loggerKey);
// Reads the list of the key for the current logger: reading stops at the first line
// shorter than 3 characters; malformed lines are skipped; only the first 240 address
// lines count. A missing list is an empty one.
void LoadEmailList(const QString& loggerKey);
// Whether an entry's schedule characters ask for data the logger delivered: "0" and
// any schedule with data, or a letter of a schedule with data (exact case).
bool EntryDue(const QString& schedules, const QString& scheduleLetters,
              const modRunState::NoDataTable& scheduleNoData);
// Reads the logger's list and sends each due address its message, one connection each.
void EmailUnloadedData(int slot);
// One connection, login and message for RecipientAddress.
void EmailUnloadToRecipient();
// The message of the current logger's unload for the recipient, built from the run.
UnloadMessage CurrentMessage();
bool SendUnloadEmailMessage();

}  // namespace modSMTP
