"""Finite-field DH helper of the key-exchange tests, on python3-cryptography.

dh_peer.py params KEY.pem            -> "P_HEX Y_HEX" of an openssl DH key
dh_peer.py spki KEY.pem Y_HEX OUT.der -> writes our public value Y as a DER public key with
                                        the parameters of KEY.pem
"""
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dh

key = serialization.load_pem_private_key(open(sys.argv[2], "rb").read(), None)
numbers = key.private_numbers().public_numbers
if sys.argv[1] == "params":
    print("%x %x" % (numbers.parameter_numbers.p, numbers.y))
else:
    ours = dh.DHPublicNumbers(int(sys.argv[3], 16), numbers.parameter_numbers).public_key()
    open(sys.argv[4], "wb").write(ours.public_bytes(serialization.Encoding.DER,
                                                    serialization.PublicFormat.SubjectPublicKeyInfo))
