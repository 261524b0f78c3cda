/*
 * Checks the host and port of a logger's record before a connection is tried. UsableHost splits
 * the host at "." and checks each label with IsHostLabel, and a host whose labels are all digits
 * must also pass as a dotted IPv4 address. UnusableReason runs both checks and joins the failures
 * into one clause.
 */
#include "library/modLinkAddress.h"

#include <QStringList>
#include <utility>

namespace modLinkAddress {

namespace {

bool AllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A label of a host name: letters, digits, "-" and "_" (a name /etc/hosts may give), no
// "-" at either end; at most 63.
bool IsHostLabel(const QString& label) {
    if (label.isEmpty() || label.size() > 63) return false;
    if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
    for (const QChar c : label)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') ||
              c == QLatin1Char('_')))
            return false;
    return true;
}

}  // namespace

bool UsableHost(const QString& host) {
    if (host.isEmpty() || host.size() > 253) return false;
    QStringList labels = host.split(QLatin1Char('.'));
    // Only one trailing dot is dropped: "." leaves one empty label, which IsHostLabel refuses.
    if (labels.size() > 1 && labels.last().isEmpty()) labels.removeLast();  // "host.example."
    bool numeric = true;
    for (const QString& label : std::as_const(labels)) {
        if (!IsHostLabel(label)) return false;
        numeric = numeric && AllDigits(label);
    }
    // A name made only of numbers is taken for an IPv4 address.
    if (!numeric) return true;
    if (labels.size() != 4) return false;
    for (const QString& label : std::as_const(labels))
        if (label.size() > 3 || label.toInt() > 255) return false;
    return true;
}

bool UsablePort(const QString& port) {
    bool number = false;
    const uint value = port.toUInt(&number);
    // AllDigits refuses a sign or spaces; "0" and "65536" fall outside the range.
    return AllDigits(port) && number && value >= 1 && value <= 65535;
}

QString UnusableReason(const QString& host, const QString& port) {
    QStringList reasons;
    if (!UsableHost(host))
        reasons << QStringLiteral("its address \"") + host +
                       QStringLiteral("\" is no host name or IP address");
    if (!UsablePort(port))
        reasons << QStringLiteral("its port \"") + port +
                       QStringLiteral("\" is no port number (a whole number from 1 to 65535)");
    // No failure leaves the list empty, and an empty list joins to an empty string.
    return reasons.join(QStringLiteral(", and "));
}

}  // namespace modLinkAddress
