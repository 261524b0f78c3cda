#pragma once

#include <QString>

// The unload utility's TCP link: each open closes the previous socket, takes a new
// element of the socket array and waits, within the logger's time-out, for the connect.
namespace modEthernet {

extern int SocketIndex;  // the newest socket element; only grows
extern QString SocketHost;
extern QString SocketPort;

// Every socket closed and the socket count back at 0, as the program starts.
void Reset();

// Connects and waits in steps of 1000 ms: true when the connection is up, false after
// ConnectionTimeout + 1 steps without it (host unknown, refused, no answer).
bool OpenEthernet(const QString& host, const QString& port, const QString& protocol);
// Closes the newest socket, whatever its state.
void CloseEthernet();
// Sends the line and CR LF on the newest socket; nothing when it is not connected.
void SendEthernet(const QString& line);

// Every variable as the program starts.
void Reset();

}  // namespace modEthernet
