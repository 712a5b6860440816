"""A hand-written TLS 1.2 server for the TLS client tests: it answers a ClientHello with
ECDHE-RSA-AES128-GCM-SHA256, its certificate and a ServerKeyExchange signed (by openssl dgst)
with the digest and announced with the signature scheme it is given, whatever the client
offered, then ServerHelloDone. It prints what the client sent next: "alert LEVEL CODE" or
"handshake TYPE", and closes.

usage: tls_key_exchange_peer.py PORT CERT KEY DIGEST SCHEME   (SCHEME in hex, e.g. 0101)
Serves connections one after another until killed.
"""
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile

port, cert, key, digest, scheme = (int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4],
                                   int(sys.argv[5], 16))
with open(cert) as f:
    certificate = ssl.PEM_cert_to_DER_cert(f.read())
# The P-256 base point, uncompressed: a valid share the client can use.
share = bytes.fromhex("04"
                      "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                      "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5")


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            raise EOFError
        data += piece
    return data


def read_record(conn):
    header = read_exact(conn, 5)
    return header[0], read_exact(conn, struct.unpack(">H", header[3:5])[0])


def handshake(kind, body):
    return bytes([kind]) + struct.pack(">I", len(body))[1:] + body


def sign(data):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "signed.bin")
        with open(path, "wb") as f:
            f.write(data)
        return subprocess.run(["openssl", "dgst", "-" + digest, "-sign", key, path],
                              check=True, capture_output=True).stdout


def serve(conn):
    # The ClientHello, possibly over several records.
    hello = b""
    while len(hello) < 4 or len(hello) < 4 + int.from_bytes(hello[1:4], "big"):
        kind, fragment = read_record(conn)
        if kind != 22:
            return
        hello += fragment
    client_random = hello[6:38]
    server_random = os.urandom(32)
    server_hello = (b"\x03\x03" + server_random + b"\x00" + b"\xc0\x2f" + b"\x00" +
                    b"\x00\x05" + b"\xff\x01\x00\x01\x00")
    chain = struct.pack(">I", len(certificate))[1:] + certificate
    params = b"\x03\x00\x17" + bytes([len(share)]) + share
    signature = sign(client_random + server_random + params)
    key_exchange = params + struct.pack(">HH", scheme, len(signature)) + signature
    flight = (handshake(2, server_hello) + handshake(11, struct.pack(">I", len(chain))[1:] + chain) +
              handshake(12, key_exchange) + handshake(14, b""))
    conn.sendall(b"\x16\x03\x03" + struct.pack(">H", len(flight)) + flight)
    kind, fragment = read_record(conn)
    if kind == 21 and len(fragment) == 2:
        print("alert %d %d" % (fragment[0], fragment[1]), flush=True)
    elif kind == 22 and fragment:
        print("handshake %d" % fragment[0], flush=True)
    else:
        print("record %d" % kind, flush=True)


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(8)
while True:
    conn, _ = listener.accept()
    try:
        serve(conn)
    except (OSError, EOFError, subprocess.CalledProcessError):
        pass
    finally:
        conn.close()
