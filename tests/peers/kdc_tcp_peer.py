#!/usr/bin/env python3
"""kdc_tcp_peer.py MODE KDC_PORT PORT_FILE: a KDC over TCP on 127.0.0.1 (RFC 4120 section 7.2.2
records) for the client's stream handling. Writes its port to PORT_FILE, then its pid after a
blank; after each request it rewrites PORT_FILE.count as "CONNECTIONS REQUESTS". Serves for 120
seconds. Modes:
  twice    relays each request to krb5kdc on 127.0.0.1:KDC_PORT (TCP) and writes its answer
           record twice in one write
  split    relays, and writes the answer record in pieces (1, 2 and 1 bytes of the prefix, then
           the body in three) with pauses between them
  huge     answers with a record announcing 2 MiB and sends 16 bytes of it
  silent   reads requests and never answers
  close    closes the connection after reading a request
  unknown  answers every request with KRB-ERROR 6 (client unknown)
  preauth  answers every request with KRB-ERROR 25 (pre-authentication required) and its
           ETYPE-INFO2 (aes256-cts-hmac-sha1-96, salt EXAMPLE.COMuser)"""
import os
import socket
import struct
import sys
import threading
import time

mode, kdc_port, port_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
counts = [0, 0]
lock = threading.Lock()


def tlv(tag, body):
    n = len(body)
    if n < 128:
        length = bytes([n])
    elif n < 256:
        length = bytes([0x81, n])
    else:
        length = bytes([0x82, n >> 8, n & 255])
    return bytes([tag]) + length + body


def field(n, inner):
    return tlv(0xA0 + n, inner)


def integer(v):
    return tlv(2, bytes([v]))


def general(text):
    return tlv(0x1B, text.encode())


def krb_error(code, e_data=b""):
    sname = tlv(0x30, field(0, integer(2)) +
                field(1, tlv(0x30, general("krbtgt") + general("EXAMPLE.COM"))))
    body = (field(0, integer(5)) + field(1, integer(30)) +
            field(4, tlv(0x18, time.strftime("%Y%m%d%H%M%SZ", time.gmtime()).encode())) +
            field(5, integer(0)) + field(6, integer(code)) + field(9, general("EXAMPLE.COM")) +
            field(10, sname))
    if e_data:
        body += field(12, tlv(4, e_data))
    return tlv(0x7E, tlv(0x30, body))


def preauth_required():
    info = tlv(0x30, tlv(0x30, field(0, integer(18)) + field(1, general("EXAMPLE.COMuser"))))
    pa = tlv(0x30, field(1, integer(19)) + field(2, tlv(4, info)))
    return krb_error(25, tlv(0x30, pa))


def record(body):
    return struct.pack(">I", len(body)) + body


def read(sock, n):
    data = b""
    while len(data) < n:
        piece = sock.recv(n - len(data))
        if not piece:
            return None
        data += piece
    return data


def relay(request):
    kdc = socket.create_connection(("127.0.0.1", kdc_port), timeout=10)
    kdc.sendall(record(request))
    (length,) = struct.unpack(">I", read(kdc, 4))
    answer = read(kdc, length)
    kdc.close()
    return record(answer)


def serve(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with conn:
        while True:
            head = read(conn, 4)
            if head is None:
                return
            request = read(conn, struct.unpack(">I", head)[0])
            if request is None:
                return
            with lock:
                counts[1] += 1
                with open(port_file + ".count.tmp", "w") as f:
                    f.write("%d %d" % tuple(counts))
                os.rename(port_file + ".count.tmp", port_file + ".count")
            if mode == "twice":
                answer = relay(request)
                conn.sendall(answer + answer)
            elif mode == "split":
                answer = relay(request)
                third = (len(answer) - 4) // 3
                cuts = [0, 1, 3, 4, 4 + third, 4 + 2 * third, len(answer)]
                for a, b in zip(cuts, cuts[1:]):
                    conn.sendall(answer[a:b])
                    time.sleep(0.05)
            elif mode == "huge":
                conn.sendall(struct.pack(">I", 2 << 20) + b"\x30" * 16)
            elif mode == "silent":
                continue
            elif mode == "close":
                return
            elif mode == "unknown":
                conn.sendall(record(krb_error(6)))
            elif mode == "preauth":
                conn.sendall(record(preauth_required()))


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(port_file + ".tmp", "w") as f:
    f.write("%d %d" % (listener.getsockname()[1], os.getpid()))
os.rename(port_file + ".tmp", port_file)
listener.settimeout(1)
end = time.time() + 120
while time.time() < end:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    with lock:
        counts[0] += 1
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
