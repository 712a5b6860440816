"""Loopback TLS peers of the TLS client tests (python3's ssl module).

usage: tls_peer.py MODE PORT CERT KEY
  http      HTTPS/1.1: GET /bytes/N answers N pattern bytes; POST answers "length=L adler32=A"
            for its body.
  starttls  a line protocol: "220 ready", then STARTTLS is answered "220 go ahead" and TLS
            starts on the same connection; under TLS each line comes back as "echo: <line>",
            "BYE" closes with close_notify.
  hangup    reads the first bytes of each connection (the ClientHello) and closes it.
  silent    accepts TLS and, after the handshake, closes without a word.
  garbage   after the handshake sends "ready", then an application-data record of random
            bytes (which no key opens) on the raw socket.
  mute      reads the ClientHello and never answers (closes after 30 seconds).
  stall     after the handshake sends "ready" and then reads nothing for 30 seconds.
  echo      after the handshake sends "ready", then sends back every byte it reads.
  firstline sends its first line "first line" in the same socket write as its Finished, then
            sends back every byte it reads.
Serves connections one after another until killed.
"""
import os
import socket
import ssl
import sys
import time
import zlib

mode, port, cert, key = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.maximum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(cert, key)

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(8)


def pattern(n):
    block = bytes(range(256)) * 64
    out = bytearray()
    while len(out) < n:
        out += block
    return bytes(out[:n])


def read_line(f):
    line = f.readline()
    return line.rstrip(b"\r\n") if line else None


def serve_http(conn):
    tls = context.wrap_socket(conn, server_side=True)
    f = tls.makefile("rb")
    while True:
        request = read_line(f)
        if not request:
            break
        headers = {}
        while True:
            line = read_line(f)
            if not line:
                break
            name, _, value = line.partition(b":")
            headers[name.strip().lower()] = value.strip()
        method, target = request.split(b" ")[0:2]
        if method == b"POST":
            body = f.read(int(headers.get(b"content-length", b"0")))
            answer = b"length=%d adler32=%d" % (len(body), zlib.adler32(body))
        elif target.startswith(b"/bytes/"):
            answer = pattern(int(target[7:]))
        else:
            answer = b"hello over tls"
        tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nContent-Type: "
                    b"application/octet-stream\r\n\r\n" % len(answer) + answer)
    tls.close()


def serve_starttls(conn):
    conn.sendall(b"220 ready\r\n")
    f = conn.makefile("rb")
    while True:
        line = read_line(f)
        if line is None:
            return
        if line == b"STARTTLS":
            conn.sendall(b"220 go ahead\r\n")
            break
        conn.sendall(b"500 say STARTTLS\r\n")
    tls = context.wrap_socket(conn, server_side=True)
    tls.sendall(b"250 secure\r\n")
    f = tls.makefile("rb")
    while True:
        line = read_line(f)
        if line is None or line == b"BYE":
            break
        tls.sendall(b"echo: " + line + b"\r\n")
    try:
        tls.unwrap()
    except (OSError, ssl.SSLError):
        pass
    tls.close()


def serve_hangup(conn):
    conn.recv(5)
    conn.close()


def serve_silent(conn):
    tls = context.wrap_socket(conn, server_side=True)
    tls.close()


def serve_garbage(conn):
    tls = context.wrap_socket(conn, server_side=True)
    tls.sendall(b"ready\r\n")
    raw = socket.socket(fileno=os.dup(tls.fileno()))
    time.sleep(0.3)
    raw.sendall(b"\x17\x03\x03\x00\x40" + os.urandom(64))
    time.sleep(2)
    raw.close()
    tls.close()


def serve_mute(conn):
    conn.recv(5)
    time.sleep(30)


def serve_echo(conn):
    tls = context.wrap_socket(conn, server_side=True)
    tls.sendall(b"ready\r\n")
    while True:
        data = tls.recv(65536)
        if not data:
            break
        tls.sendall(data)
    tls.close()


def serve_stall(conn):
    tls = context.wrap_socket(conn, server_side=True)
    tls.sendall(b"ready\r\n")
    time.sleep(30)
    tls.close()


def serve_firstline(conn):
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    while True:
        try:
            tls.do_handshake()
            break
        except ssl.SSLWantReadError:
            if outgoing.pending:
                conn.sendall(outgoing.read())
            data = conn.recv(65536)
            if not data:
                return
            incoming.write(data)
    tls.write(b"first line\r\n")
    conn.sendall(outgoing.read())  # the Finished and the line in one write
    while True:
        data = conn.recv(65536)
        if not data:
            return
        incoming.write(data)
        try:
            while True:
                tls.write(tls.read(65536))
        except ssl.SSLWantReadError:
            pass
        except ssl.SSLZeroReturnError:
            return
        if outgoing.pending:
            conn.sendall(outgoing.read())


serve = {"firstline": serve_firstline, "garbage": serve_garbage, "mute": serve_mute, "stall": serve_stall, "echo": serve_echo, "http": serve_http, "starttls": serve_starttls, "hangup": serve_hangup,
         "silent": serve_silent}[mode]
while True:
    conn, _ = listener.accept()
    try:
        serve(conn)
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        conn.close()
