#!/bin/sh
# gnutls-serv for the TLS client tests, reachable on 127.0.0.1:PORT only: gnutls-serv has no
# listen address of its own, so it runs in a network namespace of its own (loopback alone) and
# socat carries each connection in through a Unix socket of DIR.
# usage: gnutls_peer.sh PORT DIR CERT KEY PRIORITY [OPTIONS]
port=$1 dir=$2 cert=$3 key=$4 priority=$5 options=${6:-}
trap 'kill $(jobs -p) 2>/dev/null' TERM INT EXIT
unshare -n sh -c "
  ip link set lo up
  gnutls-serv --http -p 4433 --x509certfile '$cert' --x509keyfile '$key' --priority '$priority' $options &
  server=\$!
  trap 'kill \$server \$(jobs -p) 2>/dev/null' TERM INT EXIT
  for _ in \$(seq 200); do ss -ltn | grep -q ':4433 ' && break; sleep 0.05; done
  socat UNIX-LISTEN:'$dir/gnutls.sock',fork TCP:127.0.0.1:4433 &
  wait" &
for _ in $(seq 100); do [ -S "$dir/gnutls.sock" ] && break; sleep 0.05; done
socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr,fork UNIX-CONNECT:"$dir/gnutls.sock" &
wait
