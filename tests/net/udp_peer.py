#!/usr/bin/env python3
"""Loopback UDP peer of the datagram socket tests.

Listens on 127.0.0.1 and, when the system has it, ::1, and writes "port4 port6 pid" to the
port file. Each datagram is answered to its sender:
  "size N"    N bytes of b"x"
  "quiet"     nothing
  anything    b"from ADDRESS PORT " + the datagram
Ends after --idle seconds without a datagram.
"""
import argparse
import os
import select
import socket

parser = argparse.ArgumentParser()
parser.add_argument("--port-file", required=True)
parser.add_argument("--idle", type=float, default=120)
args = parser.parse_args()

sockets = []
s4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s4.bind(("127.0.0.1", 0))
sockets.append(s4)
port6 = 0
try:
    s6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    s6.bind(("::1", 0))
    sockets.append(s6)
    port6 = s6.getsockname()[1]
except OSError:
    pass

tmp = args.port_file + ".part"
with open(tmp, "w") as f:
    f.write("%d %d %d\n" % (s4.getsockname()[1], port6, os.getpid()))
os.rename(tmp, args.port_file)

while True:
    ready, _, _ = select.select(sockets, [], [], args.idle)
    if not ready:
        break
    for s in ready:
        data, sender = s.recvfrom(70000)
        if data.startswith(b"size "):
            reply = b"x" * int(data[5:])
        elif data == b"quiet":
            continue
        else:
            reply = b"from %s %d " % (sender[0].encode(), sender[1]) + data
        s.sendto(reply, sender)
