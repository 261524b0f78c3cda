"""SMTP server for the tests.

Listens on a loopback port (free unless --port is given) and prints "PORT <n>" once it
accepts connections. AUTH LOGIN prompts with the base64 of "Username:" and "Password:"
(the prompts the programs wait for) unless --standard-prompts is given, needs no TLS,
and checks the user and password taken from the environment (PEER_USER, PEER_PASSWORD).
Every accepted message is stored in --maildir as msg-NNNN.json (the envelope) and
msg-NNNN.eml (the content as received, dot-stuffing undone); every login attempt is
appended to events.log. The server ends when its standard input closes or after
--lifetime seconds, so a test that dies never leaves it running.
"""

import argparse
import asyncio
import json
import logging
import os
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class PeerHandler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.maildir, "msg-%04d" % self.count)
        auth = session.auth_data
        login = auth.login.decode("latin-1") if isinstance(auth, LoginPassword) else ""
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "login": login,
        }
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(meta, f)
        # The content file appears last and whole: a reader that sees it sees both.
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.replace(base + ".tmp", base + ".eml")
        return "250 2.0.0 Message accepted"


def make_authenticator(user, password, events_path):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and auth_data.login == user
            and auth_data.password == password
        )
        login = auth_data.login.decode("latin-1") if isinstance(auth_data, LoginPassword) else ""
        with open(events_path, "a", encoding="utf-8") as f:
            f.write("auth %s %s %s\n" % (mechanism, "ok" if ok else "refused", login))
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    return authenticate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--no-auth", action="store_true", help="accept mail without a login")
    parser.add_argument("--standard-prompts", action="store_true",
                        help="keep the server library's own AUTH LOGIN prompts")
    args = parser.parse_args()

    # Login without TLS is what the programs speak; the library's warnings about it
    # would only fill the test output.
    warnings.filterwarnings("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    user = os.environb.get(b"PEER_USER", b"")
    password = os.environb.get(b"PEER_PASSWORD", b"")
    events_path = os.path.join(args.maildir, "events.log")
    open(events_path, "a").close()

    class PeerSMTP(SMTP):
        if not args.standard_prompts:
            AuthLoginUsernameChallenge = "Username:"
            AuthLoginPasswordChallenge = "Password:"

    handler = PeerHandler(args.maildir)
    authenticator = make_authenticator(user, password, events_path)

    def factory():
        return PeerSMTP(
            handler,
            hostname="peer.test",
            decode_data=False,
            auth_require_tls=False,
            auth_required=not args.no_auth,
            authenticator=authenticator,
        )

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=args.port))
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.call_later(args.lifetime, loop.stop)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
