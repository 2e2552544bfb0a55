"""An SMTP peer for the messaging tests and benchmark, on aiosmtpd.

Listens on 127.0.0.1 at a free port, writes that port to --ready once it
listens, and appends one JSON line per event to --out: {"event": "auth",
"mechanism": ..., "login": ...} for every AUTH command and {"event":
"message", ...} for every message taken, with its envelope, its bytes in
Base64, whether the session was under TLS and when it arrived (seconds since
the epoch).
"""

import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import email.utils
import json
import logging
import os
import random
import signal
import ssl
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready", required=True, help="file that receives the port once listening")
    parser.add_argument("--out", help="file that receives one JSON line per event")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="offer STARTTLS and require it")
    parser.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"),
                        help="speak TLS from the first byte (SMTPS)")
    parser.add_argument("--smtputf8", action="store_true", help="offer SMTPUTF8")
    parser.add_argument("--refuse-starttls", action="store_true", help="list STARTTLS but answer 454")
    parser.add_argument("--auth", nargs=2, metavar=("USER", "PASSWORD"), help="require this login")
    parser.add_argument("--no-login-mechanism", action="store_true", help="offer AUTH PLAIN only")
    parser.add_argument("--reject", action="append", default=[], help="refuse this recipient with 550")
    parser.add_argument("--silent", action="store_true", help="accept connections and never answer")
    parser.add_argument("--delay-ms", type=int, default=0, help="wait this long before accepting a message")
    parser.add_argument("--tempfail", type=int, default=0, help="answer 451 to this many messages first")
    parser.add_argument("--port-below", type=int, default=0,
                        help="listen on a free port from 1024 up to below this one (for settings that cap the port)")
    return parser.parse_args()


class Recorder:
    def __init__(self, path):
        self.path = path

    def write(self, record):
        if not self.path:
            return
        with open(self.path, "a", encoding="utf-8") as out:
            out.write(json.dumps(record) + "\n")
            out.flush()
            os.fsync(out.fileno())


def under_tls(server):
    """Whether the session is encrypted: by STARTTLS or from the first byte."""
    transport = server.transport
    return server.session.ssl is not None or (
        transport is not None and transport.get_extra_info("ssl_object") is not None)


class Handler:
    def __init__(self, args, recorder):
        self.args = args
        self.recorder = recorder
        self.tempfails_left = args.tempfail

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.reject:
            return "550 5.1.1 unknown recipient"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.delay_ms:
            await asyncio.sleep(self.args.delay_ms / 1000)
        if self.tempfails_left > 0:
            self.tempfails_left -= 1
            return "451 4.3.0 Try again later"
        data = envelope.original_content or envelope.content
        decoded = {}
        try:
            parsed = email.message_from_bytes(data, policy=email.policy.default)
            decoded["subject"] = str(parsed.get("Subject", ""))
            # The classic reader joins adjacent encoded words as RFC 2047 asks.
            classic = email.message_from_bytes(data, policy=email.policy.compat32)
            raw_from = str(email.header.make_header(email.header.decode_header(classic.get("From", ""))))
            decoded["from_name"] = email.utils.parseaddr(raw_from)[0]
            body = parsed.get_body(preferencelist=("plain",))
            decoded["text"] = body.get_content() if body is not None else ""
            payload = body.get_payload(decode=True) if body is not None else b""
            decoded["text_bytes"] = base64.b64encode(payload).decode("ascii")
            decoded["attachments"] = [part.get_filename() for part in parsed.iter_attachments()]
        except Exception as error:  # a message no reader takes is what a test looks for
            decoded["decode_error"] = str(error)
        self.recorder.write({
            "event": "message",
            "time": time.time(),
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.original_content or envelope.content).decode("ascii"),
            "tls": under_tls(server),
            "smtputf8": "SMTPUTF8" in envelope.mail_options,
            "authenticated": bool(session.authenticated),
            **decoded,
        })
        return "250 Message accepted"


def make_server_class(args, recorder):
    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            if not getattr(self, "_counted", False):
                self._counted = True
                recorder.write({"event": "connect"})
            super().connection_made(transport)

        async def smtp_AUTH(self, arg):
            mechanism = (arg or "").split(" ")[0].upper()
            self_tls = under_tls(self)
            recorder.write({"event": "auth", "mechanism": mechanism, "tls": self_tls})
            return await super().smtp_AUTH(arg)

        async def smtp_STARTTLS(self, arg):
            if args.refuse_starttls:
                await self.push("454 4.7.0 TLS not available due to temporary reason")
                return
            return await super().smtp_STARTTLS(arg)

    return RecordingSMTP


def authenticator_for(args):
    user, password = args.auth

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
              and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)

    return authenticate


async def silent_peer(reader, writer):
    await asyncio.sleep(3600)


async def listen(loop, factory, port_below, tls=None):
    if not port_below:
        return await loop.create_server(factory, "127.0.0.1", 0, ssl=tls)
    ports = list(range(1024, port_below))
    random.shuffle(ports)
    for port in ports:
        try:
            return await loop.create_server(factory, "127.0.0.1", port, ssl=tls)
        except OSError:
            continue
    raise OSError("no free port below %d" % port_below)


async def main():
    args = parse_args()
    # Failed handshakes and plain-text logins are what some tests are about.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    recorder = Recorder(args.out)
    loop = asyncio.get_running_loop()
    if args.silent:
        server = await asyncio.start_server(silent_peer, "127.0.0.1", 0)
    else:
        options = {"hostname": "localhost", "auth_require_tls": False}
        if args.tls:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(*args.tls)
            options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
        elif args.refuse_starttls:
            # STARTTLS is listed only when a context exists; this one is never used.
            options.update(tls_context=ssl.create_default_context(ssl.Purpose.CLIENT_AUTH))
        if args.smtputf8:
            options.update(enable_SMTPUTF8=True)
        if args.auth:
            options.update(auth_required=True, authenticator=authenticator_for(args))
        if args.no_login_mechanism:
            options.update(auth_exclude_mechanism=["LOGIN"])
        server_class = make_server_class(args, recorder)
        handler = Handler(args, recorder)
        tls = None
        if args.implicit_tls:
            tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls.load_cert_chain(*args.implicit_tls)
        server = await listen(loop, lambda: server_class(handler, **options), args.port_below, tls)
    port = server.sockets[0].getsockname()[1]
    with open(args.ready + ".tmp", "w") as ready:
        ready.write(str(port))
    os.rename(args.ready + ".tmp", args.ready)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
