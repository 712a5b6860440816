#!/usr/bin/env bash
# gmail_host_run.sh HOST_EXE SOURCE_DIR SHARED_DIR [VARIANT]: runs examples/gmail_host.c under
# Wine against the fake Gmail and People service (tests/peers/google_server.py), whose address
# book holds two contacts and a group. The prefix's WineBrowser setting names the test browser
# (tests/peers/oauth_browser.py), which the library's authorization reaches through Wine's
# winebrowser. Afterwards the message the host sent, as the service stored it, is read by
# Python's email package and compared with what the host set, and the service's violations
# must be empty.
set -euo pipefail
host=$1 src=$2 shared=$3 variant=${4:-narrow}
work=$(mktemp -d "/tmp/gmail-host.$$.$(date +%s%N).XXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$src/tests/peers/google_server.py" --dir "$work" \
  --shapes "$shared/vectors/api-shapes/google" --idle 120 >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 400); do [[ -s $work/ports ]] && break; sleep 0.05; done
read -r port _ _ <"$work/ports"
control() { curl -s -X POST --data-binary "${2:-}" "http://127.0.0.1:$port/control/$1"; }
control people '{"people":[
  {"resourceName":"people/c1","etag":"%E1","names":[{"displayName":"Ann Lee","givenName":"Ann",
   "familyName":"Lee"}],"emailAddresses":[{"value":"ann@example.com","type":"home"}]},
  {"resourceName":"people/c2","etag":"%E2","names":[{"displayName":"Bob","givenName":"Bob"}]}],
  "groups":[{"resourceName":"contactGroups/g1","name":"Friends"}]}' >/dev/null

cat >"$work/browser.sh" <<SCRIPT
#!/bin/sh
echo "\$1" >>"$work/launched"
exec /usr/bin/python3 "$src/tests/peers/oauth_browser.py" "$work/seen" "\$1"
SCRIPT
chmod +x "$work/browser.sh"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1

status=0
windows_dir=$(winepath -w "$work")
timeout 170 wine "$host" "$port" "$windows_dir\\ca.pem" "$windows_dir" $variant | tr -d '\r' |
  tee "$work/out" || status=1
grep -qx ok "$work/out" || status=1
if ! grep -q "Authorization Successful" "$work/seen" 2>/dev/null; then
  echo "the test browser did not see the success page"; status=1
fi
# The sent message as stored, against the host's settings and files.
if ! /usr/bin/python3 - "$work" <<'PY'; then status=1; fi
import email, email.policy, sys
work = sys.argv[1]
with open(work + "/sent.eml", "rb") as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
problems = []
if m["Subject"] != "Quarterly numbers": problems.append("subject %r" % m["Subject"])
if m["To"] != "Bob <bob@example.com>": problems.append("to %r" % m["To"])
body = m.get_body(("plain",))
if body is None or body.get_content().replace("\r\n", "\n") != "Hello Bob,\nthe numbers are attached.\n":
    problems.append("body %r" % (body.get_content() if body else None))
files = {a.get_filename(): a.get_content() for a in m.iter_attachments()}
for name in ("notes.txt", "data.bin"):
    with open(work + "/" + name, "rb") as f:
        expected = f.read()
    got = files.get(name)
    if isinstance(got, str): got = got.encode()
    if got is None or got.replace(b"\r\n", b"\n") != expected.replace(b"\r\n", b"\n"):
        problems.append("attachment %s differs" % name)
print("sent message: " + ("; ".join(problems) if problems else "as set"))
sys.exit(1 if problems else 0)
PY
# After the service forgot its tokens the token was refreshed (once) and the call repeated.
refreshes=$(curl -s "http://127.0.0.1:$port/control/log" | grep -o 'grant_type=refresh_token' | wc -l)
if [[ $refreshes != 1 ]]; then echo "refreshes: $refreshes"; status=1; fi
# The one refusal is the send without a recipient that the host makes on purpose.
violations=$(curl -s "http://127.0.0.1:$port/control/violations")
expected='{"violations": ["POST /gmail/v1/users/me/messages/send: Recipient address required"]}'
if [[ $violations != "$expected" ]]; then
  echo "violations: $violations"; status=1
fi
((status == 0)) && echo "gmail host: passed"
exit $status
