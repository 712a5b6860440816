# Makes the key store inputs that no command line tool writes: DSA PUBLIC KEY and RSA PUBLIC KEY
# blocks (also under DEK-Info), a block of an unknown label under DEK-Info, a JWK with its x5c
# certificate, and XML key documents with and without keys. Run in the folder of the shell
# script's files; needs python3-cryptography.
import base64
import hashlib
import json
import os

from cryptography import x509
from cryptography.hazmat.primitives import padding, serialization
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def der_length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def der_integer(value):
    body = value.to_bytes(value.bit_length() // 8 + 1, "big")
    return b"\x02" + der_length(len(body)) + body


def der_sequence(*parts):
    body = b"".join(parts)
    return b"\x30" + der_length(len(body)) + body


def pem(label, der, headers=""):
    lines = [base64.b64encode(der[i:i + 48]).decode() for i in range(0, len(der), 48)]
    head = headers + "\n" if headers else ""
    return "-----BEGIN %s-----\n%s%s\n-----END %s-----\n" % (label, head, "\n".join(lines), label)


def dek_info(label, der, password, header_name="DEK-Info"):
    # The traditional scheme: key = MD5(password + salt) with the first 8 IV bytes as salt.
    iv = os.urandom(16)
    key = hashlib.md5(password + iv[:8]).digest()
    padder = padding.PKCS7(128).padder()
    plain = padder.update(der) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    body = encryptor.update(plain) + encryptor.finalize()
    headers = "Proc-Type: 4,ENCRYPTED\n%s: AES-128-CBC,%s\n" % (header_name, iv.hex().upper())
    return pem(label, body, headers)


def b64url(value):
    raw = value.to_bytes((value.bit_length() + 7) // 8, "big")
    return base64.urlsafe_b64encode(raw).rstrip(b"=").decode()


def write(name, text):
    with open(name, "w", newline="\n") as out:
        out.write(text)


dsa_key = serialization.load_pem_private_key(open("dsa.key", "rb").read(), None)
numbers = dsa_key.public_key().public_numbers()
dsa_public = der_sequence(der_integer(numbers.parameter_numbers.p),
                          der_integer(numbers.parameter_numbers.q),
                          der_integer(numbers.parameter_numbers.g), der_integer(numbers.y))
write("dsa-public.pem", pem("DSA PUBLIC KEY", dsa_public))
write("dsa-public-enc.pem", dek_info("DSA PUBLIC KEY", dsa_public, b"pw"))

rsa_public = open("mid-rsapub.der", "rb").read()
write("rsa-public-enc.pem", dek_info("RSA PUBLIC KEY", rsa_public, b"pw"))
write("rsa-public-xdek.pem", dek_info("RSA PUBLIC KEY", rsa_public, b"pw", "X-DEK-Info"))
write("unknown-enc.pem", dek_info("SOMETHING ELSE", b"\x05\x00", b"pw"))
write("unknown-badcipher.pem",
      pem("SOMETHING ELSE", b"\x00" * 16,
          "Proc-Type: 4,ENCRYPTED\nDEK-Info: NO-SUCH-CIPHER,00112233445566778899AABBCCDDEEFF\n"))

mid = x509.load_pem_x509_certificate(open("mid.pem", "rb").read())
mid_der = mid.public_bytes(serialization.Encoding.DER)
rsa = mid.public_key().public_numbers()
write("mid.jwk", json.dumps({"kty": "RSA", "n": b64url(rsa.n), "e": b64url(rsa.e),
                             "x5c": [base64.b64encode(mid_der).decode()]}))


def xml_number(value):
    return base64.b64encode(value.to_bytes((value.bit_length() + 7) // 8, "big")).decode()


write("keys.xml",
      "<?xml version=\"1.0\"?>\n<Keys><KeyInfo><X509Data><X509Certificate>%s</X509Certificate>"
      "</X509Data></KeyInfo><RSAKeyValue><Modulus>%s</Modulus><Exponent>%s</Exponent>"
      "</RSAKeyValue></Keys>\n" % (base64.b64encode(mid_der).decode(), xml_number(rsa.n),
                                   xml_number(rsa.e)))
write("nokeys.xml", "<?xml version=\"1.0\"?>\n<Settings><Name>none</Name><Empty/></Settings>\n")
