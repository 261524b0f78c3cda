#pragma once

#include <QString>

// The kinds of link and the outcome of a reply wait, as both programs decide by them.
namespace links {

// The open link that SendCommand routes by. The unload utility marks a dial-up call as
// Dialup until its port opens, which makes it ComPort.
enum class Connection { None, ComPort, Dialup, Ethernet };

// The link a logger's record describes; None until a record has been read.
enum class LinkType { None, RS232, Dialup, Ethernet };

// Ethernet when the port field holds ":", else Dialup when a phone is given without stop
// bits, else RS232.
inline LinkType DeriveLinkType(const QString& portOrAddress, const QString& baudOrPhone,
                               const QString& stopBits) {
    if (portOrAddress.contains(QLatin1Char(':'))) return LinkType::Ethernet;
    if (!baudOrPhone.isEmpty() && stopBits.isEmpty()) return LinkType::Dialup;
    return LinkType::RS232;
}

// The outcome of the last reply wait; None before the first.
enum class Result { None, Pass, Fail };

}  // namespace links
