"""Loopback proxy of the firewall tests (asyncio): SOCKS 4, 4A and 5 and HTTP CONNECT on each
port, told apart by the first byte. Once a tunnel stands, bytes are relayed both ways.

Ports, in the order written to the port file (followed by the pid):
  open     no authentication
  auth     SOCKS 5 asks for RFC 1929 user and password, CONNECT for Basic (--user, --password)
  digest   CONNECT asks for Digest (MD5, qop auth); the first 407 has a chunked body
  silent   accepts and never answers
  closing  closes every connection after reading its first bytes

The server stops after --idle seconds without a connection or when it gets SIGTERM.
With --record FILE each CONNECT target is appended to FILE as a line, and a tunnel is opened to
a loopback target only: any other target gets 403, so a test never reaches another host.
"""
import argparse
import asyncio
import base64
import hashlib
import ipaddress
import os
import re
import socket
import struct
import sys

last_activity = 0.0
args = None
NONCE = "f1rewa11n0nce"


def touch():
    global last_activity
    last_activity = asyncio.get_running_loop().time()


async def relay(reader, writer, target_reader, target_writer):
    async def pipe(src, dst):
        try:
            while True:
                data = await src.read(65536)
                if not data:
                    break
                dst.write(data)
                await dst.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            try:
                dst.close()
            except OSError:
                pass

    await asyncio.gather(pipe(reader, target_writer), pipe(target_reader, writer))


async def open_target(host, port):
    return await asyncio.open_connection(host, port)


def bound_reply(sock_writer):
    sock = sock_writer.get_extra_info("socket")
    address = sock.getsockname()
    if sock.family == socket.AF_INET6:
        return b"\x04" + socket.inet_pton(socket.AF_INET6, address[0]) + struct.pack(">H", address[1])
    return b"\x01" + socket.inet_aton(address[0]) + struct.pack(">H", address[1])


async def read_cstring(reader):
    out = b""
    while True:
        c = await reader.readexactly(1)
        if c == b"\x00":
            return out
        out += c


async def socks4(reader, writer, first):
    rest = await reader.readexactly(7)
    command, port = rest[0], struct.unpack(">H", rest[1:3])[0]
    address = rest[3:7]
    await read_cstring(reader)  # user id
    host = socket.inet_ntoa(address)
    if address[:3] == b"\x00\x00\x00" and address[3] != 0:
        host = (await read_cstring(reader)).decode()
    try:
        target_reader, target_writer = await open_target(host, port)
    except OSError:
        writer.write(b"\x00\x5b" + b"\x00" * 6)
        await writer.drain()
        return
    writer.write(b"\x00\x5a" + struct.pack(">H", port) + address)
    await relay(reader, writer, target_reader, target_writer)


async def socks5(reader, writer, want_auth):
    count = (await reader.readexactly(1))[0]
    methods = await reader.readexactly(count)
    if want_auth:
        if 2 not in methods:
            writer.write(b"\x05\xff")
            return
        writer.write(b"\x05\x02")
        await writer.drain()
        version, ulen = await reader.readexactly(2)
        user = await reader.readexactly(ulen)
        plen = (await reader.readexactly(1))[0]
        password = await reader.readexactly(plen)
        ok = user.decode() == args.user and password.decode() == args.password
        writer.write(b"\x01" + (b"\x00" if ok else b"\x01"))
        await writer.drain()
        if not ok:
            return
    else:
        writer.write(b"\x05\x00")
        await writer.drain()
    version, command, _, atyp = await reader.readexactly(4)
    if atyp == 1:
        host = socket.inet_ntoa(await reader.readexactly(4))
    elif atyp == 3:
        n = (await reader.readexactly(1))[0]
        host = (await reader.readexactly(n)).decode()
    elif atyp == 4:
        host = socket.inet_ntop(socket.AF_INET6, await reader.readexactly(16))
    else:
        writer.write(b"\x05\x08\x00\x01" + b"\x00" * 6)
        return
    port = struct.unpack(">H", await reader.readexactly(2))[0]
    try:
        target_reader, target_writer = await open_target(host, port)
    except OSError:
        writer.write(b"\x05\x05\x00\x01" + b"\x00" * 6)
        await writer.drain()
        return
    writer.write(b"\x05\x00\x00" + bound_reply(target_writer))
    await relay(reader, writer, target_reader, target_writer)


def digest_ok(value, uri_default):
    items = {k: a or b for k, a, b in re.findall(r'(\w+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]*))', value)}
    if items.get("username") != args.user or items.get("nonce") != NONCE:
        return False
    h = lambda s: hashlib.md5(s.encode()).hexdigest()
    ha1 = h(f"{args.user}:proxy:{args.password}")
    ha2 = h(f"CONNECT:{items.get('uri', uri_default)}")
    expected = h(f"{ha1}:{NONCE}:{items.get('nc')}:{items.get('cnonce')}:{items.get('qop')}:{ha2}")
    return items.get("response") == expected


async def http_connect(reader, writer, first, mode):
    head = first + await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    method, target, version = lines[0].split(" ")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    authorization = headers.get("proxy-authorization", "")
    if mode == "auth":
        expected = "Basic " + base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
        if authorization != expected:
            body = b"<html>auth</html>"
            writer.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                         b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
            await writer.drain()
            return
    if mode == "digest":
        while not (authorization.startswith("Digest ") and digest_ok(authorization[7:], target)):
            if authorization:
                writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                await writer.drain()
                return
            writer.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Digest realm=\"proxy\", qop=\"auth\", nonce=\"" +
                         NONCE.encode() + b"\", opaque=\"0p\"\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\n"
                         b"6\r\n<html>\r\n7\r\n</html>\r\n0\r\n\r\n")
            await writer.drain()
            head = await reader.readuntil(b"\r\n\r\n")
            authorization = ""
            for line in head.decode("latin-1").split("\r\n"):
                if line.lower().startswith("proxy-authorization:"):
                    authorization = line.split(":", 1)[1].strip()
            if not authorization:
                return
    host, _, port = target.rpartition(":")
    if args.record:
        with open(args.record, "a") as f:
            f.write(target + "\n")
        if host.strip("[]") not in ("127.0.0.1", "::1", "localhost"):
            writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            await writer.drain()
            return
    try:
        target_reader, target_writer = await open_target(host.strip("[]"), int(port))
    except OSError:
        writer.write(b"HTTP/1.1 502 Bad Gateway\r\n\r\n")
        await writer.drain()
        return
    writer.write(b"HTTP/1.1 200 Connection established\r\nVia: proxy-peer\r\n\r\n")
    await writer.drain()
    await relay(reader, writer, target_reader, target_writer)


def handler(mode):
    async def handle(reader, writer):
        touch()
        try:
            if mode == "silent":
                await reader.read()
                return
            first = await reader.readexactly(1)
            if mode == "closing":
                return
            if first == b"\x04":
                await socks4(reader, writer, first)
            elif first == b"\x05":
                await socks5(reader, writer, mode == "auth")
            else:
                await http_connect(reader, writer, first, mode)
        except (asyncio.IncompleteReadError, ConnectionError, OSError, ValueError):
            pass
        finally:
            try:
                writer.close()
            except OSError:
                pass
            touch()

    return handle


async def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--record")
    args = parser.parse_args()
    touch()
    ports = []
    for mode in ("open", "auth", "digest", "silent", "closing"):
        server = await asyncio.start_server(handler(mode), "127.0.0.1", 0)
        ports.append(server.sockets[0].getsockname()[1])
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(" ".join(str(p) for p in ports) + " %d\n" % os.getpid())
    os.replace(tmp, args.port_file)
    while asyncio.get_running_loop().time() - last_activity < args.idle:
        await asyncio.sleep(0.5)


if __name__ == "__main__":
    asyncio.run(main())
