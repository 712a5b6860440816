"""The server side of SASL GSSAPI (RFC 4752) over python3-gssapi with Kerberos, one exchange.

    sasl_gssapi_peer.py DIR -- CLIENT_COMMAND...

The client runs with NTLM_PEER_DIR=DIR: it writes its first token in base64 to DIR/first, waits
for the server's wrapped security-layer offer in DIR/offer and may write its wrapped reply to
DIR/reply. The acceptor's keys come from KRB5_KTNAME. The client's standard output is printed,
then "REPLY <hex>" with the unwrapped reply, or "NO REPLY".
"""
import base64
import os
import subprocess
import sys
import time

import gssapi


def wait_file(path, process):
    deadline = time.time() + 60
    while not os.path.exists(path):
        if time.time() > deadline or process.poll() is not None:
            return None
        time.sleep(0.02)
    with open(path, "rb") as f:
        return base64.b64decode(f.read().strip())


def main():
    directory = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    env = dict(os.environ, NTLM_PEER_DIR=directory)
    client = subprocess.Popen(command, env=env, stdout=subprocess.PIPE)
    first = wait_file(os.path.join(directory, "first"), client)
    if first is None:
        print(client.communicate(timeout=60)[0].decode(errors="replace"))
        print("NO FIRST TOKEN")
        return 1
    context = gssapi.SecurityContext(usage="accept")
    context.step(first)
    # Security layer 1 (none) offered, with a maximum message size of 4096.
    offer = context.wrap(b"\x01\x00\x10\x00", False).message
    partial = os.path.join(directory, "offer.part")
    with open(partial, "wb") as f:
        f.write(base64.b64encode(offer) + b"\n")
    os.rename(partial, os.path.join(directory, "offer"))
    out = client.communicate(timeout=60)[0].decode(errors="replace")
    print(out.strip())
    path = os.path.join(directory, "reply")
    if not os.path.exists(path):
        print("NO REPLY")
        return 0
    with open(path, "rb") as f:
        reply = context.unwrap(base64.b64decode(f.read().strip())).message
    print("REPLY " + reply.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
