/*
 * Turns a server name into an ftp URL by trimming it and adding the scheme, then parses that URL
 * strictly. Both entry points therefore read a host, port and path the same way, with port 21 when
 * none is given.
 */
#include "platform/FtpServerName.h"

#include <QUrl>

namespace platform {

QString FtpServerUrl(const QString& serverName) {
    return QStringLiteral("ftp://") + serverName.trimmed();
}

std::optional<FtpServer> FtpServerOfUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0 ||
        parsed.host().isEmpty())
        return std::nullopt;
    return FtpServer{parsed.host(QUrl::FullyEncoded), static_cast<quint16>(parsed.port(21)), parsed.path()};
}

std::optional<FtpServer> FtpServerOfName(const QString& serverName) {
    return FtpServerOfUrl(FtpServerUrl(serverName));
}

}  // namespace platform
