#!/usr/bin/env python3
"""kdc_forger.py KDC_PORT PORT_FILE: a UDP relay before the KDC on 127.0.0.1:KDC_PORT that, for
each request, first answers from another port with a forged KRB-ERROR (code 6, client unknown),
then relays the request to the KDC and its answer back from its own port. Writes its port to
PORT_FILE, then its pid after a blank, and serves for 60 seconds."""
import os
import socket
import sys
import time

kdc_port, port_file = int(sys.argv[1]), sys.argv[2]
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
front.bind(("127.0.0.1", 0))
other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
other.bind(("127.0.0.1", 0))
with open(port_file + ".tmp", "w") as f:
    f.write("%d %d" % (front.getsockname()[1], os.getpid()))
os.rename(port_file + ".tmp", port_file)


def tlv(tag, body):
    n = len(body)
    length = bytes([n]) if n < 128 else bytes([0x81, n]) if n < 256 else bytes([0x82, n >> 8, n & 255])
    return bytes([tag]) + length + body


def field(n, inner):
    return tlv(0xA0 + n, inner)


def integer(v):
    return tlv(2, bytes([v]))


forged = tlv(0x7E, tlv(0x30, field(0, integer(5)) + field(1, integer(30)) +
                        field(4, tlv(24, b"20260101000000Z")) + field(5, integer(0)) +
                        field(6, integer(6))))
front.settimeout(60)
end = time.time() + 60
while time.time() < end:
    try:
        request, client = front.recvfrom(65535)
    except socket.timeout:
        break
    other.sendto(forged, client)
    time.sleep(0.05)
    relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    relay.settimeout(10)
    relay.sendto(request, ("127.0.0.1", kdc_port))
    answer, _ = relay.recvfrom(65535)
    front.sendto(answer, client)
