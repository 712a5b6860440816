"""Loopback peer of the socket tests (asyncio). Each connection starts with a command line:

ECHO              echo every byte back until the client closes
CHUNKS h1 h2 ...  send each hex-coded piece 150 ms apart, then close
SINK n            read n bytes, answer "OK n\\r\\n"
SLOW s n          wait s seconds before reading n bytes, then answer "OK n\\r\\n"
SEND n            send n bytes, then close
PATTERN n         send n bytes of the pattern i % 251, then close
RESET n           send n bytes, then reset the connection (SO_LINGER 0)
QUIT              close at once
HOLD              read and drop everything, never answer

Two more ports never answer a connect: their accept queue is full of connections nobody takes,
so the system drops every further SYN. On "quiet-ipv6" 127.0.0.1 serves the commands while
[::1] stays silent (0 without an IPv6 loopback); on "quiet-ipv4" 127.0.0.1 is silent.

The listening ports go to the port file as "ipv4 ipv6-or-0 ipv4-only pid quiet-ipv6 quiet-ipv4";
the server stops after --idle seconds without a connection or when it gets SIGTERM.
"""
import argparse
import asyncio
import os
import socket
import struct
import sys

last_activity = 0.0
active = 0


async def handle(reader, writer):
    global last_activity, active
    active += 1
    last_activity = asyncio.get_running_loop().time()
    sock = writer.get_extra_info("socket")
    try:
        line = (await reader.readline()).decode().split()
        if not line:
            return
        cmd, args = line[0], line[1:]
        if cmd == "ECHO":
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                writer.write(data)
                await writer.drain()
        elif cmd == "CHUNKS":
            for piece in args:
                writer.write(bytes.fromhex(piece))
                await writer.drain()
                await asyncio.sleep(0.15)
        elif cmd in ("SINK", "SLOW"):
            if cmd == "SLOW":
                await asyncio.sleep(float(args[0]))
                args = args[1:]
            want, got = int(args[0]), 0
            while got < want:
                data = await reader.read(1 << 20)
                if not data:
                    break
                got += len(data)
            writer.write(b"OK %d\r\n" % got)
            await writer.drain()
            await reader.read()
        elif cmd == "SEND":
            left = int(args[0])
            block = b"x" * 65536
            while left > 0:
                n = min(left, len(block))
                writer.write(block[:n])
                await writer.drain()
                left -= n
        elif cmd == "PATTERN":
            total = int(args[0])
            pattern = bytes(i % 251 for i in range(251 * 256))
            sent = 0
            while sent < total:
                start = sent % 251
                n = min(total - sent, len(pattern) - 251)
                writer.write(pattern[start:start + n])
                await writer.drain()
                sent += n
        elif cmd == "RESET":
            left = int(args[0])
            block = b"r" * 65536
            while left > 0:
                n = min(left, len(block))
                writer.write(block[:n])
                await writer.drain()
                left -= n
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
            return
        elif cmd == "HOLD":
            while await reader.read(65536):
                pass
    except (ConnectionError, OSError):
        pass
    finally:
        active -= 1
        last_activity = asyncio.get_running_loop().time()
        try:
            writer.close()
        except Exception:
            pass


def silent_listener(family, host, port):
    """A listener whose accept queue is full: further connects get no answer."""
    s = socket.socket(family, socket.SOCK_STREAM)
    s.bind((host, port))
    s.listen(0)
    port = s.getsockname()[1]
    fillers = []
    for _ in range(3):
        f = socket.socket(family, socket.SOCK_STREAM)
        f.setblocking(False)
        f.connect_ex((host, port))
        fillers.append(f)
    return port, [s] + fillers


async def main():
    global last_activity
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--idle", type=float, default=120)
    a = ap.parse_args()
    both = await asyncio.start_server(handle, "127.0.0.1", 0)
    port4 = both.sockets[0].getsockname()[1]
    port6 = 0
    try:
        six = await asyncio.start_server(handle, "::1", port4)
        port6 = port4
    except OSError:
        six = None
    only4 = await asyncio.start_server(handle, "127.0.0.1", 0)
    port_only4 = only4.sockets[0].getsockname()[1]
    quiet_dual = await asyncio.start_server(handle, "127.0.0.1", 0)
    quiet6 = quiet_dual.sockets[0].getsockname()[1]
    keep = []
    try:
        _, held = silent_listener(socket.AF_INET6, "::1", quiet6)
        keep += held
    except OSError:
        quiet6 = 0
    quiet4, held = silent_listener(socket.AF_INET, "127.0.0.1", 0)
    keep += held
    await asyncio.sleep(0.2)  # the first filler of each queue gets in
    tmp = a.port_file + ".part"
    with open(tmp, "w") as f:
        f.write("%d %d %d %d %d %d\n" % (port4, port6, port_only4, os.getpid(), quiet6, quiet4))
    os.rename(tmp, a.port_file)
    loop = asyncio.get_running_loop()
    last_activity = loop.time()
    while active > 0 or loop.time() - last_activity < a.idle:
        await asyncio.sleep(1)
    sys.exit(0)


if __name__ == "__main__":
    asyncio.run(main())
