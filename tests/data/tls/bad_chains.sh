#!/bin/sh
# Bad server chains for the TLS client tests, made in the current directory with the OpenSSL
# CLI: a root and an intermediate under it, and below them leaves and CAs that each break one
# rule; LEAF.chain holds what a server sends after LEAF.pem. "past" certificates are made 400
# days back (faketime) with a validity of 30 days.
set -e
ca() { printf 'basicConstraints=critical,CA:TRUE%s\nkeyUsage=critical,keyCertSign,cRLSign\n' "$1"; }
leaf() { printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$1"; }
# sign NAME SUBJECT ISSUER EXTFILE [TIME-SHIFT DAYS]
sign() {
  openssl req -new -nodes -newkey rsa:2048 -subj "/CN=$2" -keyout $1.key -out $1.csr 2>/dev/null
  ${5:+faketime -f $5} openssl x509 -req -days ${6:-2} -set_serial $((serial+=1)) -in $1.csr \
    -CA $3.pem -CAkey $3.key -extfile $4 -out $1.pem 2>/dev/null
}
serial=100
openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj /CN=Bad-Chain-Root -set_serial 1 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout root.key -out root.pem 2>/dev/null
# The same names and serial as the root, another key.
openssl req -x509 -nodes -days 2 -newkey rsa:2048 -subj /CN=Bad-Chain-Root -set_serial 1 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout fakeroot.key -out fakeroot.pem 2>/dev/null
ca '' > ca.ext; ca ',pathlen:0' > ca0.ext; leaf DNS:localhost > leaf.ext
leaf DNS:*.example.test > wild.ext
(ca ''; printf 'nameConstraints=critical,permitted;DNS:allowed.test\n') > nc.ext
printf 'basicConstraints=critical,CA:FALSE\nsubjectAltName=DNS:localhost\n' > notca.ext
sign inter Bad-Chain-Intermediate root ca.ext
sign good localhost inter leaf.ext
sign expired localhost inter leaf.ext -400d 30
sign pastinter Bad-Chain-Past-Intermediate root ca.ext -400d 30
sign underpast localhost pastinter leaf.ext
sign wild localhost inter wild.ext
sign notca localhost inter notca.ext
sign undernotca localhost notca leaf.ext
sign inter0 Bad-Chain-Pathlen-0 root ca0.ext
sign inter1 Bad-Chain-Below-Pathlen inter0 ca.ext
sign deep localhost inter1 leaf.ext
sign ncinter Bad-Chain-Constrained root nc.ext
sign outside localhost ncinter leaf.ext
sign forged localhost fakeroot leaf.ext
cat inter.pem > good.chain; cat inter.pem > expired.chain; cat pastinter.pem > underpast.chain
cat inter.pem > wild.chain; cat notca.pem inter.pem > undernotca.chain
cat inter1.pem inter0.pem > deep.chain; cat ncinter.pem > outside.chain
cat fakeroot.pem > forged.chain
