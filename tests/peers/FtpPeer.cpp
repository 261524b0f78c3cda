#include "tests/peers/FtpPeer.h"

namespace peers {

FtpPeer::FtpPeer(FtpPeerOptions options) : options_(std::move(options)) {
    if (!root_.isValid()) return;
    QStringList args{QStringLiteral("--root"),   root_.path(),
                     QStringLiteral("--port"),   QString::number(options_.port),
                     QStringLiteral("--banner"), options_.banner};
    if (!options_.openUser.isEmpty()) args << QStringLiteral("--open-user") << options_.openUser;
    if (!options_.refuseStor.isEmpty()) args << QStringLiteral("--refuse-stor") << options_.refuseStor;
    if (options_.stallStorAfter >= 0)
        args << QStringLiteral("--stall-stor") << QString::number(options_.stallStorAfter);
    started_ = process_.start(QStringLiteral("ftp_peer.py"), args,
                              PeerEnvironment(options_.user, options_.password));
}

}  // namespace peers
