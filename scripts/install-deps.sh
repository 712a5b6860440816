#!/usr/bin/env bash
# Installs (as root, on Debian 12) everything the two builds and their tests need.
# Quick when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build ccache pkg-config git python3
  g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev
  zlib1g-dev
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32:i386
  openssl libssl-dev ca-certificates gnutls-bin
  # Revocation lists that are out of date (tests/pki/revocation_test.cpp).
  faketime
  # The 32-bit bench leg (scripts/bench32.sh): g++ -m32 and the i386 peers.
  g++-multilib libssl-dev:i386 zlib1g-dev:i386 libbenchmark-dev:i386 libxml2-dev:i386
  gzip pigz ncompress
  curl nginx-light
  # Proxies and authenticating servers of the firewall and HTTP authentication tests.
  apache2 apache2-utils squid tinyproxy dante-server microsocks
  python3-cryptography
  # The NTLM servers of the own NTLM client's tests (tests/peers/ntlm_peer.py): impacket's
  # reader, Samba's ntlm_auth (winbind) and gss-ntlmssp through python3-gssapi.
  python3-impacket winbind gss-ntlmssp python3-gssapi
  # apache2 answering the NTLM scheme through gss-ntlmssp (tests/net/http/http_client_daemon_ntlm_test.cpp).
  libapache2-mod-auth-gssapi
  # The throw-away Kerberos realm (tests/peers/krb5_realm.sh) and the i386 MIT libraries that
  # Wine's kerberos.so loads.
  krb5-kdc krb5-admin-server krb5-user libgssapi-krb5-2:i386 libkrb5-3:i386
  nodejs
  valgrind
  nghttp2-server nghttp2-client libnghttp2-dev python3-h2 python3-hpack python3-hyperframe
  unzip libxml2-utils libxml2-dev python3-lxml
  argon2 libargon2-dev python3-bcrypt openssh-client
  # The PuTTY key files (PPK, ssh.com private keys) of the SSH key tests.
  putty-tools
  # The PKCS#11 modules of the token tests: a software token (with pkcs11-tool from opensc),
  # opensc's module without a reader and p11-kit's client module.
  softhsm2 opensc p11-kit p11-kit-modules
  sharutils uudeview nkf
  # The fake OAuth server of the OAuth client tests (tests/peers/oauth_server.py).
  python3-oauthlib python3-jwt python3-jsonschema
  # The MIME benchmark peer.
  libgmime-3.0-dev
  # The Kerberos realm of the Kerberos tests (tests/peers/kdc_realm.sh): KDC, kadmin, kinit.
  krb5-user krb5-kdc krb5-admin-server
  # The SMTP server of the mailer client tests (tests/peers/smtp_peer.py) and swaks beside it.
  python3-aiosmtpd swaks
  # MIT's GSS-API mechanism on the other side of the Kerberos GSS tests (tests/peers/gss_peer.py).
  python3-gssapi
  # The UDP, resolver and raw-frame peers.
  socat python3-scapy python3-dnslib tcpdump tinyproxy iproute2 libpcap0.8:i386
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) != 0 ]]; then
    echo "install-deps: these packages are missing and need root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -q
  # With the recommended packages, as on the machines where the suite was made to pass.
  apt-get install -y -q "${missing[@]}"
fi

# The JavaScript peer of the EdDSA context and prehash tests (OpenSSL's command line signs pure
# EdDSA only), at a pinned version in a fixed place the tests know.
noble_dir=/opt/tavrel-npm
if ! grep -q '"version": "1.9.7"' "$noble_dir/node_modules/@noble/curves/package.json" 2>/dev/null; then
  if [[ $(id -u) != 0 ]]; then
    echo "install-deps: @noble/curves 1.9.7 is missing in $noble_dir and needs root" >&2
    exit 1
  fi
  npm install --prefix "$noble_dir" --no-audit --no-fund --no-save @noble/curves@1.9.7
fi

# The second ML-KEM peer, @noble/post-quantum at a pinned version, in a place of its own (its
# own @noble/curves would replace the pinned one above).
pq_dir=/opt/tavrel-npm-pq
if ! grep -q '"version": "0.5.2"' "$pq_dir/node_modules/@noble/post-quantum/package.json" 2>/dev/null; then
  if [[ $(id -u) != 0 ]]; then
    echo "install-deps: @noble/post-quantum 0.5.2 is missing in $pq_dir and needs root" >&2
    exit 1
  fi
  npm install --prefix "$pq_dir" --no-audit --no-fund --no-save @noble/post-quantum@0.5.2
fi

# The first ML-KEM peer: Python's cryptography with ML-KEM (48 or later, OpenSSL's ML-KEM
# inside) on the first python3 on PATH.
if ! python3 -c 'from cryptography.hazmat.primitives.asymmetric import mlkem' 2>/dev/null; then
  echo "install-deps: the first python3 on PATH has no cryptography with ML-KEM (48 or later)" >&2
  exit 1
fi

# The AWS signing oracle and the verifying SES front: botocore 1.43 and moto 5.2.1 on the first
# python3 on PATH (part of the machine image; Debian's python3-botocore and python3-moto are
# older). faketime, tinyproxy and openssl are Debian packages of the list above.
if ! python3 -c 'import botocore, moto, sys; sys.exit(not (botocore.__version__.startswith("1.43.") and moto.__version__ == "5.2.1"))' 2>/dev/null; then
  echo "install-deps: the first python3 on PATH needs botocore 1.43 and moto 5.2.1 (SES tests)" >&2
  exit 1
fi
