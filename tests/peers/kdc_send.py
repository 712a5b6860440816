#!/usr/bin/env python3
"""kdc_send.py PORT udp|tcp REQUEST REPLY: sends the bytes of the file REQUEST to a KDC on
127.0.0.1:PORT, as one datagram or as one length-prefixed TCP record (RFC 4120 section 7.2.2),
and writes its answer (the record without its prefix) to the file REPLY."""
import socket
import struct
import sys

port, proto, request_file, reply_file = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
with open(request_file, "rb") as f:
    request = f.read()
if proto == "udp":
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(10)
    s.sendto(request, ("127.0.0.1", port))
    reply, _ = s.recvfrom(65535)
else:
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(struct.pack(">I", len(request)) + request)

    def read(n):
        data = b""
        while len(data) < n:
            piece = s.recv(n - len(data))
            if not piece:
                raise SystemExit("connection closed")
            data += piece
        return data

    (length,) = struct.unpack(">I", read(4))
    reply = read(length)
with open(reply_file, "wb") as f:
    f.write(reply)
