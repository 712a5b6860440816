#!/usr/bin/env bash
# office365_host_run.sh HOST_EXE SOURCE_DIR [VARIANT]: runs examples/office365_host.c under Wine
# against the fake Graph and identity service (tests/peers/graph_server.py), seeded with five
# mail folders and a message; the fake's refusal log must be empty afterwards. The prefix's
# WineBrowser setting names a test browser (curl trusting the fake's CA), so the library's
# launch of the authorization URL goes through Wine's winebrowser to it; it follows the
# identity platform's redirect to the library's redirect server.
set -euo pipefail
host=$1 src=$2 variant=${3:-narrow}
work=$(mktemp -d "/tmp/office365-host.$$.$(date +%s%N).XXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$src/tests/peers/graph_server.py" --dir "$work" --idle 120 >"$work/log" 2>&1 &
server_pid=$!
for _ in $(seq 400); do [[ -s $work/ports ]] && break; sleep 0.05; done
read -r graph _ identity _ _ <"$work/ports"
control() {
  curl -s --cacert "$work/ca.pem" "https://127.0.0.1:$graph/_control/$1" "${@:2}"
}
folders='[{"id":"f1","displayName":"Inbox"},{"id":"f2","displayName":"Archive"},
{"id":"f3","displayName":"Drafts"},{"id":"f4","displayName":"Sent Items"},
{"id":"f5","displayName":"Deleted Items"}]'
control seed --data-binary "{\"folders\":$folders,\"messages\":[{\"id\":\"m1\",\"subject\":\"s\",\"isRead\":false}]}" >/dev/null
# The first Graph request is throttled (429, Retry-After), its repetition meets a revoked token
# (401), which the library renews and repeats; the tokens expire two seconds after they are made.
control next --data-binary '{"status":429,"headers":[["Retry-After","1"]],"body":"{\"error\":{\"code\":\"TooManyRequests\",\"message\":\"wait\"}}"}' >/dev/null
control next --data-binary '{"status":401,"headers":[["WWW-Authenticate","Bearer error=\"invalid_token\""]],"body":"{\"error\":{\"code\":\"InvalidAuthenticationToken\",\"message\":\"revoked\"}}"}' >/dev/null
control expires --data-binary 2 >/dev/null
cat >"$work/browser.sh" <<SCRIPT
#!/bin/sh
echo "\$1" >>"$work/launched"
location=\$(curl -s --cacert "$work/ca.pem" -o /dev/null -w '%{redirect_url}' "\$1")
exec curl -s -o "$work/seen" "\$location"
SCRIPT
chmod +x "$work/browser.sh"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1

status=0
timeout 120 wine "$host" "https://127.0.0.1:$graph/v1.0" "https://127.0.0.1:$identity" \
  "Z:$work/ca.pem" "$variant" | tr -d '\r' | tee "$work/out" || status=1
grep -qx ok "$work/out" || status=1
# The upload session received the whole file.
uploads=$(control uploads)
if [[ $uploads != *'"size": 3670016'* ]]; then echo "no whole upload: $uploads"; status=1; fi
grep -q "CreateDraft: throttled, waiting" "$work/out" || { echo "no throttled step"; status=1; }
# The code grant's token, the renewal after the 401 and the renewal after the expiry.
tokens=$(grep -c "OAuth token obtained" "$work/out" || true)
if ((tokens < 3)); then echo "tokens obtained: $tokens"; status=1; fi
if [[ $(wc -l <"$work/launched" 2>/dev/null || echo 0) != 1 ]]; then
  echo "not one browser launch:"; cat "$work/launched" 2>/dev/null || true; status=1
fi
refusals=$(control refusals)
if [[ $refusals != "[]" ]]; then echo "the fake refused requests: $refusals"; status=1; fi
((status == 0)) && echo "office365 host: passed"
exit $status
