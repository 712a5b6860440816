"""Waits up to five seconds for a loopback port to accept: exit 0 once it does, 1 otherwise."""
import socket
import sys
import time

port = int(sys.argv[1])
for _ in range(250):
    try:
        socket.create_connection(("127.0.0.1", port), 1).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.02)
sys.exit(1)
