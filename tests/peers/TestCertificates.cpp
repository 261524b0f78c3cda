/*
 * Builds a throwaway certificate authority and three server PEM files in a temporary folder by
 * running the openssl tool. It also lets a test point SSL_CERT_FILE at that authority for one
 * scope. The constructor makes the authority first, because two of the server certificates are
 * signed with ca.key and the authority's certificate. Each step runs only if the one before it
 * succeeded. The first failure leaves its message in error_ and made_ false. TrustAuthority saves
 * the variable's earlier state and restores it on destruction.
 */
#include "tests/peers/TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace peers {

namespace {
// Elliptic-curve keys: made in an instant, where RSA keys take a while.
const QStringList kNewKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}  // namespace

// Merged channels put openssl's complaints into the error text. A time-out after 30 s, a crash or
// a non-zero exit all fail, and error_ then holds the command line, the tool's output and
// QProcess's error string.
bool TestCertificates::openssl(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        error_ = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(tool.readAll()) + tool.errorString();
        return false;
    }
    return true;
}

bool TestCertificates::serverPem(const QString& name, const QString& altName, bool bySelf) {
    const QString key = path(name + QStringLiteral(".key"));
    const QString cert = path(name + QStringLiteral(".crt"));
    const QString san = QStringLiteral("subjectAltName=") + altName;
    bool ok = false;
    // req -x509 makes the key and the self-signed certificate in one call, valid for 2 days.
    if (bySelf) {
        ok = openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey +
                     QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=") + name, QStringLiteral("-addext"), san});
    } else {
        const QString request = path(name + QStringLiteral(".csr"));
        const QString extensions = path(name + QStringLiteral(".ext"));
        QFile ext(extensions);
        // A failed open or a write of no bytes counts as failure, and then the openssl calls below
        // are skipped.
        ok = ext.open(QIODevice::WriteOnly) && ext.write(san.toUtf8() + "\n") > 0;
        ext.close();
        // First a key and a signing request, then x509 -req signs it with ca.key. -CAcreateserial
        // lets openssl make the serial file the first signing needs.
        ok = ok &&
             openssl(QStringList{QStringLiteral("req")} + kNewKey +
                     QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
                                 QStringLiteral("-subj"), QStringLiteral("/CN=") + name}) &&
             openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                      QStringLiteral("-CA"), authority(), QStringLiteral("-CAkey"),
                      path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                      QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                      QStringLiteral("-extfile"), extensions});
    }
    if (!ok) return false;
    QFile pem(path(name + QStringLiteral(".pem")));
    QFile certFile(cert);
    QFile keyFile(key);
    if (!pem.open(QIODevice::WriteOnly) || !certFile.open(QIODevice::ReadOnly) ||
        !keyFile.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot put together ") + pem.fileName();
        return false;
    }
    // The certificate comes first and then the key, in the single file that a peer's tls option
    // takes.
    pem.write(certFile.readAll() + keyFile.readAll());
    return true;
}

TestCertificates::TestCertificates() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    made_ = openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey +
                    QStringList{
                        QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                        authority(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=KoHaul Test Authority"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
            serverPem(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost"), false) &&
            serverPem(QStringLiteral("other"), QStringLiteral("DNS:other.test"), false) &&
            serverPem(QStringLiteral("self"), QStringLiteral("IP:127.0.0.1,DNS:localhost"), true);
}

// old_ is read before the variable is overwritten. had_ tells an unset variable from one set to
// empty, so the destructor can restore either state exactly.
TrustAuthority::TrustAuthority(const QString& file) : old_(qgetenv("SSL_CERT_FILE")) {
    had_ = qEnvironmentVariableIsSet("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(file));
}

TrustAuthority::~TrustAuthority() {
    // A variable that was set, even to empty, is put back; one that was unset is removed again.
    if (had_)
        qputenv("SSL_CERT_FILE", old_);
    else
        qunsetenv("SSL_CERT_FILE");
}

}  // namespace peers
