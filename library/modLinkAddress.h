#pragma once

#include <QString>

// The address and port of a TCP logger's record (field 0, cut at its first ":"), as both
// programs read it before they connect.
namespace modLinkAddress {

// Why the stored address and port cannot be used, as a clause ("its port "x" is no port
// number ..."); empty when a connection can be tried. A host is a name or an address of
// letters, digits, ".", "-" and "_"; a port a whole number from 1 to 65535.
QString UnusableReason(const QString& host, const QString& port);

}  // namespace modLinkAddress
