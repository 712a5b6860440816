"""Loopback HTTP server of the authentication tests (user "user", password "secret").

/digest?alg=A&qop=Q      Digest (RFC 7616) with algorithm A (MD5, MD5-sess, SHA-256,
                         SHA-256-sess) and qop Q (auth, auth-int, none); nonces live for one
                         request with nc 1 and for later ones when ReuseDigest counts on, and
                         are answered "stale=true" after /digest/expire
/digest/expire           makes every nonce handed out so far stale
/ntlm?rounds=N           NTLM or Negotiate loop on one connection: the client's token "T1"
/negotiate?rounds=N      answers with challenge "C1", token "T2:C1" with "C2", ... until N
                         tokens were answered; then 200 (its body also lists the body length of
                         every round). A token on another connection is refused with 400.
/basic                   Basic

Every 200 body is "ok " + the method, the request body and the Authorization header.
The port goes to the port file with the pid; the server stops after --idle seconds.
"""
import argparse
import base64
import hashlib
import os
import re
import secrets
import socketserver
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

USER, PASSWORD, REALM = "user", "secret", "tests@tavrel"
nonces = {}  # nonce -> highest nc seen
stale = set()
last_activity = time.monotonic()


def parse_items(value):
    return {k.lower(): a if a else b for k, a, b in
            re.findall(r'([\w-]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^,\s]*))', value)}


def digest_hash(alg, data):
    name = "sha256" if alg.upper().startswith("SHA-256") else "md5"
    return hashlib.new(name, data).hexdigest()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, headers=(), body=b""):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def ok(self, body):
        auth = self.headers.get("Authorization", "")
        self.reply(200, (), b"ok %s %s %s" % (self.command.encode(), body, auth.encode()))

    def handle_any(self):
        global last_activity
        last_activity = time.monotonic()
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        body = self.body()
        if url.path == "/digest/expire":
            stale.update(nonces)
            return self.reply(200)
        if url.path == "/digest":
            return self.digest(query, body)
        if url.path in ("/ntlm", "/negotiate"):
            return self.tokens(url.path[1:], int(query.get("rounds", 1)), body)
        if url.path == "/basic":
            expected = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
            if self.headers.get("Authorization") == expected:
                return self.ok(body)
            return self.reply(401, [("WWW-Authenticate", f'Basic realm="{REALM}"')])
        self.reply(404)

    def digest(self, query, body):
        alg, qop = query.get("alg", "MD5"), query.get("qop", "auth")
        auth = self.headers.get("Authorization", "")
        items = parse_items(auth[7:]) if auth.startswith("Digest ") else {}
        nonce = items.get("nonce", "")
        valid = False
        if items.get("username") == USER and nonce in nonces:
            a1 = f"{USER}:{REALM}:{PASSWORD}".encode()
            if alg.lower().endswith("-sess"):
                a1 = f"{digest_hash(alg, a1)}:{nonce}:{items.get('cnonce', '')}".encode()
            a2 = f"{self.command}:{items.get('uri', '')}".encode()
            if qop == "auth-int":
                a2 += b":" + digest_hash(alg, body).encode()
            if qop == "none":
                text = f"{digest_hash(alg, a1)}:{nonce}:{digest_hash(alg, a2)}"
            else:
                text = (f"{digest_hash(alg, a1)}:{nonce}:{items.get('nc')}:{items.get('cnonce')}:"
                        f"{items.get('qop')}:{digest_hash(alg, a2)}")
            nc = int(items.get("nc", "0"), 16)
            counted = qop == "none" or nc > nonces[nonce]
            valid = items.get("response") == digest_hash(alg, text.encode()) and counted
            if valid and qop != "none":
                nonces[nonce] = nc
        if valid and nonce not in stale:
            return self.ok(body)
        new = secrets.token_hex(8)
        nonces[new] = 0
        challenge = f'Digest realm="{REALM}", nonce="{new}", opaque="op4que", algorithm={alg}'
        if qop != "none":
            challenge += f', qop="{qop}"'
        if valid:
            challenge += ", stale=true"
        self.reply(401, [("WWW-Authenticate", challenge)], b"denied")

    def tokens(self, scheme, rounds, body):
        word = "NTLM" if scheme == "ntlm" else "Negotiate"
        auth = self.headers.get("Authorization", "")
        state = getattr(self.server, "token_state", {})
        self.server.token_state = state
        conn = self.client_address
        if not auth.startswith(word + " "):
            return self.reply(401, [("WWW-Authenticate", word)], b"who")
        token = auth[len(word) + 1:]
        answered = state.get(conn, 0)
        expected = "T1" if answered == 0 else f"T2:C{answered}"
        if token != expected:
            return self.reply(400, (), b"bad token " + token.encode())
        answered += 1
        state[conn] = answered
        bodies = state.setdefault(("bodies", conn), [])
        bodies.append(str(len(body)))
        if answered < rounds:
            return self.reply(401, [("WWW-Authenticate", f"{word} C{answered}")], b"again")
        state.pop(conn, None)
        state.pop(("bodies", conn), None)
        self.ok(body + b" bodies=" + ",".join(bodies).encode())

    def finish(self):
        # A handshake lives as long as its connection.
        state = getattr(self.server, "token_state", {})
        state.pop(self.client_address, None)
        state.pop(("bodies", self.client_address), None)
        super().finish()

    do_GET = do_POST = do_PUT = do_HEAD = handle_any


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--idle", type=float, default=60)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d\n" % (server.server_address[1], os.getpid()))
    os.replace(tmp, args.port_file)
    while time.monotonic() - last_activity < args.idle:
        time.sleep(0.5)


if __name__ == "__main__":
    main()
