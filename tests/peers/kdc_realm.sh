#!/usr/bin/env bash
# kdc_realm.sh DIR [PORT|auto]: a throwaway MIT Kerberos realm in DIR for the Kerberos tests
# ("kdc_realm.sh stop DIR" ends its KDC). The realm is $REALM (default EXAMPLE.COM). Makes the
# database with the principals $CLIENT (default user; password "secret", every encryption type
# the tests read), bob (password "preauth-secret", pre-authentication required) and the service
# $SERVICE (default HTTP/web.example.com), writes DIR/user.keytab ($CLIENT's keys) and
# DIR/http.keytab (the service's keys); with a PORT ("auto" takes a free one) also starts krb5kdc on $KDC_ADDRESS:PORT (UDP and
# TCP; the address is 127.0.0.1 unless set), takes a ticket-granting ticket with the user's
# keytab into DIR/ccache, writes the port to DIR/port and the KDC's pid to DIR/kdc.pid, and
# prints both. KDC_TCP_ONLY=1 makes MIT's clients in the realm talk TCP only. Programs reach the
# realm with KRB5_CONFIG=DIR/krb5.conf. KDC_FAKETIME (a libfaketime offset such as "+10m") runs
# the KDC with its clock that far off; MIT's kinit then gets its ticket with that clock too.
set -euo pipefail
if [[ $1 == stop ]]; then
  kill "$(cat "$2/kdc.pid")" 2>/dev/null || true
  exit 0
fi
dir=$1
port=${2:-}
mkdir -p "$dir"
cd "$dir"
realm=${REALM:-EXAMPLE.COM}
service=${SERVICE:-HTTP/web.example.com}
client=${CLIENT:-user}
address=${KDC_ADDRESS:-127.0.0.1}
if [[ $port == auto ]]; then
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("'"$address"'", 0)); print(s.getsockname()[1])')
fi
kdcport=${port:-88}
tcponly=""
if [[ ${KDC_TCP_ONLY:-} == 1 ]]; then tcponly="  udp_preference_limit = 1"; fi
cat > krb5.conf <<CONF
[libdefaults]
  default_realm = $realm
  dns_lookup_kdc = false
  dns_lookup_realm = false
  rdns = false
  allow_weak_crypto = true
  permitted_enctypes = aes256-cts-hmac-sha1-96 aes128-cts-hmac-sha1-96 aes256-cts-hmac-sha384-192 aes128-cts-hmac-sha256-128 arcfour-hmac
$tcponly
[realms]
  $realm = {
    kdc = $address:$kdcport
  }
[domain_realm]
  localhost = $realm
  127.0.0.1 = $realm
CONF
cat > kdc.conf <<CONF
[kdcdefaults]
  kdc_listen = $address:$kdcport
  kdc_tcp_listen = $address:$kdcport
[realms]
  $realm = {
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
{
  kdb5_util create -s -r "$realm" -P master-password
  kadmin.local -r "$realm" -q "addprinc -pw secret $client"
  kadmin.local -r "$realm" -q "addprinc -randkey $service"
  kadmin.local -r "$realm" -q "addprinc +requires_preauth -pw preauth-secret bob"
  kadmin.local -r "$realm" -q "ktadd -k $PWD/user.keytab -norandkey $client"
  kadmin.local -r "$realm" -q "ktadd -k $PWD/http.keytab $service"
} > kdb.log 2>&1
clock=()
if [[ -n ${KDC_FAKETIME:-} ]]; then
  # The library itself rather than faketime(1), which would stand between the pid and the KDC.
  clock=(env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
         FAKETIME="$KDC_FAKETIME" FAKETIME_DONT_FAKE_MONOTONIC=1)
fi
if [[ -n $port ]]; then
  "${clock[@]}" krb5kdc -n -r "$realm" -P "$PWD/kdc.pid" </dev/null >kdc.out 2>&1 &
  echo $! > kdc.pid
  echo "$port" > port
  for _ in $(seq 50); do
    "${clock[@]}" kinit -k -t "$PWD/user.keytab" -c "FILE:$PWD/ccache" "$client" >/dev/null 2>&1 && break
    sleep 0.1
  done
  test -s ccache
  echo "$(cat kdc.pid) $port"
fi
