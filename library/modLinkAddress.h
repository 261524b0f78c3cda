#pragma once

#include <QString>

// The address and port of a TCP logger's record (field 0, cut at its first ":"): the one
// rule by which both programs read them before they connect and the manual setup window
// and kohaul-config take them.
namespace modLinkAddress {

// A host name (labels of letters, digits, "-" and "_", no "-" at either end, joined by
// ".") or an IPv4 address (four numbers from 0 to 255): a name made only of numbers is
// taken for an address.
bool UsableHost(const QString& host);
// A whole number from 1 to 65535, digits only.
bool UsablePort(const QString& port);

// Why the stored address and port cannot be used, as a clause ("its port "x" is no port
// number ..."); empty when a connection can be tried.
QString UnusableReason(const QString& host, const QString& port);

}  // namespace modLinkAddress
