#pragma once

#include <QString>
#include <optional>

// An FTP server as the options name it (FTPServername: "host", "host:port", an IPv6
// address in brackets, blanks around it ignored), read one way for the unload's transfer
// control and the control panel's login test, so the test reaches the server the unload
// uses.
namespace platform {

// The URL the transfer control is given for the server name.
QString FtpServerUrl(const QString& serverName);

struct FtpServer {
    QString host;       // encoded as on the wire; an IPv6 address without brackets
    quint16 port = 21;  // 21 when none is given
    QString path;       // the folder the session starts in ("" or "/" for the login folder)
};
// The server an FTP URL names; nothing when it names none.
std::optional<FtpServer> FtpServerOfUrl(const QString& url);
// The server a server name names; nothing when it names none.
std::optional<FtpServer> FtpServerOfName(const QString& serverName);

}  // namespace platform
