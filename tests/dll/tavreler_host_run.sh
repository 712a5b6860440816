#!/usr/bin/env bash
# tavreler_host_run.sh HOST_EXE SOURCE_DIR PYTHON: runs examples/tavreler_host.c under Wine
# against the verifying SES front before moto (tests/peers/ses_front.py). Reads back what moto
# stored with Python's email package (tests/peers/ses_stored_mail.py): both messages carry every
# field the host set, and the one sent from the queue is the kept queue file byte for byte.
set -euo pipefail
host=$1 src=$2 python=$3
work=$(mktemp -d "/tmp/tavreler-host.$$.$(date +%s%N).XXXX")
mkdir "$work/queue"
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
# The sender is verified at moto itself (the component has no identity method); moto reads the
# account and region from the credential and checks no signature.
curl -s -o /dev/null "http://127.0.0.1:$moto/" \
  -H "Authorization: AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20240101/us-east-1/email/aws4_request, SignedHeaders=host, Signature=0" \
  --data "Action=VerifyEmailIdentity&EmailAddress=sender%40tavreler.example"

status=0
timeout 120 wine "$host" "http://127.0.0.1:$port/" "$(winepath -w "$work")" \
  "$(winepath -w "$work/queue")" | tr -d '\r' | tee "$work/out" || status=1
grep -qx ok "$work/out" || status=1
grep -Eq '^queued .*\\[0-9]+l_[0-9]+laa\.queued$' "$work/out" || { echo "queue name"; status=1; }

log=$(curl -s "http://127.0.0.1:$port/__front/log")
if [[ -n $log ]]; then echo "the front refused requests: $log"; status=1; fi

curl -s "http://127.0.0.1:$moto/moto-api/data.json" >"$work/data.json"
"$python" "$src/tests/peers/ses_stored_mail.py" "$work/data.json" >"$work/mail"
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
count() { grep -cxF -- "$1" "$work/mail" || true; }
expect() {
  if [[ $(count "$1") != 2 ]]; then echo "moto's messages lack: $1"; status=1; fi
}
expect_part() {
  if [[ $(grep -c -- "^P $1 $2 $(hex "$3")\$" "$work/mail" || true) != 2 ]]; then
    echo "moto's messages lack the part $1 $2 \"$3\""; status=1
  fi
}
expect "H From: Sender <sender@tavreler.example>"
expect "H To: to1@rcpt.example, to2@rcpt.example"
expect "H Cc: cc@rcpt.example"
expect "H Bcc: bcc@rcpt.example"
expect "H Subject: $(printf 'Gr\xC3\xBC\xC3\x9Fe aus Z\xC3\xBCrich')"
expect_part text/plain - "Hello in plain text"
expect_part text/html - "<p>Hello <b>HTML</b></p>"
expect_part text/plain attached.txt "attached from a file"
expect_part text/plain stream.txt "served by the host for method 9"
sent=("$work"/queue/*.sent)
if [[ ! -f ${sent[0]} ]] || ls "$work"/queue/*.queued >/dev/null 2>&1; then
  echo "the queue holds: $(ls "$work/queue")"; status=1
elif [[ $(grep '^R ' "$work/mail" | tail -1) != "R $(od -An -tx1 "${sent[0]}" | tr -d ' \n')" ]]; then
  echo "the queued file differs from what moto stored"; status=1
fi
if ((status != 0)); then echo "stored:"; cut -c1-300 "$work/mail"; fi
((status == 0)) && echo "tavreler host: passed"
exit $status
