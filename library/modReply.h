#pragma once

#include <QString>
#include <optional>

#include "library/Links.h"

// The reply wait of the control panel and the pause: every dialogue with a logger,
// a modem or a server is a line sent and a wait on the reply buffer for markers.
namespace modReply {

extern links::Result LastResult;    // of the last wait
extern QString LastResponse;        // reply of the last wait that passed
extern QString LastReply;           // reply of the last SendTest, "" after a failure
extern double DefaultReplyTimeout;  // ms, used by SendTest when given 0

// Waits until the start marker has been seen startCount times and then the end marker
// endCount times after it, or the time-out (ms). Returns the reply ("" on failure).
QString WaitForReply(const QString& startMarker, int startCount, const QString& endMarker, int endCount,
                     double timeoutMs, bool keepMarkers);

// Drops what reached the serial port but not yet the reply buffer. Done before a command
// goes out, never between it and the wait: a logger may answer at once.
void DropUnreadSerialInput();

// Sends the command, what came before it dropped, and waits (time-out 0 =
// DefaultReplyTimeout).
void SendTest(const QString& command, const QString& startMarker, int startCount, const QString& endMarker,
              int endCount, double timeoutMs);

// The answer line to a command in the reply text: the first complete line that is neither
// empty nor, as the first such line, the logger's echo of the command itself; nullopt
// while no such line has come.
std::optional<QString> AnswerLine(const QString& text, const QString& command);
// Sends the command on an emptied reply buffer and waits, at most DefaultReplyTimeout,
// for its answer line; nullopt when none came in time or the wait was cancelled.
std::optional<QString> AskAnswerLine(const QString& command);

// Waits, while events keep flowing, until everything sent on the open link has left this
// computer (a slow serial line may take many seconds for a long file); at most as long as
// the line needs for what was waiting, and a little more. Empty when it has; else why not
// (modCommand::WaitUntilSent), what the port still held dropped.
QString WaitUntilSent();

// Pauses for ms milliseconds while events keep flowing.
void Delay(double ms);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modReply
