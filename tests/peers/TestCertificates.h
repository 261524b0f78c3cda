#pragma once

#include <QString>
#include <QTemporaryDir>

// Certificates for the TLS peers, made by the openssl tool when a test starts: an
// authority of the test's own, a server certificate it signed for the loopback address,
// and two that a client must refuse: one it signed for another name, and one for the
// loopback address that signed itself.
namespace peers {

class TestCertificates {
public:
    TestCertificates();
    bool made() const { return made_; }
    QString error() const { return error_; }

    // The authority's certificate: the file a client trusts (SSL_CERT_FILE).
    QString authority() const { return path(QStringLiteral("ca.pem")); }
    // PEM files of a certificate and its key, for a peer.
    QString server() const { return path(QStringLiteral("server.pem")); }
    QString otherName() const { return path(QStringLiteral("other.pem")); }
    QString selfSigned() const { return path(QStringLiteral("self.pem")); }

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    bool openssl(const QStringList& arguments);
    // A key and a certificate for the name, signed by the authority or by itself, into one file.
    bool serverPem(const QString& name, const QString& altName, bool bySelf);

    QTemporaryDir dir_;
    bool made_ = false;
    QString error_;
};

// While it lives, the connections of this process trust the authority alone, as a client
// told by SSL_CERT_FILE.
class TrustAuthority {
public:
    explicit TrustAuthority(const QString& file);
    ~TrustAuthority();
    TrustAuthority(const TrustAuthority&) = delete;
    TrustAuthority& operator=(const TrustAuthority&) = delete;

private:
    QByteArray old_;
    bool had_ = false;
};

}  // namespace peers
