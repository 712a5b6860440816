#!/bin/bash
# A CA for the revocation tests, made in the current directory: root, CA, leaves (good, revoked,
# unknown to the CA, one with an LDAP OCSP location only, an OCSP-signing delegate), CRLs
# (current, out of date, signed by another key with the CA's name, the root's own, and the CA's
# with extensions of the list or an entry that make them less than a complete list), a stale
# OCSP answer, and
# loopback servers: python3's http.server for the CRLs and the CA certificate, and three OCSP
# responders (the CA, its delegate, a foreign signer). Ports go to *.port, process ids to pids.
# "revocation_ca.sh stop", in the same directory, ends those servers.
set -e
if [ "${1-}" = stop ]; then
  # Only a process still running in this directory is one of ours: the id of a server that
  # ended may belong to another program by now.
  here=$(pwd -P)
  for p in $(cat pids 2>/dev/null); do
    if [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$here" ]; then kill "$p" 2>/dev/null || true; fi
  done
  exit 0
fi
# The servers come first: each binds a port of its own and writes it to its *.port file, so the
# CA can name them. They read their files at each request.
start() { setsid "$@" >/dev/null 2>&1 < /dev/null & echo $! >> pids; }
R="/usr/bin/python3 $(dirname "$0")/ocsp_responder.py"
start $R --files http.port
start $R ocsp.port -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -nmin 10
start $R delegate.port -index index.txt -rsigner delegate.pem -rkey delegate.key -CA ca.pem -nmin 10
start $R foreign.port -index index.txt -rsigner foreign.pem -rkey foreign.key -CA ca.pem -nmin 10
for i in $(seq 100); do
  [ -s http.port ] && [ -s ocsp.port ] && [ -s delegate.port ] && [ -s foreign.port ] && break
  sleep 0.1
done
P=$(cat http.port); O=$(cat ocsp.port); D=$(cat delegate.port); F=$(cat foreign.port)
cat > ca.cnf <<EOC
[req]
distinguished_name = dn
[dn]
[ca]
default_ca = own
[own]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
crlnumber = crlnumber
default_md = sha256
policy = any
default_days = 30
default_crl_days = 7
unique_subject = no
[any]
commonName = supplied
[caext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:localhost
crlDistributionPoints = URI:ldap://127.0.0.1:1/cn=ca, URI:http://127.0.0.1:$P/ca.crl
authorityInfoAccess = OCSP;URI:http://127.0.0.1:$O, caIssuers;URI:http://127.0.0.1:$P/ca.der
[ldaponly]
basicConstraints = CA:FALSE
authorityInfoAccess = OCSP;URI:ldap://127.0.0.1:1/ocsp
[ocsp]
basicConstraints = CA:FALSE
extendedKeyUsage = OCSPSigning
[rootca]
database = root-index.txt
crlnumber = root-crlnumber
default_md = sha256
default_crl_days = 7
[crl_delta]
2.5.29.27 = critical, DER:02:01:01
[crl_unknown]
1.3.6.1.4.1.55555.1 = critical, DER:05:00
[crl_onlyca]
issuingDistributionPoint = critical, @idp_onlyca
[idp_onlyca]
onlyCA = TRUE
[crl_otherpoint]
issuingDistributionPoint = critical, @idp_otherpoint
[idp_otherpoint]
fullname = URI:http://127.0.0.1:1/elsewhere.crl
[crl_scoped]
issuingDistributionPoint = critical, @idp_scoped
[idp_scoped]
fullname = URI:http://127.0.0.1:$P/scoped.crl
onlyuser = TRUE
EOC
: > index.txt; echo 1000 > serial; echo 01 > crlnumber; : > root-index.txt; echo 01 > root-crlnumber
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Revocation Root" -days 30 -config ca.cnf -extensions caext 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout ca.key -out ca.csr -subj "/CN=Revocation CA" -config ca.cnf 2>/dev/null
openssl x509 -req -in ca.csr -CA root.pem -CAkey root.key -set_serial 5 -out ca.pem -days 30 -extfile ca.cnf -extensions caext 2>/dev/null
openssl x509 -in ca.pem -outform DER -out ca.der
for n in good revoked ldaponly delegate; do
  ext=leaf; [ $n = ldaponly ] && ext=ldaponly; [ $n = delegate ] && ext=ocsp
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $n.key -out $n.csr -subj "/CN=$n.example" -config ca.cnf 2>/dev/null
  openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in $n.csr -out $n.pem -extensions $ext 2>/dev/null
done
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout unknown.key -out unknown.csr -subj "/CN=unknown.example" -config ca.cnf 2>/dev/null
openssl x509 -req -in unknown.csr -CA ca.pem -CAkey ca.key -set_serial 0x77 -out unknown.pem -days 30 -extfile ca.cnf -extensions leaf 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout foreign.key -out foreign.pem -subj "/CN=Foreign Responder" -days 30 -config ca.cnf -extensions ocsp 2>/dev/null
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -revoke revoked.pem -crl_reason keyCompromise 2>/dev/null
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -gencrl -out ca.crl.pem 2>/dev/null
openssl crl -in ca.crl.pem -outform DER -out ca.crl
faketime '2020-01-01 00:00:00' openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -gencrl -out old.crl.pem 2>/dev/null
openssl crl -in old.crl.pem -outform DER -out old.crl
# The root's own list: valid, current, and naming nothing.
openssl ca -batch -config ca.cnf -name rootca -cert root.pem -keyfile root.key -gencrl -out root.crl.pem 2>/dev/null
openssl crl -in root.crl.pem -outform DER -out root.crl
# The CA's list (naming the revoked leaf) as a delta, with an unknown critical extension, for CA
# certificates only, for another distribution point, and for this point and end certificates.
for n in delta unknown onlyca otherpoint scoped; do
  openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -gencrl -crlexts crl_$n -out $n.crl.pem 2>/dev/null
  openssl crl -in $n.crl.pem -outform DER -out $n.crl
done
# The CA's list whose entry for the revoked leaf carries an unknown critical extension.
/usr/bin/python3 - <<'EOP'
import datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
ca = x509.load_pem_x509_certificate(open("ca.pem", "rb").read())
key = serialization.load_pem_private_key(open("ca.key", "rb").read(), None)
revoked = x509.load_pem_x509_certificate(open("revoked.pem", "rb").read())
now = datetime.datetime.now(datetime.timezone.utc)
unknown = x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.4.1.55555.2"), b"\x05\x00")
entry = (x509.RevokedCertificateBuilder().serial_number(revoked.serial_number)
         .revocation_date(now).add_extension(unknown, critical=True).build())
crl = (x509.CertificateRevocationListBuilder().issuer_name(ca.subject).last_update(now)
       .next_update(now + datetime.timedelta(days=7)).add_revoked_certificate(entry)
       .sign(key, hashes.SHA256()))
open("entry.crl", "wb").write(crl.public_bytes(serialization.Encoding.DER))
EOP
# The same issuer name, another key.
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -subj "/CN=Revocation CA" -days 30 -config ca.cnf -extensions caext 2>/dev/null
openssl ca -batch -config ca.cnf -cert other.pem -keyfile other.key -gencrl -out other.crl.pem 2>/dev/null
openssl crl -in other.crl.pem -outform DER -out other.crl
# An answer made long ago, replayed later.
openssl ocsp -issuer ca.pem -cert good.pem -no_nonce -reqout stale.req 2>/dev/null
faketime '2020-01-01 00:00:00' openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin stale.req -respout stale.resp -ndays 1 2>/dev/null
ready() {
  curl -sf -o /dev/null http://127.0.0.1:$P/ca.der || return 1
  for p in $O $D $F; do (: > /dev/tcp/127.0.0.1/$p) 2>/dev/null || return 1; done
}
for i in $(seq 100); do ready && exit 0; sleep 0.1; done
exit 1
