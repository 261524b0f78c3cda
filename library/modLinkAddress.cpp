#include "library/modLinkAddress.h"

#include <QStringList>

namespace modLinkAddress {

namespace {

bool UsableHost(const QString& host) {
    if (host.isEmpty()) return false;
    for (const QChar c : host)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('.') ||
              c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    return true;
}

// Blanks around the number are passed over, as the socket reads it.
bool UsablePort(const QString& port) {
    const QString number = port.trimmed();
    if (number.isEmpty() || number.size() > 5) return false;
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int value = number.toInt();
    return value >= 1 && value <= 65535;
}

}  // namespace

QString UnusableReason(const QString& host, const QString& port) {
    QStringList reasons;
    if (!UsableHost(host))
        reasons << QStringLiteral("its address \"") + host +
                       QStringLiteral("\" is no host name or IP address");
    if (!UsablePort(port))
        reasons << QStringLiteral("its port \"") + port +
                       QStringLiteral("\" is no port number (a whole number from 1 to 65535)");
    return reasons.join(QStringLiteral(", and "));
}

}  // namespace modLinkAddress
