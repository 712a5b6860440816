"""Loopback HTTP peer of the HTTP client tests (asyncio). It records every request as it came
(head and body bytes) and answers by the request target:

/r/HEX[.HEX...][?close=1][&gap=MS]  send each hex-coded piece as its own TCP segment, GAP ms
                                    apart (default 30), then close when asked
/echo[...]                          200 with the raw request (head and body) as the body
/self[?rel=1]                       301 to the very URL asked for (absolute, or as it was sent)
/early                              413 at once, without reading the body, then close
/hold                               read the request, never answer
/last/K                             200 with the raw K-th request before this one; its header
                                    X-Conn names the connection and X-Port the port it came on
/conns                              200 with the number of connections so far that came for
                                    more than these inspections
/cookies?n=N[&value=V]              200 with N Set-Cookie lines c0=V ... c(N-1)=V in one write

The ports go to the port file as "first second ipv6-or-0"; the server stops after --idle
seconds without a connection or on SIGTERM.
"""
import argparse
import asyncio
import os
import socket
import urllib.parse

records = []
connections = 0
# Connections whose first request was more than an inspection (/last, /conns).
working_connections = 0
last_activity = 0.0
LIMIT = 16 << 20  # the longest head a test sends


async def read_request(reader):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except asyncio.IncompleteReadError:
        return None
    lines = head.split(b"\r\n")
    if lines[0].split(b" ")[1].startswith(b"/early"):
        return head, b""  # answered before the body is read
    length, chunked = 0, False
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
        if name.strip().lower() == b"transfer-encoding" and b"chunked" in value.lower():
            chunked = True
    raw = b""
    if chunked:
        while True:
            size_line = await reader.readline()
            raw += size_line
            size = int(size_line.split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while True:
                    trailer = await reader.readline()
                    raw += trailer
                    if trailer in (b"\r\n", b""):
                        break
                break
            raw += await reader.readexactly(size + 2)
    elif length:
        raw = await reader.readexactly(length)
    return head, raw


def response(status, body, extra=b""):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\n" + extra + b"\r\n" + body)


async def handle(reader, writer):
    global connections, working_connections, last_activity
    connections += 1
    first = True
    served = 0
    conn = connections
    port = writer.get_extra_info("sockname")[1]
    last_activity = asyncio.get_running_loop().time()
    sock = writer.get_extra_info("socket")
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        while True:
            request = await read_request(reader)
            if request is None:
                break
            head, body = request
            last_activity = asyncio.get_running_loop().time()
            records.append((conn, port, head + body))
            target = head.split(b" ")[1].decode("latin-1")
            url = urllib.parse.urlsplit(target)
            path, query = url.path, urllib.parse.parse_qs(url.query)
            if first and not (path.startswith("/last/") or path == "/conns"):
                working_connections += 1
            first = False
            served += 1
            if path.startswith("/r/"):
                gap = int(query.get("gap", ["30"])[0]) / 1000.0
                pieces = [bytes.fromhex(p) for p in path[3:].split(".") if p]
                for i, piece in enumerate(pieces):
                    if i:
                        await asyncio.sleep(gap)
                    writer.write(piece)
                    await writer.drain()
                if query.get("close"):
                    break
            elif path.startswith("/echo"):
                writer.write(response(b"200 OK", head + body))
                await writer.drain()
            elif path == "/self":
                host = b""
                for line in head.split(b"\r\n")[1:]:
                    if line.lower().startswith(b"host:"):
                        host = line[5:].strip()
                location = target.encode() if query.get("rel") else b"http://" + host + target.encode()
                writer.write(response(b"301 Moved Permanently", b"", b"Location: " + location + b"\r\n"))
                await writer.drain()
            elif path == "/early":
                writer.write(response(b"413 Request Entity Too Large", b"too big",
                                      b"Connection: close\r\n"))
                await writer.drain()
                await asyncio.sleep(0.2)
                break
            elif path == "/drop":
                # A kept connection closed as the next request arrives ("always": every time).
                if served > 1 or query.get("always"):
                    break
                writer.write(response(b"200 OK", b"fresh %d" % conn))
                await writer.drain()
            elif path == "/hold":
                await reader.read()
                break
            elif path.startswith("/last/"):
                back = int(path[6:])
                c, p, raw = records[-1 - back]
                extra = b"X-Conn: %d\r\nX-Port: %d\r\n" % (c, p)
                writer.write(response(b"200 OK", raw, extra))
                await writer.drain()
            elif path == "/cookies":
                count = int(query.get("n", ["1"])[0])
                value = query.get("value", ["v"])[0].encode("latin-1")
                lines = b"".join(b"Set-Cookie: c%d=%s; Path=/\r\n" % (i, value)
                                 for i in range(count))
                writer.write(response(b"200 OK", b"ok", lines))
                await writer.drain()
            elif path == "/conns":
                writer.write(response(b"200 OK", str(working_connections).encode()))
                await writer.drain()
            else:
                writer.write(response(b"404 Not Found", b""))
                await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError, ValueError):
        pass
    finally:
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--idle", type=float, default=90)
    args = parser.parse_args()
    first = await asyncio.start_server(handle, "127.0.0.1", 0, limit=LIMIT)
    second = await asyncio.start_server(handle, "127.0.0.1", 0, limit=LIMIT)
    port1 = first.sockets[0].getsockname()[1]
    port2 = second.sockets[0].getsockname()[1]
    port6 = 0
    try:
        third = await asyncio.start_server(handle, "::1", port1, limit=LIMIT)
        port6 = port1
    except OSError:
        third = None
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d %d %d\n" % (port1, port2, port6, os.getpid()))
    os.rename(tmp, args.port_file)
    global last_activity
    last_activity = asyncio.get_running_loop().time()
    while asyncio.get_running_loop().time() - last_activity < args.idle:
        await asyncio.sleep(1)


asyncio.run(main())
