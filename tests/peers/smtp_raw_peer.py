#!/usr/bin/python3
"""A scripted SMTP server that answers STARTTLS with a second reply in the same segment.

    smtp_raw_peer.py DIR

It greets, answers EHLO, then sends "220 go" and "250 injected" in one send for STARTTLS, and
logs under DIR/log.txt every line it got ("CMD <line>") and whatever came after that reply
("AFTER <base64>"). DIR/port and DIR/pid as smtp_peer.py writes them.
"""
import base64
import os
import socket
import sys

DIR = sys.argv[1]
LOG = open(os.path.join(DIR, "log.txt"), "a", buffering=1)

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
listener.settimeout(300)
with open(os.path.join(DIR, "pid"), "w") as f:
    f.write(str(os.getpid()))
with open(os.path.join(DIR, "port.tmp"), "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(os.path.join(DIR, "port.tmp"), os.path.join(DIR, "port"))

while True:
    conn, _ = listener.accept()
    conn.settimeout(5)
    conn.sendall(b"220 raw\r\n")
    reader = conn.makefile("rb")
    after = b""
    try:
        for answer in (b"250 raw\r\n", b"220 go\r\n250 injected\r\n"):
            line = reader.readline()
            LOG.write("CMD " + line.rstrip(b"\r\n").decode(errors="replace") + "\n")
            conn.sendall(answer)
        after = b""
        while True:
            chunk = reader.read1(4096)
            if not chunk:
                break
            after += chunk
    except (socket.timeout, OSError):
        pass
    LOG.write("AFTER " + base64.b64encode(after).decode() + "\n")
    conn.close()
