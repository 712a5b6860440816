"""Real NTLM servers for the own NTLM client, one exchange each.

    ntlm_peer.py SERVER --user U --domain D --password P -- CLIENT_COMMAND...

SERVER is the acceptor that checks the client's AUTHENTICATE:
  impacket    a CHALLENGE written with impacket.ntlm's structures (server and domain names, a time
              stamp pair); impacket parses the client's NEGOTIATE and AUTHENTICATE, and the
              responses are recomputed from the known password: NTLMv2 with hmac/MD5 and an MD4 of
              this file (hashlib under OpenSSL 3 has none) beside impacket's NTOWFv2, NTLMv1 with
              impacket's NTOWFv1/LMOWFv1 and get_ntlmv1_response
  ntlm_auth   Samba's ntlm_auth --helper-protocol=squid-2.5-ntlmssp with the account as its local
              password (YR, TT, KK lines)
  gssntlmssp  gss-ntlmssp through python3-gssapi (mech 1.3.6.1.4.1.311.2.2.10), the account in an
              NTLM_USER_FILE of its own

The client is run twice with NTLM_PEER_STEP=negotiate, then =authenticate and NTLM_PEER_CHALLENGE
(base64); each run writes its token in base64 to the file NTLM_PEER_OUT. With --one-process it is
run once with NTLM_PEER_STEP=both and NTLM_PEER_DIR: it writes "negotiate" there, waits for
"challenge" and writes "authenticate".
--hex gives the user and password as the hexadecimal of their UTF-8 (a Windows program's command
line is converted from the ANSI code page on its way here).
Prints "AF <user>" or "NA <reason>" and exits 0 (accepted), 1 (refused) or 2 (the exchange broke).
"""
import argparse
import base64
import hashlib
import hmac
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def md4(data):
    """MD4 (RFC 1320)."""
    def f(x, y, z):
        return (x & y) | (~x & z)

    def g(x, y, z):
        return (x & y) | (x & z) | (y & z)

    def h(x, y, z):
        return x ^ y ^ z

    def rotl(v, s):
        v &= 0xFFFFFFFF
        return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF

    message = bytearray(data)
    length = len(data) * 8
    message.append(0x80)
    while len(message) % 64 != 56:
        message.append(0)
    message += struct.pack("<Q", length)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for chunk in range(0, len(message), 64):
        x = struct.unpack("<16I", bytes(message[chunk:chunk + 64]))
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            if i % 4 == 0:
                a = rotl(a + f(b, c, d) + x[k], s)
            elif i % 4 == 1:
                d = rotl(d + f(a, b, c) + x[k], s)
            elif i % 4 == 2:
                c = rotl(c + f(d, a, b) + x[k], s)
            else:
                b = rotl(b + f(c, d, a) + x[k], s)
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            if i % 4 == 0:
                a = rotl(a + g(b, c, d) + x[k] + 0x5A827999, s)
            elif i % 4 == 1:
                d = rotl(d + g(a, b, c) + x[k] + 0x5A827999, s)
            elif i % 4 == 2:
                c = rotl(c + g(d, a, b) + x[k] + 0x5A827999, s)
            else:
                b = rotl(b + g(c, d, a) + x[k] + 0x5A827999, s)
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k, s = order[i], (3, 9, 11, 15)[i % 4]
            if i % 4 == 0:
                a = rotl(a + h(b, c, d) + x[k] + 0x6ED9EBA1, s)
            elif i % 4 == 1:
                d = rotl(d + h(a, b, c) + x[k] + 0x6ED9EBA1, s)
            elif i % 4 == 2:
                c = rotl(c + h(d, a, b) + x[k] + 0x6ED9EBA1, s)
            else:
                b = rotl(b + h(c, d, a) + x[k] + 0x6ED9EBA1, s)
        a, b, c, d = [(v + w) & 0xFFFFFFFF for v, w in ((a, aa), (b, bb), (c, cc), (d, dd))]
    return struct.pack("<4I", a, b, c, d)


assert md4(b"").hex() == "31d6cfe0d16ae931b73c59d7e0c089c0"
assert md4(b"abc").hex() == "a448017aaf21d8525fc10ae87aa6729d"


class Client:
    """The client program: run once per message, or (one_process) once for the whole exchange,
    when it keeps a security context between the messages (SSPI)."""

    def __init__(self, command, one_process):
        self.command = command
        self.one_process = one_process
        self.dir = tempfile.mkdtemp(prefix="ntlm-peer-")
        self.process = None

    def wait_file(self, name):
        path = os.path.join(self.dir, name)
        deadline = time.time() + 60
        while not os.path.exists(path):
            if time.time() > deadline or (self.process and self.process.poll() is not None
                                          and not os.path.exists(path)):
                raise RuntimeError("the client wrote no %s" % name)
            time.sleep(0.02)
        with open(path, "rb") as f:
            text = f.read().strip()
        if text.startswith(b"ERROR"):
            raise RuntimeError(text.decode(errors="replace"))
        return base64.b64decode(text)

    def step(self, name, challenge=None):
        if self.one_process:
            if name == "negotiate":
                env = dict(os.environ, NTLM_PEER_STEP="both", NTLM_PEER_DIR=self.dir)
                self.process = subprocess.Popen(self.command, env=env, stdout=subprocess.DEVNULL)
            else:
                # Written under another name first, so the client never reads half a file.
                partial = os.path.join(self.dir, "challenge.part")
                with open(partial, "wb") as f:
                    f.write(base64.b64encode(challenge) + b"\n")
                os.rename(partial, os.path.join(self.dir, "challenge"))
            return self.wait_file(name)
        out = os.path.join(self.dir, name)
        env = dict(os.environ, NTLM_PEER_STEP=name, NTLM_PEER_OUT=out)
        if challenge is not None:
            env["NTLM_PEER_CHALLENGE"] = base64.b64encode(challenge).decode()
        subprocess.run(self.command, env=env, stdout=subprocess.DEVNULL, check=False, timeout=60)
        return self.wait_file(name)

    def close(self):
        if self.process:
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def impacket_server(args, client):
    from impacket import ntlm

    negotiate_bytes = client.step("negotiate")
    negotiate = ntlm.NTLMAuthNegotiate()
    negotiate.fromString(negotiate_bytes)
    server_challenge = os.urandom(8)
    pairs = ntlm.AV_PAIRS()
    pairs[ntlm.NTLMSSP_AV_DOMAINNAME] = args.domain.encode("utf-16-le")
    pairs[ntlm.NTLMSSP_AV_HOSTNAME] = b"S\0R\0V\0"
    pairs[ntlm.NTLMSSP_AV_DNS_DOMAINNAME] = b"d\0.\0t\0e\0s\0t\0"
    pairs[ntlm.NTLMSSP_AV_DNS_HOSTNAME] = b"s\0.\0d\0.\0t\0e\0s\0t\0"
    stamp = (int(time.time()) + 11644473600) * 10000000
    pairs[ntlm.NTLMSSP_AV_TIME] = struct.pack("<Q", stamp)
    flags = (ntlm.NTLMSSP_NEGOTIATE_UNICODE | ntlm.NTLMSSP_REQUEST_TARGET | ntlm.NTLMSSP_NEGOTIATE_NTLM
             | ntlm.NTLMSSP_NEGOTIATE_TARGET_INFO | ntlm.NTLMSSP_NEGOTIATE_VERSION)
    if args.ess:
        flags |= ntlm.NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY
    name = args.domain.encode("utf-16-le")
    info = pairs.getData()
    challenge_bytes = (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", len(name), len(name), 56)
                       + struct.pack("<I", flags) + server_challenge + b"\0" * 8
                       + struct.pack("<HHI", len(info), len(info), 56 + len(name))
                       + b"\x0a\x00\x63\x45\x00\x00\x00\x0f" + name + info)
    # impacket reads the CHALLENGE back as written.
    check = ntlm.NTLMAuthChallenge()
    check.fromString(challenge_bytes)
    if check["challenge"] != server_challenge or check["TargetInfoFields"] != info:
        raise RuntimeError("impacket reads the CHALLENGE otherwise")
    auth_bytes = client.step("authenticate", challenge_bytes)
    auth = ntlm.NTLMAuthChallengeResponse()
    auth.fromString(auth_bytes)
    user = auth["user_name"].decode("utf-16-le")
    domain = auth["domain_name"].decode("utf-16-le")
    if args.own_layout:
        if struct.unpack("<I", auth_bytes[32:36])[0] != 72:
            return "NA payload does not start at 72"
        if negotiate["flags"] & 0xFFFFEFFF != 0xA2088207:
            return "NA negotiate flags %x" % negotiate["flags"]
    nt = auth["ntlm"]
    lm = auth["lanman"]
    password = args.password
    if len(nt) > 24:
        nt_hash = md4(password.encode("utf-16-le"))
        key = hmac.new(nt_hash, (user.upper() + domain).encode("utf-16-le"), "md5").digest()
        if key != ntlm.NTOWFv2(user, password, domain):
            return "NA NTOWFv2 differs from impacket's"
        blob = nt[16:]
        if blob[:2] != b"\x01\x01" or blob[28:28 + len(info) - 4] != info[:-4]:
            return "NA blob does not carry the server's pairs"
        proof = hmac.new(key, server_challenge + blob, "md5").digest()
        if proof != nt[:16] or ntlm.hmac_md5(key, server_challenge + blob) != proof:
            return "NA wrong NTLMv2 response"
        # A client that saw the server's time stamp may send 24 zero bytes instead ([MS-NLMP] 3.1.5.1.2).
        if lm and lm != b"\0" * 24 and hmac.new(key, server_challenge + lm[16:], "md5").digest() != lm[:16]:
            return "NA wrong LMv2 response"
    elif auth["flags"] & ntlm.NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY:
        client_challenge = lm[:8]
        digest = hashlib.md5(server_challenge + client_challenge).digest()[:8]
        if nt != ntlm.get_ntlmv1_response(ntlm.NTOWFv1(password), digest) or lm[8:] != b"\0" * 16:
            return "NA wrong NTLMv1 response (extended session security)"
    else:
        if nt != ntlm.get_ntlmv1_response(ntlm.NTOWFv1(password), server_challenge):
            return "NA wrong NTLMv1 response"
        if lm != ntlm.get_ntlmv1_response(ntlm.LMOWFv1(password), server_challenge):
            return "NA wrong LM response"
    if user.upper() != args.user.upper() or domain != args.domain:
        return "NA unknown user %s\\%s" % (domain, user)
    return "AF %s\\%s" % (domain, user)


def ntlm_auth_server(args, client):
    helper = subprocess.Popen(
        ["ntlm_auth", "--helper-protocol=squid-2.5-ntlmssp", "--username", args.user, "--domain",
         args.domain, "--password", args.password],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        helper.stdin.write(b"YR " + base64.b64encode(client.step("negotiate")) + b"\n")
        helper.stdin.flush()
        line = helper.stdout.readline().split()
        if not line or line[0] != b"TT":
            raise RuntimeError("ntlm_auth answered %r" % line)
        auth = client.step("authenticate", base64.b64decode(line[1]))
        helper.stdin.write(b"KK " + base64.b64encode(auth) + b"\n")
        helper.stdin.flush()
        return helper.stdout.readline().decode(errors="replace").strip()
    finally:
        helper.stdin.close()
        helper.wait(timeout=10)


def gssntlmssp_server(args, client):
    users = os.path.join(client.dir, "users")
    with open(users, "w", encoding="utf-8") as f:
        f.write("%s:%s:%s\n" % (args.domain, args.user, args.password))
    os.environ["NTLM_USER_FILE"] = users
    import gssapi

    mech = gssapi.OID.from_int_seq("1.3.6.1.4.1.311.2.2.10")
    creds = gssapi.Credentials(usage="accept", mechs=[mech])
    context = gssapi.SecurityContext(creds=creds, usage="accept")
    challenge = context.step(client.step("negotiate"))
    auth = client.step("authenticate", challenge)
    try:
        context.step(auth)
    except gssapi.exceptions.GSSError as e:
        return "NA " + str(e).replace("\n", " ")
    return "AF %s" % context.initiator_name if context.complete else "NA incomplete"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server", choices=["impacket", "ntlm_auth", "gssntlmssp"])
    parser.add_argument("--user", required=True)
    parser.add_argument("--domain", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--ess", action="store_true", help="impacket: offer extended session security")
    parser.add_argument("--own-layout", action="store_true",
                        help="impacket: the messages are the own client's (flags, payload at 72)")
    parser.add_argument("--hex", action="store_true",
                        help="user and password are given as the hexadecimal of their UTF-8")
    parser.add_argument("--one-process", action="store_true",
                        help="the client runs once and keeps its context between the messages")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    if args.hex:
        args.user = bytes.fromhex(args.user).decode()
        args.password = bytes.fromhex(args.password).decode()
    client = Client(args.command, args.one_process)
    servers = {"impacket": impacket_server, "ntlm_auth": ntlm_auth_server,
               "gssntlmssp": gssntlmssp_server}
    try:
        answer = servers[args.server](args, client)
    except Exception as e:  # the exchange itself broke
        print("ERROR %s" % e)
        return 2
    finally:
        client.close()
    print(answer)
    return 0 if answer.startswith("AF") else 1


if __name__ == "__main__":
    sys.exit(main())
