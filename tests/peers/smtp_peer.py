"""SMTP server for the tests.

Listens on a loopback port (free unless --port is given) and prints "PORT <n>" once it
accepts connections. AUTH LOGIN prompts with the base64 of "Username:" and "Password:"
(the prompts the programs wait for) unless --standard-prompts is given, needs no TLS,
and checks the user and password taken from the environment (PEER_USER, PEER_PASSWORD).
Every accepted message is stored in --maildir as msg-NNNN.json (the envelope) and
msg-NNNN.eml (the content as received, dot-stuffing undone; mail_parts.py reads its
parts); every login attempt and
every broken transaction is appended to events.log ("auth LOGIN ok <user>"). The server ends when its standard
input closes or after --lifetime seconds, so a test that dies never leaves it running.

Secured: --tls PEM offers STARTTLS with the certificate and key of the file; a login over
it is logged with " tls" at the end of its line. It still takes a login in the clear, as
many servers do, so a client that ignores the offer shows in the log.

Made to refuse: --refuse STEP=REPLY answers STEP with REPLY instead (lines of a multi-line
reply separated by newlines). STEP is EHLO, AUTH (the AUTH command), LOGIN (the
credentials), MAIL, RCPT, DATA (the command) or END (the final "."). Made slow:
--read-rate N takes at most about N bytes a second from a connection (it stops reading
after each chunk for as long as the chunk should have taken; the receive buffer is kept
small), so a large message takes a while to arrive. --any-size takes a message of any size
(otherwise the server library's limit refuses the largest). Made to break: --drop-data N
answers DATA with its "354", takes N bytes of the content (0: none) and closes the
connection, for the first --drops transactions (0: every one); a later one is served.
"""

import argparse
import asyncio
import ssl
import base64
import email
import email.policy
import functools
import json
import socket
import logging
import os
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def wire_reply(text):
    return "\r\n".join(text.splitlines())


class PeerHandler:
    def __init__(self, maildir, refusals):
        self.maildir = maildir
        self.refusals = refusals
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if "END" in self.refusals:
            return wire_reply(self.refusals["END"])
        self.count += 1
        base = os.path.join(self.maildir, "msg-%04d" % self.count)
        auth = session.auth_data
        login = auth.login.decode("latin-1") if isinstance(auth, LoginPassword) else ""
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "options": list(envelope.mail_options) + list(envelope.rcpt_options),
            "login": login,
        }
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(meta, f)
        # The content file appears last and whole: a reader that sees it sees both.
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.replace(base + ".tmp", base + ".eml")
        return "250 2.0.0 Message accepted"


def make_authenticator(user, password, events_path, refusal):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = refusal is None and (
            isinstance(auth_data, LoginPassword)
            and auth_data.login == user
            and auth_data.password == password
        )
        login = auth_data.login.decode("latin-1") if isinstance(auth_data, LoginPassword) else ""
        secured = " tls" if server._tls_protocol else ""
        with open(events_path, "a", encoding="utf-8") as f:
            f.write("auth %s %s %s%s\n" % (mechanism, "ok" if ok else "refused", login, secured))
        message = wire_reply(refusal) if refusal is not None else None
        return AuthResult(success=ok, handled=False, message=message, auth_data=auth_data)

    return authenticate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--no-auth", action="store_true", help="accept mail without a login")
    parser.add_argument("--standard-prompts", action="store_true",
                        help="keep the server library's own AUTH LOGIN prompts")
    parser.add_argument("--refuse", action="append", default=[], metavar="STEP=REPLY",
                        help="answer STEP (EHLO, AUTH, LOGIN, MAIL, RCPT, DATA, END) with REPLY")
    parser.add_argument("--read-rate", type=float, default=0.0,
                        help="bytes a second taken from a connection; 0: as fast as they come")
    parser.add_argument("--any-size", action="store_true",
                        help="no limit on the size of a message")
    parser.add_argument("--drop-data", type=int, default=-1, metavar="BYTES",
                        help="close the connection after the 354 and BYTES of the content")
    parser.add_argument("--drops", type=int, default=0,
                        help="how many transactions --drop-data breaks; 0: every one")
    parser.add_argument("--tls", default="", metavar="PEM",
                        help="offer STARTTLS with the certificate and key of the file")
    args = parser.parse_args()
    refusals = dict(item.split("=", 1) for item in args.refuse)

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

        def connection_made(self, transport):
            if args.read_rate > 0:
                sock = transport.get_extra_info("socket")
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
                # Reading resumes only when it is due, whoever asks for it (the stream
                # reader asks as soon as it has taken its buffer).
                self.resume_at = 0.0
                resume = transport.resume_reading

                def resume_when_due():
                    wait = self.resume_at - loop.time()
                    if wait > 0:
                        loop.call_later(wait, resume_when_due)
                    elif not transport.is_closing():
                        resume()

                transport.resume_reading = resume_when_due
            super().connection_made(transport)

        def data_received(self, data):
            super().data_received(data)
            if args.read_rate > 0 and self.transport is not None:
                self.resume_at = loop.time() + len(data) / args.read_rate
                self.transport.pause_reading()
                self.transport.resume_reading()

    # A refused step answers with its reply and goes no further.
    def refusing(verb, method):
        @functools.wraps(method)
        async def step(self, arg):
            if verb in refusals:
                return await self.push(wire_reply(refusals[verb]))
            return await method(self, arg)

        return step

    # A broken transaction: the content is invited, partly taken, and the line goes dead.
    dropped = [0]

    async def smtp_DATA(self, arg):
        if args.drop_data < 0 or (args.drops and dropped[0] >= args.drops):
            return await SMTP.smtp_DATA(self, arg)
        dropped[0] += 1
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        taken = 0
        while taken < args.drop_data:
            chunk = await self._reader.read(args.drop_data - taken)
            if not chunk:
                break
            taken += len(chunk)
        with open(events_path, "a", encoding="utf-8") as f:
            f.write("dropped DATA after %d\n" % taken)
        self.transport.close()

    PeerSMTP.smtp_DATA = smtp_DATA
    for verb in ("EHLO", "AUTH", "MAIL", "RCPT", "DATA"):
        name = "smtp_" + verb
        setattr(PeerSMTP, name, refusing(verb, getattr(PeerSMTP, name)))

    tls_context = None
    if args.tls:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.tls)

    handler = PeerHandler(args.maildir, refusals)
    authenticator = make_authenticator(user, password, events_path, refusals.get("LOGIN"))

    def factory():
        return PeerSMTP(
            handler,
            hostname="peer.test",
            decode_data=False,
            auth_require_tls=False,
            auth_required=not args.no_auth,
            authenticator=authenticator,
            tls_context=tls_context,
            **({"data_size_limit": None} if args.any_size else {}),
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
