#!/bin/sh
# Two ffdhe2048 keys made by openssl and the secret `openssl pkeyutl -derive` computes from the
# first one's private key and the second one's public key, padded to the size of p (without
# dh_pad openssl drops leading zero bytes). Prints p, the first key's private value, the second
# key's public value and the secret, in hexadecimal, one a line.
set -e
dir=$1
openssl genpkey -algorithm DH -pkeyopt group:ffdhe2048 -out "$dir/a.pem" 2>/dev/null
openssl genpkey -algorithm DH -pkeyopt group:ffdhe2048 -out "$dir/b.pem" 2>/dev/null
openssl pkey -in "$dir/b.pem" -pubout -out "$dir/b.pub" 2>/dev/null
openssl pkeyutl -derive -inkey "$dir/a.pem" -peerkey "$dir/b.pub" -pkeyopt dh_pad:1 \
  -out "$dir/secret.bin"
/usr/bin/python3 - "$dir" <<'PY'
import sys
from cryptography.hazmat.primitives import serialization
d = sys.argv[1]
a = serialization.load_pem_private_key(open(d + "/a.pem", "rb").read(), None)
b = serialization.load_pem_public_key(open(d + "/b.pub", "rb").read())
h = lambda x: format(x, "x")
print(h(a.parameters().parameter_numbers().p))
print(h(a.private_numbers().x))
print(h(b.public_numbers().y))
print(open(d + "/secret.bin", "rb").read().hex())
PY
