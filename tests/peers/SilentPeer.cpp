#include "tests/peers/SilentPeer.h"

namespace peers {

SilentPeer::SilentPeer() {
    // The kernel completes the handshakes from the backlog; accepted or not, nobody
    // ever answers.
    server_.listen(QHostAddress::LocalHost);
}

}  // namespace peers
