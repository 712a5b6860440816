#!/usr/bin/python3
"""The SMTP server of the mailer tests, on aiosmtpd, on a free loopback port.

    smtp_peer.py DIR

DIR/config.json says what the server does (all keys optional):
  tls: "none" | "starttls" | "implicit", with cert and key (PEM file paths)
  users: {"user": "password"} for PLAIN, LOGIN and CRAM-MD5; token: the XOAUTH2 bearer token
  rules: [{"prefix": "RCPT TO:<bad", "reply": "550 no"}, {"prefix": "MAIL", "delay": 3},
          {"prefix": "DATA", "drop": true}] matched against each command line, first match wins
  drop_mid_data: close after that many data bytes; drop_after_dot: close after the final "."
  drop_after_greeting: close right after the greeting
  port: listen there instead of on a free port
  ntlm / gssapi: [server token, ...] (base64) answered one per client line, then 235

It writes its port to DIR/port and its pid to DIR/pid, and logs to DIR/log.txt, one line each:
  CMD <command line>          every command line as it came over the connection
  DATA <base64>               the raw DATA bytes (still dot-stuffed), without the final "."
  MSG <base64>                the message as aiosmtpd read it (unstuffed); DATA and MSG of more
                              than 4 MB log "<size> <sha256 hex>" in place of the bytes
  FROM <address> / RCPT <address>
  AUTH <mechanism> <base64 user> <base64 secret> [<base64 extra>]
"""
import asyncio
import base64
import hashlib
import hmac
import json
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

DIR = sys.argv[1]
CONFIG = json.load(open(os.path.join(DIR, "config.json")))
LOG = open(os.path.join(DIR, "log.txt"), "a", buffering=1)
CRAM_CHALLENGE = b"<1896.697170952@postoffice.reston.mci.net>"


def b64(data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    return base64.b64encode(data).decode()


def log(*parts):
    LOG.write(" ".join(parts) + "\n")


class Handler:
    async def handle_DATA(self, server, session, envelope):
        log("FROM", envelope.mail_from)
        for r in envelope.rcpt_tos:
            log("RCPT", r)
        content = envelope.original_content
        # A large message is named by its size and digest, so that the log stays small.
        if len(content) > 4000000:
            log("MSG", b64("%d %s" % (len(content), hashlib.sha256(content).hexdigest())))
        else:
            log("MSG", b64(content))
        return "250 OK queued"

    async def auth_CRAM__MD5(self, server, args):
        response = await server.challenge_auth(CRAM_CHALLENGE)
        if not isinstance(response, bytes):
            return AuthResult(success=False, handled=False)
        user, _, digest = response.partition(b" ")
        log("AUTH", "CRAM-MD5", b64(user), b64(digest))
        password = CONFIG.get("users", {}).get(user.decode(errors="replace"), "")
        good = hmac.new(password.encode(), CRAM_CHALLENGE, hashlib.md5).hexdigest()
        return AuthResult(success=hmac.compare_digest(good.encode(), digest), handled=False)

    async def auth_XOAUTH2(self, server, args):
        blob = base64.b64decode(args[1]) if len(args) > 1 else b""
        fields = dict(f.split(b"=", 1) for f in blob.split(b"\x01") if b"=" in f)
        log("AUTH", "XOAUTH2", b64(fields.get(b"user", b"")), b64(fields.get(b"auth", b"")), b64(blob))
        if fields.get(b"auth", b"") == b"Bearer " + CONFIG.get("token", "").encode():
            return AuthResult(success=True)
        error = json.dumps({"status": "401", "schemes": "bearer", "scope": "mail"})
        await server.push("334 " + b64(error))
        await server._reader.readline()
        return AuthResult(success=False, handled=False,
                          message="535 5.7.8 Username and Password not accepted")

    async def _tokens(self, server, args, name):
        first = args[1] if len(args) > 1 else ""
        seen = [first]
        for token in CONFIG.get(name, []):
            await server.push("334 " + token)
            seen.append((await server._reader.readline()).strip().decode())
        log("AUTH", name.upper(), *[b64(t) for t in seen])
        return AuthResult(success=True)

    async def auth_NTLM(self, server, args):
        return await self._tokens(server, args, "ntlm")

    async def auth_GSSAPI(self, server, args):
        return await self._tokens(server, args, "gssapi")


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login or b""
    password = auth_data.password or b""
    log("AUTH", mechanism, b64(login), b64(password))
    users = CONFIG.get("users", {})
    good = users.get(login.decode(errors="replace")) == password.decode(errors="replace")
    return AuthResult(success=good, handled=False)


class RecordingReader:
    """The connection's reader, logging what the client sent and playing the rules."""

    def __init__(self, reader, server):
        self.reader = reader
        self.server = server
        self.in_data = False
        self.data = bytearray()

    def __getattr__(self, name):
        return getattr(self.reader, name)

    async def drop(self):
        self.server.transport.close()
        await asyncio.sleep(3600)

    async def data_line(self, line):
        if line == b".\r\n":
            self.in_data = False
            data = bytes(self.data)
            if len(data) > 4000000:
                data = b"%d %s" % (len(data), hashlib.sha256(data).hexdigest().encode())
            log("DATA", b64(data))
            self.data.clear()
            if CONFIG.get("drop_after_dot"):
                await self.drop()
            return line
        self.data += line
        limit = CONFIG.get("drop_mid_data")
        if limit and len(self.data) >= limit:
            await self.drop()
        return line

    async def command_line(self, line):
        text = line.rstrip(b"\r\n").decode("utf-8", "surrogateescape")
        log("CMD", text)
        for rule in CONFIG.get("rules", []):
            if not text.upper().startswith(rule["prefix"].upper()):
                continue
            if rule.get("delay"):
                await asyncio.sleep(rule["delay"])
                break
            if rule.get("drop"):
                await self.drop()
            if rule.get("reply"):
                await self.server.push(rule["reply"])
                return None
        if text.upper() == "DATA" and self.server.envelope.rcpt_tos:
            self.in_data = True
        return line

    async def readuntil(self, separator=b"\n"):
        while True:
            line = await self.reader.readuntil(separator)
            if self.in_data:
                return await self.data_line(line)
            line = await self.command_line(line)
            if line is not None:
                return line

    async def readline(self):
        # AUTH exchanges read their lines here.
        line = await self.reader.readline()
        log("CMD", line.rstrip(b"\r\n").decode("utf-8", "surrogateescape"))
        return line


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        super().connection_made(transport)
        self._reader = RecordingReader(self._reader, self)

    async def _handle_client(self):
        if CONFIG.get("drop_after_greeting"):
            await self.push("220 going away")
            self.transport.close()
            return
        await super()._handle_client()


def context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(CONFIG["cert"], CONFIG["key"])
    return ctx


def main():
    tls = CONFIG.get("tls", "none")
    kwargs = dict(hostname="peer.tavrel.test", auth_require_tls=False, authenticator=authenticator,
                  enable_SMTPUTF8=True)
    if tls == "starttls":
        kwargs["tls_context"] = context()
    port = CONFIG.get("port", 0)
    if not port:
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        lambda: RecordingSMTP(Handler(), **kwargs), "127.0.0.1", port,
        ssl=context() if tls == "implicit" else None))
    with open(os.path.join(DIR, "pid"), "w") as f:
        f.write(str(os.getpid()))
    with open(os.path.join(DIR, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(DIR, "port.tmp"), os.path.join(DIR, "port"))
    loop.call_later(600, loop.stop)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
