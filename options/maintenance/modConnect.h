#pragma once

#include <QString>

// The link to a configured logger: opened as its record says (serial cable, modem or
// TCP) and proved by identifying the logger. The link stays open for the caller.
namespace modConnect {

extern bool VeloMinerConnected;  // the last connection reached and identified its logger

// Connects to the logger of the slot; the outcome is VeloMinerConnected. The link type
// comes from the slot's record, every other field from CurrentVeloMiner's. A failure is
// shown (boxes only with ShowMessages) and, while CommandLine is set, ends the program.
void ConnectToSelectedLogger(int& slot);
// Whether the last connection reached the slot's logger: for a serial or dial-up logger
// its port must also have opened (the port number, never the slot).
bool LoggerReached(int slot);
// Closes the link a connection opened: the socket of a TCP logger, the port (with the
// modem's hang-up) otherwise.
void CloseLink();
// Whether the link is still there: the socket connected, or the serial port open and not
// gone away.
bool LinkOpen();
// Whether the terminal may send a line: its link is there, and the last connection did not
// end with the terminal saying "Not Connected" (a logger that was not identified on a socket
// that stays open, say).
bool TerminalLinkUp();
// A link that went away after the logger was reached: the status line and the box (boxes
// only with ShowMessages); while CommandLine is set the program ends. VeloMinerConnected
// is cleared.
void ReportLinkLost();
// What was sent and did not leave this computer (modCommand::WaitUntilSent), as a box says
// it: `what`, as "The command \"STATUS\" was not sent", then " to the " and the logger, and
// `why`.
QString NotSentText(const QString& what, const QString& why);
// NotSentText's status line and box (boxes only with ShowMessages); while CommandLine is
// set the program ends, as not done.
void ReportNotSent(const QString& what, const QString& why);
void ConnectViaRS232(int port);
void ConnectViaModem(int port);
void ConnectViaEthernet(const QString& host, const QString& port);
// Password line, identification and model check of CurrentVeloMiner.
void VerifyLoggerConnection();

// Sends a command to the modem and waits, at most DefaultReplyTimeout, for its result
// line; true when that line starts with `wanted`. LastReply is the result that came, as its
// word (a number given for it read as the word), empty when none came. A cancel ends the wait.
bool ModemAnswers(const QString& command, const QString& wanted);
// The dial's wait: the modem time-out of the options, in ms.
double ModemTimeoutMs();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modConnect
