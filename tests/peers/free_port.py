"""Prints a loopback port that was free a moment ago, for a peer that takes its port by name."""
import socket

s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
