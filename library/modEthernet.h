#pragma once

#include <QString>

// The control panel's TCP link: one new socket element per connection.
namespace modEthernet {

extern int SocketIndex;  // the newest element; the first open uses 1
extern QString SocketHost;
extern QString SocketPort;
extern QString SocketProtocol;

// Starts a connection and returns at once; the connect event reports the outcome.
void OpenEthernet(const QString& host, const QString& port, QString& protocol);
void CloseEthernet();
void SendEthernet(const QString& line);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modEthernet
