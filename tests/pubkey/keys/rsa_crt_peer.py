#!/usr/bin/python3
"""Prints d (mod lcm(p-1, q-1)), d (mod (p-1)(q-1)), dp, dq and qi of the RSA key given as e, p
and q in hexadecimal, as python3-cryptography computes them."""
import math
import sys

from cryptography.hazmat.primitives.asymmetric import rsa

e, p, q = (int(v, 16) for v in sys.argv[1:4])
lam = math.lcm(p - 1, q - 1)
d_lambda = pow(e, -1, lam)
d_phi = pow(e, -1, (p - 1) * (q - 1))
for v in (d_lambda, d_phi, rsa.rsa_crt_dmp1(d_phi, p), rsa.rsa_crt_dmq1(d_phi, q),
          rsa.rsa_crt_iqmp(p, q)):
    print("%x" % v)
