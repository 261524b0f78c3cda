"""FTP server for the tests.

Serves --root with full write permission to one user (PEER_USER, PEER_PASSWORD from the
environment) on a loopback port (free unless --port is given), and prints "PORT <n>"
once it accepts connections. --banner replaces the greeting's text; --open-user names an
account that USER alone logs in (answered 230), as servers of open accounts do.
Secured: --tls PEM takes AUTH TLS with the certificate and key of the file, and then
takes the login and the files only over TLS; with --refuse-prot-p it takes the login over
TLS but answers PROT P with 534, and the files then come over data connections in the clear.
--events FILE appends a line for each AUTH, USER and PASS command: the command and "tls" or
"plain", how it came; and for each STOR, how its data connection came.
Made to fail an upload: --refuse-stor REPLY answers every STOR with REPLY; --stall-stor N
takes N bytes of a STOR's data and then stops reading it and never answers again (the
data connection's receive buffer is kept small, so a large file stalls mid-transfer);
--keep-stor N answers 226 to a whole STOR but keeps only its first N bytes; --refuse-size
answers SIZE as a server without it does. Slow: --reply-delay S sends every reply, the
greeting included, S seconds after it is due.
The server ends when its standard input closes or after --lifetime seconds, so a test
that dies never leaves it running.
"""

import argparse
import logging
import os
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--banner", default="peer.test FTP ready")
    parser.add_argument("--open-user", default="")
    parser.add_argument("--refuse-stor", default="", metavar="REPLY")
    parser.add_argument("--stall-stor", type=int, default=-1, metavar="BYTES")
    parser.add_argument("--keep-stor", type=int, default=-1, metavar="BYTES")
    parser.add_argument("--refuse-size", action="store_true")
    parser.add_argument("--reply-delay", type=float, default=0.0, metavar="SECONDS")
    parser.add_argument("--tls", default="", metavar="PEM")
    parser.add_argument("--refuse-prot-p", action="store_true")
    parser.add_argument("--events", default="", metavar="FILE")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    user = os.environ.get("PEER_USER", "")
    password = os.environ.get("PEER_PASSWORD", "")

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, args.root, perm="elradfmwMT")
    if args.open_user:
        authorizer.add_user(args.open_user, "", args.root, perm="elr")

    base = FTPHandler
    if args.tls:
        base = TLS_FTPHandler
        base.certfile = args.tls
        # The login and the files only over TLS: a client that sent either in the clear
        # is refused, and its PASS line is in the events all the same.
        base.tls_control_required = True
        base.tls_data_required = not args.refuse_prot_p

    class PeerHandler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.events and cmd in ("AUTH", "USER", "PASS", "STOR"):
                if cmd == "STOR":
                    secured = "tls" if args.tls and self._prot else "plain"
                else:
                    secured = "tls" if args.tls and self._ssl_established else "plain"
                with open(args.events, "a", encoding="utf-8") as f:
                    f.write("%s %s\n" % (cmd, secured))
            return base.pre_process_command(self, line, cmd, arg)

        def ftp_PROT(self, line):
            if args.refuse_prot_p and line.upper() == "P":
                self.respond("534 Request denied for policy reasons.")
                return
            return base.ftp_PROT(self, line)

        def ftp_USER(self, line):
            if args.open_user and line == args.open_user and not self.authenticated:
                self.username = line
                self.handle_auth_success(self.authorizer.get_home_dir(line), "", "Login successful.")
                return
            base.ftp_USER(self, line)

        def ftp_STOR(self, file, mode="w"):
            if args.refuse_stor:
                self.respond(args.refuse_stor)
                return
            return base.ftp_STOR(self, file, mode)

        def on_file_received(self, file):
            # After the 226, before the next command is read.
            if args.keep_stor >= 0:
                os.truncate(file, min(args.keep_stor, os.path.getsize(file)))
            return base.on_file_received(self, file)

        def ftp_SIZE(self, path):
            if args.refuse_size:
                self.respond("502 Command SIZE not implemented.")
                return
            return base.ftp_SIZE(self, path)

        def respond(self, resp, *more, **named):
            # One client at a time: the whole server waits, as a slow one would.
            if args.reply_delay > 0:
                time.sleep(args.reply_delay)
            return base.respond(self, resp, *more, **named)

    class StallingDTP(DTPHandler):
        def __init__(self, sock, cmd_channel):
            DTPHandler.__init__(self, sock, cmd_channel)
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)

        def handle_read(self):
            DTPHandler.handle_read(self)
            # Taken out of the loop: nothing more is read, the transfer never ends.
            if self.receive and self.tot_bytes_received >= args.stall_stor:
                self.del_channel()

        handle_read_event = handle_read  # the loop calls this name

    class EarlyHandshakeDTP(TLS_DTPHandler):
        # Clients such as libcurl secure a data connection as soon as it is made, before
        # the STOR that uses it; the library would take those early bytes for a dropped
        # connection and close it.
        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            if self._ssl_established and not self._initialized:
                return False
            return TLS_DTPHandler.readable(self)

    if args.tls:
        PeerHandler.dtp_handler = EarlyHandshakeDTP
    if args.stall_stor >= 0:
        PeerHandler.dtp_handler = StallingDTP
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
