#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <optional>

// The certificate authorities a server's certificate must chain to when a connection is
// secured: the system's store, or the file SSL_CERT_FILE names when it is set (the variable
// OpenSSL's own tools read), so a site with its own authority can name it.
namespace platform {

// SSL_CERT_FILE, or empty for the system's store.
QString TrustStoreFile();
// The authorities of SSL_CERT_FILE; nullopt for the system's store.
std::optional<QList<QSslCertificate>> TrustedAuthorities();

}  // namespace platform
