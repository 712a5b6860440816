"""Runs one TLS session between openssl s_client and openssl s_server through a loopback relay
that records the bytes of both directions.

openssl_session.py DIR CIPHER VERSION   (VERSION: tls1, tls1_1, tls1_2, tls1_3; for TLS 1.3
CIPHER names a TLS 1.3 suite)
Writes DIR/c2s.bin, DIR/s2c.bin (the raw streams) and DIR/keylog.txt (s_client's key log).
The client sends an HTTP/1.0 request; s_server answers through -www with a page.
"""
import os
import socket
import subprocess
import sys
import threading
import time

out, cipher, version = sys.argv[1], sys.argv[2], sys.argv[3]
key, cert = os.path.join(out, "key.pem"), os.path.join(out, "cert.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                "-out", cert, "-days", "1", "-subj", "/CN=localhost"], check=True,
               capture_output=True)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


server_port = free_port()
suite_option = (["-ciphersuites", cipher] if version == "tls1_3"
                else ["-cipher", cipher + ":@SECLEVEL=0"])
server = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % server_port,
                           "-key", key, "-cert", cert] + suite_option +
                          ["-" + version, "-www", "-naccept", "1", "-quiet"],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
relay_port = listener.getsockname()[1]
streams = {"c2s": bytearray(), "s2c": bytearray()}


def pump(src, dst, name):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            streams[name] += data
            dst.sendall(data)
    except OSError:
        pass
    for s in (dst,):
        try:
            s.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def relay():
    client, _ = listener.accept()
    for _ in range(200):
        try:
            upstream = socket.create_connection(("127.0.0.1", server_port))
            break
        except OSError:
            time.sleep(0.05)
    else:
        client.close()
        return
    for s in (client, upstream):
        s.settimeout(20)
    threads = [threading.Thread(target=pump, args=(client, upstream, "c2s"), daemon=True),
               threading.Thread(target=pump, args=(upstream, client, "s2c"), daemon=True)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


listener.settimeout(20)
relay_thread = threading.Thread(target=relay, daemon=True)
relay_thread.start()
keylog = os.path.join(out, "keylog.txt")
client = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % relay_port] +
                        suite_option + ["-" + version, "-keylogfile", keylog, "-quiet",
                                        "-ign_eof"],
                        input=b"GET / HTTP/1.0\r\n\r\n", capture_output=True, timeout=30)
relay_thread.join(timeout=30)
server.kill()
for name, data in streams.items():
    with open(os.path.join(out, name + ".bin"), "wb") as f:
        f.write(bytes(data))
