#!/usr/bin/env python3
"""Far-side peer of the UDP namespace test (runs in the far namespace of the veth pair).

Listens on 0.0.0.0:--port. Each datagram is logged to --log as "ADDRESS PORT HEX" and
answered with a broadcast to --broadcast on the sender's port: b"reply:" + the datagram.
Writes --ready once it listens; ends after --idle seconds without a datagram.
"""
import argparse
import select
import socket

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--broadcast", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--ready", required=True)
parser.add_argument("--idle", type=float, default=120)
args = parser.parse_args()

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("0.0.0.0", args.port))
with open(args.ready, "w") as f:
    f.write("ready\n")

while True:
    ready, _, _ = select.select([s], [], [], args.idle)
    if not ready:
        break
    data, sender = s.recvfrom(70000)
    with open(args.log, "a") as f:
        f.write("%s %d %s\n" % (sender[0], sender[1], data.hex()))
    s.sendto(b"reply:" + data, (args.broadcast, sender[1]))
