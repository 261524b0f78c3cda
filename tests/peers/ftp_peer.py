"""FTP server for the tests.

Serves --root with full write permission to one user (PEER_USER, PEER_PASSWORD from the
environment) on a loopback port (free unless --port is given), and prints "PORT <n>"
once it accepts connections. --banner replaces the greeting's text; --open-user names an
account that USER alone logs in (answered 230), as servers of open accounts do. The server ends when its standard input closes or after
--lifetime seconds, so a test that dies never leaves it running.
"""

import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--banner", default="peer.test FTP ready")
    parser.add_argument("--open-user", default="")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    user = os.environ.get("PEER_USER", "")
    password = os.environ.get("PEER_PASSWORD", "")

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, args.root, perm="elradfmwMT")
    if args.open_user:
        authorizer.add_user(args.open_user, "", args.root, perm="elr")

    class PeerHandler(FTPHandler):
        def ftp_USER(self, line):
            if args.open_user and line == args.open_user and not self.authenticated:
                self.username = line
                self.handle_auth_success(self.authorizer.get_home_dir(line), "", "Login successful.")
                return
            FTPHandler.ftp_USER(self, line)

    PeerHandler.authorizer = authorizer
    PeerHandler.banner = args.banner
    # A refused login is answered at once: the tests need no brute-force delay.
    PeerHandler.auth_failed_timeout = 0.05
    server = FTPServer(("127.0.0.1", args.port), PeerHandler)
    print("PORT %d" % server.address[1], flush=True)

    stop = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        stop.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    deadline = time.monotonic() + args.lifetime
    while not stop.is_set() and time.monotonic() < deadline:
        server.serve_forever(timeout=0.2, blocking=False)
    server.close_all()


if __name__ == "__main__":
    main()
