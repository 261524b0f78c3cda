#pragma once

#include <QString>

#include "library/Links.h"

namespace platform {
class MSComm;
class Winsock;
}  // namespace platform

// The line sender and the field splitter both programs use unchanged, and the open
// link they route by.
namespace modCommand {

extern links::Connection ConnectionType;

// Sends the line and CR LF over the open link; nothing when no link is open.
void SendCommand(const QString& line);

// Waits, while events keep flowing, until everything sent on the open link has left this
// computer: on the serial port `port` or, on a TCP link, the socket `socket` (none: nothing
// waits there; sent means acknowledged by the far end). A serial line is waited on no longer
// than it needs for what was waiting (ten bits a byte at the port's rate) and two seconds
// more; a socket as long as bytes keep leaving, until none has left for ten seconds. Empty
// when all has left; else why not, as the end of a sentence that names what was sent, and
// what the serial port still held is dropped, so that no part of it reaches the logger later.
QString WaitUntilSent(platform::MSComm& port, const platform::Winsock* socket);

// Piece n (1 to 500) of the record cut at every character of the delimiters
// ("," when empty; the empty delimiters are replaced in the caller's variable).
QString GetField(const QString& record, int n, QString& delimiters);
QString GetField(const QString& record, int n, const QString& delimiters = QStringLiteral(","));

// Every variable of the module back to its start value.
void Reset();

}  // namespace modCommand

// Each program brings its own serial and socket senders.
namespace modRS232 {
void ComPortSend(const QString& line);
}
namespace modEthernet {
void SendEthernet(const QString& line);
}
