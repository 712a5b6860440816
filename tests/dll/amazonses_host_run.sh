#!/usr/bin/env bash
# amazonses_host_run.sh HOST_EXE SOURCE_DIR PYTHON [wide]: runs examples/amazonses_host.c under
# Wine against the verifying SES front before moto (tests/peers/ses_front.py), which checks every
# request's signature with botocore and its form against the SES model. Then reads back what
# moto stored with Python's email package (tests/peers/ses_stored_mail.py) and checks that the
# message carries every field the host set.
set -euo pipefail
host=$1 src=$2 python=$3 variant=${4:-narrow}
work=$(mktemp -d "/tmp/amazonses-host.$$.$(date +%s%N).XXXX")
front_pid=
cleanup() {
  [[ -n $front_pid ]] && kill "$front_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$python" "$src/tests/peers/ses_front.py" --port-file "$work/ports" \
  --secret 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY' >"$work/front.out" 2>&1 &
for _ in $(seq 600); do [[ -s $work/ports ]] && break; sleep 0.05; done
read -r port _ moto front_pid <"$work/ports"

status=0
timeout 120 wine "$host" "http://127.0.0.1:$port/" "$(winepath -w "$work")" $variant |
  tr -d '\r' | tee "$work/out" || status=1
grep -qx ok "$work/out" || status=1

log=$(curl -s "http://127.0.0.1:$port/__front/log")
if [[ -n $log ]]; then echo "the front refused requests: $log"; status=1; fi

curl -s "http://127.0.0.1:$moto/moto-api/data.json" >"$work/data.json"
"$python" "$src/tests/peers/ses_stored_mail.py" "$work/data.json" | cut -c1-300 >"$work/mail"
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
expect() {
  if ! grep -qxF -- "$1" "$work/mail"; then echo "moto's message lacks: $1"; status=1; fi
}
expect_part() {
  if ! grep -q -- "^P $1 $2 $(hex "$3")\$" "$work/mail"; then
    echo "moto's message lacks the part $1 $2 \"$3\""; status=1
  fi
}
expect "M 0 to1@rcpt.example,to2@rcpt.example,cc@rcpt.example,bcc@rcpt.example"
expect "H From: Sender <sender@ses.example>"
expect "H To: to1@rcpt.example, to2@rcpt.example"
expect "H Cc: cc@rcpt.example"
expect "H Subject: $(printf 'Gr\xC3\xBC\xC3\x9Fe aus Z\xC3\xBCrich')"
expect_part text/plain - "Hello in plain text"
expect_part text/html - '<p>Hello <img src="cid:logo"></p>'
expect_part image/gif - "GIF89a-logo"
expect_part text/plain attached.txt "attached from a file"
expect_part application/octet-stream bytes.bin $'\x01\x02zz'
expect_part text/plain method.txt "served by the host for method 15"
expect_part text/plain property.txt "served by the host for property 5"
if ((status != 0)); then echo "stored:"; cat "$work/mail"; fi
((status == 0)) && echo "amazonses host: passed"
exit $status
