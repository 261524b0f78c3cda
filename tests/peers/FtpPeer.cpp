#include "tests/peers/FtpPeer.h"

namespace peers {

FtpPeer::FtpPeer(FtpPeerOptions options) : options_(std::move(options)) {
    if (!root_.isValid()) return;
    const QStringList args{QStringLiteral("--root"), root_.path(), QStringLiteral("--port"),
                           QString::number(options_.port)};
    started_ = process_.start(QStringLiteral("ftp_peer.py"), args,
                              PeerEnvironment(options_.user, options_.password));
}

}  // namespace peers
