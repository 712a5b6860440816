"""Loopback peer of the socket tests (asyncio). Each connection starts with a command line:

ECHO              echo every byte back until the client closes
CHUNKS h1 h2 ...  send each hex-coded piece 150 ms apart, then close
SINK n            read n bytes, answer "OK n\\r\\n"
SLOW s n          wait s seconds before reading n bytes, then answer "OK n\\r\\n"
SEND n            send n bytes, then close
QUIT              close at once
HOLD              read and drop everything, never answer

The listening ports go to the port file as "ipv4 ipv6-or-0 ipv4-only"; the server stops after
--idle seconds without a connection or when it gets SIGTERM.
"""
import argparse
import asyncio
import os
import socket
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
    tmp = a.port_file + ".part"
    with open(tmp, "w") as f:
        f.write("%d %d %d %d\n" % (port4, port6, port_only4, os.getpid()))
    os.rename(tmp, a.port_file)
    loop = asyncio.get_running_loop()
    last_activity = loop.time()
    while active > 0 or loop.time() - last_activity < a.idle:
        await asyncio.sleep(1)
    sys.exit(0)


if __name__ == "__main__":
    asyncio.run(main())
