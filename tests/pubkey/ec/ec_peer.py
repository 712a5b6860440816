#!/usr/bin/python3
"""The peers of the EC interoperation test: openssl's command line and python3-cryptography.

  ec_peer.py keys DIR CURVE...
      For each curve: a key from `openssl ecparam -genkey`, a DER signature of a message by
      `openssl dgst -sign`, and the point compressed by `openssl ec -conv_form compressed`; and,
      on the curves cryptography knows, a key and a signature of the message's SHA-256 from
      cryptography. One line each:  curve source d x y message signature compressed ('-' none).
  ec_peer.py check DIR FILE
      FILE lines:  curve source peer_d our_x our_y message our_signature our_z
      Our signature is verified by the peer that made the key, and the peer derives Z from its
      key and our point. Prints one line a case:  curve source verified derived."""
import hashlib
import os
import subprocess
import sys

try:
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import ec, utils
    HAVE_CRYPTOGRAPHY = True
except ImportError:
    HAVE_CRYPTOGRAPHY = False

OPENSSL_NAMES = {"secp256r1": "prime256v1"}
PY_CURVES = {"secp256r1": "SECP256R1", "secp384r1": "SECP384R1", "secp521r1": "SECP521R1",
             "secp256k1": "SECP256K1", "brainpoolp256r1": "BrainpoolP256R1",
             "brainpoolp384r1": "BrainpoolP384R1", "brainpoolp512r1": "BrainpoolP512R1"}


def openssl_name(curve):
    if curve.startswith("brainpool"):
        return "brainpoolP" + curve[len("brainpoolp"):]
    return OPENSSL_NAMES.get(curve, curve)


def run(*args, data=None):
    return subprocess.run(["openssl"] + list(args), input=data, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def message(curve):
    return ("interoperation message of " + curve).encode()


def key_numbers(pem_path):
    """d and the uncompressed point of a PEM key, from `openssl ec -text`."""
    text = run("ec", "-in", pem_path, "-text", "-noout").decode()
    blocks, current = {}, None
    for line in text.splitlines():
        if line.startswith("priv:"):
            current = blocks.setdefault("priv", [])
        elif line.startswith("pub:"):
            current = blocks.setdefault("pub", [])
        elif line.startswith(" ") and current is not None:
            current.append(line.strip().replace(":", ""))
        else:
            current = None
    return int("".join(blocks["priv"]), 16), bytes.fromhex("".join(blocks["pub"]))


def der_len(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def der(tag, body):
    return bytes([tag]) + der_len(len(body)) + body


def spki(curve, point):
    """A SubjectPublicKeyInfo DER of a named-curve point."""
    curve_oid = run("ecparam", "-name", openssl_name(curve), "-outform", "DER")
    algorithm = der(0x30, bytes.fromhex("06072a8648ce3d0201") + curve_oid)
    return der(0x30, algorithm + der(0x03, b"\x00" + point))


def keys(directory, curves):
    for curve in curves:
        size = None
        pem = os.path.join(directory, curve + ".pem")
        run("ecparam", "-genkey", "-name", openssl_name(curve), "-noout", "-out", pem)
        d, point = key_numbers(pem)
        size = (len(point) - 1) // 2
        msg_path = os.path.join(directory, curve + ".msg")
        with open(msg_path, "wb") as f:
            f.write(message(curve))
        sig = run("dgst", "-sha256", "-sign", pem, msg_path)
        pub = run("ec", "-in", pem, "-pubout", "-conv_form", "compressed", "-outform", "DER")
        compressed = pub[-(size + 1):]
        print(curve, "openssl", "%x" % d, point[1:1 + size].hex(), point[1 + size:].hex(),
              message(curve).hex(), sig.hex(), compressed.hex())
        if HAVE_CRYPTOGRAPHY and curve in PY_CURVES:
            key = ec.generate_private_key(getattr(ec, PY_CURVES[curve])())
            numbers = key.private_numbers()
            digest = hashlib.sha256(message(curve)).digest()
            sig = key.sign(digest, ec.ECDSA(utils.Prehashed(hashes.SHA256())))
            print(curve, "python", "%x" % numbers.private_value,
                  "%0*x" % (2 * size, numbers.public_numbers.x),
                  "%0*x" % (2 * size, numbers.public_numbers.y), message(curve).hex(), sig.hex(),
                  "-")


def check(directory, path):
    for index, line in enumerate(open(path)):
        curve, source, peer_d, our_x, our_y, msg, our_sig, our_z = line.split()
        point = b"\x04" + bytes.fromhex(our_x) + bytes.fromhex(our_y)
        sig = bytes.fromhex(our_sig)
        if source == "openssl":
            pub_path = os.path.join(directory, "%d.pub.der" % index)
            with open(pub_path, "wb") as f:
                f.write(spki(curve, point))
            msg_path = os.path.join(directory, "%d.msg" % index)
            sig_path = os.path.join(directory, "%d.sig" % index)
            with open(msg_path, "wb") as f:
                f.write(bytes.fromhex(msg))
            with open(sig_path, "wb") as f:
                f.write(sig)
            verified = subprocess.run(
                ["openssl", "dgst", "-sha256", "-verify", pub_path, "-keyform", "DER",
                 "-signature", sig_path, msg_path], stdout=subprocess.PIPE,
                stderr=subprocess.PIPE).returncode == 0
            z = run("pkeyutl", "-derive", "-inkey", os.path.join(directory, curve + ".pem"),
                    "-peerkey", pub_path, "-peerform", "DER")
        else:
            py_curve = getattr(ec, PY_CURVES[curve])()
            size = len(bytes.fromhex(our_x))
            public = ec.EllipticCurvePublicNumbers(int(our_x, 16), int(our_y, 16),
                                                   py_curve).public_key()
            try:
                public.verify(sig, hashlib.sha256(bytes.fromhex(msg)).digest(),
                              ec.ECDSA(utils.Prehashed(hashes.SHA256())))
                verified = True
            except Exception:
                verified = False
            private = ec.derive_private_key(int(peer_d, 16), py_curve)
            z = private.exchange(ec.ECDH(), public)
            z = z.rjust(size, b"\x00")
        print(curve, source, "verified" if verified else "refused",
              "same-z" if z.hex() == our_z else "other-z:" + z.hex())


if __name__ == "__main__":
    if sys.argv[1] == "keys":
        keys(sys.argv[2], sys.argv[3:])
    else:
        check(sys.argv[2], sys.argv[3])
