/*
 * Takes the file SSL_CERT_FILE names as the trust store and, when it is set, loads that file's PEM
 * certificates, its name taken literally rather than as a pattern.
 */
#include "platform/TlsTrust.h"

#include <QFile>
#include <QSsl>

namespace platform {

QString TrustStoreFile() {
    return QFile::decodeName(qgetenv("SSL_CERT_FILE"));
}

std::optional<QList<QSslCertificate>> TrustedAuthorities() {
    const QString file = TrustStoreFile();
    if (file.isEmpty()) return std::nullopt;
    return QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

}  // namespace platform
