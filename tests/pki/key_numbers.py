"""Prints the numbers of a PEM private key as python3-cryptography loads it, one
name=hex line each (lower-case hex without leading zeros; raw keys as their bytes)."""
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, rsa

data = open(sys.argv[1], "rb").read()
password = sys.argv[2].encode() if len(sys.argv) > 2 else None
key = serialization.load_pem_private_key(data, password)


def out(name, value):
    print("%s=%x" % (name, value))


if isinstance(key, rsa.RSAPrivateKey):
    n = key.private_numbers()
    for name, value in (("n", n.public_numbers.n), ("e", n.public_numbers.e), ("d", n.d),
                        ("p", n.p), ("q", n.q), ("dp", n.dmp1), ("dq", n.dmq1), ("qi", n.iqmp)):
        out(name, value)
elif isinstance(key, dsa.DSAPrivateKey):
    n = key.private_numbers()
    pn = n.public_numbers.parameter_numbers
    for name, value in (("p", pn.p), ("q", pn.q), ("g", pn.g), ("y", n.public_numbers.y),
                        ("x", n.x)):
        out(name, value)
elif isinstance(key, ec.EllipticCurvePrivateKey):
    n = key.private_numbers()
    for name, value in (("d", n.private_value), ("x", n.public_numbers.x),
                        ("y", n.public_numbers.y)):
        out(name, value)
else:
    raw = serialization.Encoding.Raw
    print("rawPrivate=" + key.private_bytes(raw, serialization.PrivateFormat.Raw,
                                            serialization.NoEncryption()).hex())
    print("rawPublic=" + key.public_key().public_bytes(raw, serialization.PublicFormat.Raw).hex())
