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

// A record's parity is a word or its first letter, in either case, as the control panel's
// windows and its port search store it.
inline constexpr const char* kParityWords[] = {"None", "Odd", "Even", "Mark", "Space"};

// The letter of a port settings text for a record's parity; "" for any other text.
inline QString ParityLetter(const QString& parity) {
    for (const char* word : kParityWords) {
        const QLatin1String name(word);
        if (parity.compare(name, Qt::CaseInsensitive) == 0 ||
            parity.compare(name.left(1), Qt::CaseInsensitive) == 0)
            return QString(name.front());
    }
    return QString();
}

// The word of a record's parity ("N" gives "None"); a text that is no parity as it is.
inline QString ParityWord(const QString& parity) {
    const QString letter = ParityLetter(parity);
    for (const char* word : kParityWords)
        if (letter == QLatin1Char(word[0])) return QLatin1String(word);
    return parity;
}

// The outcome of the last reply wait; None before the first.
enum class Result { None, Pass, Fail };

}  // namespace links
