#!/usr/bin/env bash
# udp_netns.sh DIR EXE: runs the UDPSocketNamespaceInside cases of the Windows test program EXE
# inside a network namespace of their own, joined by a veth pair to a second namespace where a
# UDP peer (udp_netns_peer.py) answers and tcpdump captures what arrives. Both ends have
# link-local addresses of their own, so nothing leaves the pair.
# Wine keeps its sockets in the wineserver, so the program runs on a copy of its prefix: the
# copy's own wineserver starts inside the namespace.
# Leaves in DIR: inside.txt (the program's output), peer.txt (what the peer received),
# capture.pcap. Exits 77 with the reason in skip.txt when namespaces cannot be made (not root),
# else with the program's status.
set -u
dir=$1
exe=$2
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?names the prefix of the test program}"

if [[ $(id -u) != 0 ]]; then
  echo "network namespaces need root" >"$dir/skip.txt"
  exit 77
fi
for tool in ip tcpdump wine /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >"$dir/error.txt"; exit 2; }
done

tag=tvu$$
near=${tag}n far=${tag}f
copy=$dir/prefix
peer_pid= capture_pid=
cleanup() {
  [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null
  if [[ -n $capture_pid ]]; then
    kill -INT "$capture_pid" 2>/dev/null
    wait "$capture_pid" 2>/dev/null
  fi
  if [[ -d $copy ]]; then
    ip netns exec "$near" env WINEPREFIX="$copy" wineserver -k 2>/dev/null
    ip netns exec "$near" env WINEPREFIX="$copy" wineserver -w 2>/dev/null
    # The copy's server kept its socket in a /tmp directory of its own, named in the prefix.
    local server
    server=$(cat "$copy/wineserver" 2>/dev/null)
    [[ $server == wine-* && -d /tmp/$server ]] && rm -rf "/tmp/$server"
    rm -rf "$copy"
  fi
  ip netns del "$near" 2>/dev/null
  ip netns del "$far" 2>/dev/null
}
trap cleanup EXIT

if ! refusal=$(ip netns add "$near" 2>&1); then
  echo "ip netns add failed: $refusal" >"$dir/skip.txt"
  exit 77
fi
ip netns add "$far"
ip link add "${tag}a" type veth peer name "${tag}b"
ip link set "${tag}a" netns "$near"
ip link set "${tag}b" netns "$far"
for ns in "$near" "$far"; do
  ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 >/dev/null 2>&1
  ip -n "$ns" link set lo up
done
ip -n "$near" addr add 169.254.213.1/24 broadcast 169.254.213.255 dev "${tag}a"
ip -n "$far" addr add 169.254.213.2/24 broadcast 169.254.213.255 dev "${tag}b"
ip -n "$near" link set "${tag}a" up
ip -n "$far" link set "${tag}b" up
# The raw path sends on an adapter with a gateway: the far end is the gateway.
ip -n "$near" route add default via 169.254.213.2
far_mac=$(ip -n "$far" -br link show "${tag}b" | awk '{print $3}')

ip netns exec "$far" tcpdump -i "${tag}b" -n --immediate-mode -U -w "$dir/capture.pcap" udp \
  2>"$dir/tcpdump.txt" &
capture_pid=$!
ip netns exec "$far" /usr/bin/python3 "$here/udp_netns_peer.py" --port 40002 \
  --broadcast 169.254.213.255 --log "$dir/peer.txt" --ready "$dir/peer.ready" --idle 120 &
peer_pid=$!
for _ in $(seq 100); do
  grep -q listening "$dir/tcpdump.txt" 2>/dev/null && [[ -f $dir/peer.ready ]] && break
  sleep 0.1
done

cp -a "$WINEPREFIX" "$copy"
# The prefix names the directory of its server's socket: without the name the copy makes its
# own, and so its own server.
rm -f "$copy/wineserver"
ip netns exec "$near" env WINEPREFIX="$copy" WINEARCH=win32 WINEDEBUG=-all DISPLAY= \
  TAVREL_UDP_NAMESPACE=1 TAVREL_UDP_NAMESPACE_PEER_MAC="$far_mac" \
  timeout 180 wine "$exe" --gtest_also_run_disabled_tests \
  --gtest_filter='UDPSocketNamespaceInside.*' >"$dir/inside.txt" 2>&1
status=$?
# The capture has the frame of the raw port once tcpdump has written it.
for _ in $(seq 50); do
  tcpdump -r "$dir/capture.pcap" -n 'udp src port 40003' 2>/dev/null | grep -q . && break
  sleep 0.1
done
exit $status
