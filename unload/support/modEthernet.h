#pragma once

#include <QString>

// The unload utility's TCP link.
namespace modEthernet {

extern int SocketIndex;  // the newest socket element

void SendEthernet(const QString& line);

}  // namespace modEthernet
