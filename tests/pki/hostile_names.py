#!/usr/bin/python3
"""Writes a CA whose name constraints permit only attacker.com and leaves with hostile names for
the victim host (the second argument, bank.com when absent), each as NAME.pem (certificate) and
NAME.key (PKCS#8 key) in the folder given, and prints one line per certificate: its name and its
DER in base64. The "nullbyte" certificate stands for Python's
nullbytecert.pem: self-signed, with NUL bytes inside its common name and alternative names."""
import base64
import datetime
import ipaddress
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

folder = sys.argv[1]
victim = sys.argv[2] if len(sys.argv) > 2 else "bank.com"
now = datetime.datetime.now(datetime.timezone.utc)
start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=30)


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def utf8(text):
    data = text.encode()
    return bytes([0x0C, len(data)]) + data


def write(label, certificate, key):
    with open(f"{folder}/{label}.pem", "wb") as f:
        f.write(certificate.public_bytes(serialization.Encoding.PEM))
    with open(f"{folder}/{label}.key", "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    der = certificate.public_bytes(serialization.Encoding.DER)
    print(label, base64.b64encode(der).decode())


ca_key = ec.generate_private_key(ec.SECP256R1())
ca = (x509.CertificateBuilder().subject_name(name("Constrained CA")).issuer_name(name("Constrained CA"))
      .public_key(ca_key.public_key()).serial_number(1).not_valid_before(start).not_valid_after(end)
      .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
      .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                     critical=True)
      .add_extension(x509.NameConstraints([x509.DNSName("attacker.com")], None), critical=True)
      .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()), critical=False)
      .sign(ca_key, hashes.SHA256()))
write("ca", ca, ca_key)

upn = x509.ObjectIdentifier("1.3.6.1.4.1.311.20.2.3")
leaves = [
    ("nul", "leaf", [x509.DNSName(victim + "\0.attacker.com")]),
    ("comma", "leaf", [x509.DNSName(victim + ",dns:x.attacker.com")]),
    ("upn", "leaf", [x509.OtherName(upn, utf8("dns:" + victim)), x509.DNSName("x.attacker.com")]),
    ("cn", victim, None),
    ("cnallowed", "x.attacker.com", None),
    ("good", "leaf", [x509.DNSName("x.attacker.com")]),
]
for serial, (label, cn, names) in enumerate(leaves, start=2):
    key = ec.generate_private_key(ec.SECP256R1())
    builder = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(ca.subject)
               .public_key(key.public_key()).serial_number(serial).not_valid_before(start)
               .not_valid_after(end)
               .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()),
                              critical=False))
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
    write(label, builder.sign(ca_key, hashes.SHA256()), key)

# Python's nullbytecert.pem, made anew: the same names with their NUL bytes.
key = ec.generate_private_key(ec.SECP256R1())
subject = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "US"),
                     x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Python Software Foundation"),
                     x509.NameAttribute(NameOID.COMMON_NAME, "null.python.org\0example.org"),
                     x509.NameAttribute(NameOID.EMAIL_ADDRESS, "python-dev@python.org")])
names = [x509.DNSName("altnull.python.org\0example.com"),
         x509.RFC822Name._init_without_validation("null@python.org\0user@example.org"),
         x509.UniformResourceIdentifier._init_without_validation("http://null.python.org\0http://example.org"),
         x509.IPAddress(ipaddress.ip_address("192.0.2.1")),
         x509.IPAddress(ipaddress.ip_address("2001:db8::1"))]
nullbyte = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
            .public_key(key.public_key()).serial_number(99).not_valid_before(start)
            .not_valid_after(end)
            .add_extension(x509.SubjectAlternativeName(names), critical=False)
            .sign(key, hashes.SHA256()))
write("nullbyte", nullbyte, key)
