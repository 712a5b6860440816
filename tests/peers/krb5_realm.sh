#!/bin/sh
# A throw-away MIT Kerberos realm TAVREL.TEST for the tests: krb5_realm.sh DIR [PORT] writes
# DIR/krb5.conf and DIR/kdc.conf, creates the database (kdb5_util create -s -P), the principals
# user@TAVREL.TEST (password "secret") and HTTP/localhost@TAVREL.TEST with its keys in
# DIR/http.keytab, and starts krb5kdc in the foreground (-n) on 127.0.0.1:PORT in the background;
# its pid goes to DIR/kdc.pid. Without PORT a free loopback port is taken; it goes to DIR/port.
# Programs reach the realm with KRB5_CONFIG=DIR/krb5.conf. "krb5_realm.sh stop DIR" ends the KDC.
set -eu
if [ "$1" = stop ]; then
  kill "$(cat "$2/kdc.pid")" 2>/dev/null || true
  exit 0
fi
dir=$1
port=${2:-$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
echo "$port" > "$dir/port"
cat > "$dir/krb5.conf" <<CONF
[libdefaults]
  default_realm = TAVREL.TEST
  dns_lookup_kdc = false
  dns_lookup_realm = false
  rdns = false
  udp_preference_limit = 1
[realms]
  TAVREL.TEST = {
    kdc = 127.0.0.1:$port
  }
[domain_realm]
  localhost = TAVREL.TEST
  127.0.0.1 = TAVREL.TEST
CONF
cat > "$dir/kdc.conf" <<CONF
[kdcdefaults]
  kdc_listen = 127.0.0.1:$port
  kdc_tcp_listen = 127.0.0.1:$port
[realms]
  TAVREL.TEST = {
    database_name = $dir/principal
    key_stash_file = $dir/stash
    acl_file = $dir/kadm5.acl
    kdc_listen = 127.0.0.1:$port
    kdc_tcp_listen = 127.0.0.1:$port
  }
[logging]
  kdc = FILE:$dir/kdc.log
CONF
: > "$dir/kadm5.acl"
export KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf"
kdb5_util create -s -r TAVREL.TEST -P master-secret > "$dir/kdb.log" 2>&1
kadmin.local -r TAVREL.TEST -q "addprinc -pw secret user" >> "$dir/kdb.log" 2>&1
kadmin.local -r TAVREL.TEST -q "addprinc -randkey HTTP/localhost" >> "$dir/kdb.log" 2>&1
kadmin.local -r TAVREL.TEST -q "ktadd -k $dir/http.keytab HTTP/localhost" >> "$dir/kdb.log" 2>&1
krb5kdc -n -r TAVREL.TEST > "$dir/kdc.out" 2>&1 &
echo $! > "$dir/kdc.pid"
# Ready once the port answers.
/usr/bin/python3 -c '
import socket, sys, time
for _ in range(100):
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit(1)' "$port"
