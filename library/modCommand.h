#pragma once

#include <QString>

#include "library/Links.h"

// The line sender and the field splitter both programs use unchanged, and the open
// link they route by.
namespace modCommand {

extern links::Connection ConnectionType;

// Sends the line and CR LF over the open link; nothing when no link is open.
void SendCommand(const QString& line);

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
