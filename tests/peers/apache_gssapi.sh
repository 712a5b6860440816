#!/usr/bin/env bash
# apache_gssapi.sh DIR: apache2 with mod_auth_gssapi on a free loopback port, in front of the
# realm that kdc_realm.sh made in DIR. Every path asks for Negotiate and takes only the krb5
# mechanism, with the service keys of DIR/http.keytab and no Basic fallback; /ok.txt holds "ok".
# The access log DIR/access.log gets "<user> <status>" per request (the user is the client
# principal). Prints "PORT PID"; "kill PID" stops it.
set -euo pipefail
dir=$1
cd "$dir"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
modules=/usr/lib/apache2/modules
mkdir -p www rcache
printf ok > www/ok.txt
# The children run as nobody: they read the keys and keep their replay cache here.
chmod 755 "$dir" www
chmod 644 http.keytab krb5.conf
chmod 777 rcache
cat > httpd.conf <<CONF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$dir/httpd.pid"
ErrorLog "$dir/error.log"
LogLevel info
User nobody
Group nogroup
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule auth_gssapi_module $modules/mod_auth_gssapi.so
StartServers 2
DocumentRoot "$dir/www"
LogFormat "%u %>s" principal
CustomLog "$dir/access.log" principal
<Location />
  AuthType GSSAPI
  AuthName "Kerberos"
  GssapiCredStore keytab:$dir/http.keytab
  GssapiAllowedMech krb5
  GssapiBasicAuth Off
  Require valid-user
</Location>
CONF
: > access.log
chmod 666 access.log
# A session of its own: at its end apache signals its whole process group.
KRB5_CONFIG=$dir/krb5.conf KRB5RCACHEDIR=$dir/rcache setsid apache2 -f "$dir/httpd.conf" \
  -DFOREGROUND </dev/null >apache.out 2>&1 &
pid=$!
for _ in $(seq 100); do
  if /usr/bin/python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2)' "$port" 2>/dev/null; then
    echo "$port $pid"
    exit 0
  fi
  sleep 0.05
done
cat apache.out error.log >&2
exit 1
