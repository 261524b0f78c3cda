#pragma once

#include <QTcpServer>

// A loopback listener that takes connections and never says a word: a server that
// hangs, for the time-out paths.
namespace peers {

class SilentPeer {
public:
    SilentPeer();
    bool started() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

}  // namespace peers
