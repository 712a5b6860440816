"""Prints the parts of an RSA private key PEM as hex: n e d p q."""
import sys

from cryptography.hazmat.primitives import serialization

n = serialization.load_pem_private_key(open(sys.argv[1], "rb").read(), None).private_numbers()
print(" ".join("%x" % v for v in (n.public_numbers.n, n.public_numbers.e, n.d, n.p, n.q)))
