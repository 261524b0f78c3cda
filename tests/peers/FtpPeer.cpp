/*
 * Starts the FTP test server script through PeerProcess and reads back the events file that script
 * writes. The constructor is the only place the process starts: each option that differs from its
 * default becomes a command-line flag, and started() reports whether the port line came. events()
 * can be called at any time and returns an empty list until the file exists.
 */
#include "tests/peers/FtpPeer.h"

#include <QFile>

namespace peers {

FtpPeer::FtpPeer(FtpPeerOptions options) : options_(std::move(options)) {
    // Without the served folder nothing starts, and started_ stays false.
    if (!root_.isValid()) return;
    QStringList args{QStringLiteral("--root"),   root_.path(),
                     QStringLiteral("--port"),   QString::number(options_.port),
                     QStringLiteral("--banner"), options_.banner};
    if (!options_.openUser.isEmpty()) args << QStringLiteral("--open-user") << options_.openUser;
    if (!options_.refuseStor.isEmpty()) args << QStringLiteral("--refuse-stor") << options_.refuseStor;
    // The check is >= 0, so 0 is passed too: "--stall-stor 0" stalls before the first byte.
    if (options_.stallStorAfter >= 0)
        args << QStringLiteral("--stall-stor") << QString::number(options_.stallStorAfter);
    if (options_.keepStor >= 0) args << QStringLiteral("--keep-stor") << QString::number(options_.keepStor);
    if (options_.refuseSize) args << QStringLiteral("--refuse-size");
    if (options_.replyDelay > 0)
        args << QStringLiteral("--reply-delay") << QString::number(options_.replyDelay);
    if (!options_.tls.isEmpty()) args << QStringLiteral("--tls") << options_.tls;
    if (options_.refuseProtP) args << QStringLiteral("--refuse-prot-p");
    // Without a work folder the script gets no --events path, and events() then returns nothing.
    if (work_.isValid()) args << QStringLiteral("--events") << work_.filePath(QStringLiteral("events.log"));
    // The user and password travel in the environment, not on the command line.
    started_ = process_.start(QStringLiteral("ftp_peer.py"), args,
                              PeerEnvironment(options_.user, options_.password));
}

QStringList FtpPeer::events() const {
    QFile f(work_.filePath(QStringLiteral("events.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // SkipEmptyParts drops the empty piece after the last newline.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace peers
