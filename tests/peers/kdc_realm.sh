#!/usr/bin/env bash
# kdc_realm.sh DIR [PORT|auto]: a throwaway MIT Kerberos realm EXAMPLE.COM in DIR, for the Kerberos
# tests. Makes the database with the principal user@EXAMPLE.COM (password "secret", every
# encryption type the tests read), bob@EXAMPLE.COM (password "preauth-secret", pre-authentication
# required) and the service HTTP/web.example.com, writes DIR/user.keytab
# and DIR/http.keytab; with a PORT, also starts krb5kdc on 127.0.0.1:PORT (UDP and TCP), takes a
# ticket-granting ticket with the user's keytab into DIR/ccache and prints the KDC's pid and
# port ("auto" takes a free port).
# DIR/krb5.conf and DIR/kdc.conf are the configuration of the realm.
set -euo pipefail
dir=$1
port=${2:-}
mkdir -p "$dir"
cd "$dir"
# KDC_ADDRESS: a loopback address of the KDC's own (127.0.0.1 unless set).
address=${KDC_ADDRESS:-127.0.0.1}
if [[ $port == auto ]]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("'"$address"'", 0)); print(s.getsockname()[1])')
fi
kdcport=${port:-88}
cat > krb5.conf <<CONF
[libdefaults]
  default_realm = EXAMPLE.COM
  dns_lookup_kdc = false
  dns_lookup_realm = false
  allow_weak_crypto = true
  permitted_enctypes = aes256-cts-hmac-sha1-96 aes128-cts-hmac-sha1-96 aes256-cts-hmac-sha384-192 aes128-cts-hmac-sha256-128 arcfour-hmac
[realms]
  EXAMPLE.COM = {
    kdc = $address:$kdcport
  }
CONF
cat > kdc.conf <<CONF
[kdcdefaults]
  kdc_listen = $address:$kdcport
  kdc_tcp_listen = $address:$kdcport
[realms]
  EXAMPLE.COM = {
    database_name = $PWD/principal
    key_stash_file = $PWD/stash
    acl_file = $PWD/kadm5.acl
    supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal aes256-cts-hmac-sha384-192:normal aes128-cts-hmac-sha256-128:normal arcfour-hmac:normal
    max_life = 10h
  }
[logging]
  kdc = FILE:$PWD/kdc.log
CONF
: > kadm5.acl
export KRB5_CONFIG=$PWD/krb5.conf KRB5_KDC_PROFILE=$PWD/kdc.conf
kdb5_util create -s -r EXAMPLE.COM -P master-password >/dev/null 2>&1
kadmin.local -q "addprinc -pw secret user" >/dev/null 2>&1
kadmin.local -q "addprinc -randkey HTTP/web.example.com" >/dev/null 2>&1
kadmin.local -q "addprinc +requires_preauth -pw preauth-secret bob" >/dev/null 2>&1
kadmin.local -q "ktadd -k $PWD/user.keytab -norandkey user" >/dev/null 2>&1
kadmin.local -q "ktadd -k $PWD/http.keytab HTTP/web.example.com" >/dev/null 2>&1
if [[ -n $port ]]; then
  krb5kdc -n -P "$PWD/kdc.pid" </dev/null >/dev/null 2>&1 &
  echo $! > kdc.pid
  for _ in $(seq 50); do
    kinit -k -t "$PWD/user.keytab" -c "FILE:$PWD/ccache" user >/dev/null 2>&1 && break
    sleep 0.1
  done
  test -s ccache
  echo "$(cat kdc.pid) $port"
fi
