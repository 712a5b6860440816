#!/usr/bin/env bash
# tavreler_host_run.sh HOST_EXE SOURCE_DIR PYTHON [SOCKS_PORT]: runs examples/tavreler_host.c
# under Wine with each provider of the Tavreler component:
#   0 the verifying SES front before moto (tests/peers/ses_front.py, moto's /moto-api/data.json),
#   1 the fake Gmail service (tests/peers/google_server.py, its send's "raw" member), reached
#     through the fake's own CONNECT port as the HTTP proxy; its token endpoint is the one of
#     tests/peers/oauth_server.py,
#   2 the fake Graph service (tests/peers/graph_server.py, the base64 body of each /sendMail).
# Each send goes at once and from a queue folder that keeps the sent file; Python's email package
# reads every received message, and the messages agree field by field while the kept queue file
# equals what the service received byte for byte. Then the events a host sees, the kill runs
# (the host ending itself in a Log event during a walk, SIGKILL while the front holds its answer,
# the end of the process inside a stream read during Queue) with the restarted walk, and a send
# through dante-server as a SOCKS4 firewall on 127.0.0.1:SOCKS_PORT (1080, the type's default,
# unless given) with FirewallPort still 0.
set -euo pipefail
host=$1 src=$2 python=$3 socks_port=${4:-1080}
shared=$(cd "$src/../shared" && pwd)
work=$(mktemp -d "/tmp/tavreler-host.$$.$(date +%s%N).XXXX")
mkdir "$work/queue" "$work/google" "$work/graph"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
wait_file() { for _ in $(seq 600); do [[ -s $1 ]] && return 0; sleep 0.05; done; return 1; }
status=0
problem() { echo "$*"; status=1; }
win() { winepath -w "$1"; }

"$python" "$src/tests/peers/ses_front.py" --port-file "$work/ports" \
  --secret 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY' >"$work/front.out" 2>&1 &
pids+=($!)
/usr/bin/python3 "$src/tests/peers/google_server.py" --dir "$work/google" \
  --shapes "$shared/vectors/api-shapes/google" --idle 170 >/dev/null 2>&1 &
pids+=($!)
/usr/bin/python3 "$src/tests/peers/graph_server.py" --dir "$work/graph" --idle 170 \
  >"$work/graph.out" 2>&1 &
pids+=($!)
wait_file "$work/ports" && wait_file "$work/google/ports" && wait_file "$work/graph/ports"
read -r port _ moto front_pid <"$work/ports"
pids+=("$front_pid")
read -r gport _ _ <"$work/google/ports"
read -r graph _ identity _ _ <"$work/graph/ports"
front() { curl -s "http://127.0.0.1:$port/__front/$1" "${@:2}"; }
gcontrol() { curl -s -X POST --data-binary "${2:-}" "http://127.0.0.1:$gport/control/$1"; }
graph_control() { curl -s --cacert "$work/graph/ca.pem" "https://127.0.0.1:$graph/_control/$1" "${@:2}"; }
# The sender is verified at moto itself (the component has no identity method); moto reads the
# account and region from the credential and checks no signature.
curl -s -o /dev/null "http://127.0.0.1:$moto/" \
  -H "Authorization: AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20240101/us-east-1/email/aws4_request, SignedHeaders=host, Signature=0" \
  --data "Action=VerifyEmailIdentity&EmailAddress=sender%40tavreler.example"

# Bearer tokens the services handed out, for property 3 (Authorization).
gmail_token=$(curl -s --data 'grant_type=client_credentials&client_id=app&client_secret=s3cr%26t%2B%2F%3D' \
  "http://127.0.0.1:$gport/o/oauth2/token" | "$python" -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')
refresh=$(graph_control refresh-token -X POST)
graph_token=$(curl -s --cacert "$work/graph/ca.pem" \
  --data "grant_type=refresh_token&refresh_token=$refresh&client_id=graph-test-app" \
  "https://127.0.0.1:$identity/common/oauth2/v2.0/token" |
  "$python" -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')

# run NAME STEP...: the host with the steps, its output in $work/NAME.out.
run() {
  local name=$1
  shift
  timeout 150 wine "$host" "$(win "$work")" "$@" 2>/dev/null | tr -d '\r' >"$work/$name.out" || true
  sed "s/^/$name: /" "$work/$name.out"
}
passed() { grep -qx ok "$work/$1.out" || problem "$1: the host failed"; }
logs_of() { sed -n 's/^logs //p' "$work/$1.out"; }
# Only Log events (counted, not printed) and the TLS events (3 and 4, over https) reach the
# host: no Error, no IdentityList, no list event of an engine.
no_events() {
  if grep '^event ' "$work/$1.out" | grep -vqx 'event [34]'; then problem "$1: unexpected events"; fi
}
clear_queue() { rm -rf "$work/queue"; mkdir "$work/queue"; }
queue=$(win "$work/queue")
common=(config:LogLevel=3 config:Charset=utf-8 config:KeepQueue=True)
kept_file() { local f=("$work"/queue/*.sent); [[ -f ${f[0]} ]] && od -An -tx1 "${f[0]}" | tr -d ' \n'; }

# ---- provider 0: SES
run ses "config:URL=http://127.0.0.1:$port/" "${common[@]}" \
  text:1=AKIAIOSFODNN7EXAMPLE text:2=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY \
  compose send "queue:$queue" "walk:$queue"
passed ses
no_events ses
grep -Eq '^queued .*\\[0-9]+l_[0-9]+laa\.queued$' "$work/ses.out" || problem "ses: queue name"
[[ $(logs_of ses) -gt 0 ]] || problem "ses: no Log event"
log=$(front log)
[[ -z $log ]] || problem "the front refused requests: $log"
curl -s "http://127.0.0.1:$moto/moto-api/data.json" >"$work/data.json"
"$python" "$src/tests/peers/ses_stored_mail.py" "$work/data.json" >"$work/ses.mail"
ses_kept=$(kept_file)
[[ -n $ses_kept ]] || problem "ses: no kept queue file: $(ls "$work/queue")"
clear_queue

# ---- provider 1: Gmail with the Bearer of property 3, then with Authorize's token
gmail=(number:46=1 text:40=127.0.0.1 "number:39=$gport" number:101=2
  "config-file:SSLServerCACerts=$(win "$work/google/ca.pem")")
run gmail "${gmail[@]}" "${common[@]}" "text:3=Bearer $gmail_token" \
  compose send "queue:$queue" "walk:$queue"
passed gmail
no_events gmail
[[ $(logs_of gmail) -gt 0 ]] || problem "gmail: no Log event"
gmail_kept=$(kept_file)
clear_queue
run authorize "${gmail[@]}" config:LogLevel=3 config:Charset=utf-8 \
  "text:34=http://127.0.0.1:$gport/o/oauth2/token" text:26=app 'text:28=s3cr&t+/=' number:29=3 \
  authorize compose send
passed authorize
grep -qx "access token set" "$work/authorize.out" || problem "authorize: no access token"
gcontrol log >"$work/google.log"
violations=$(gcontrol violations)
[[ $violations == '{"violations": []}' ]] || problem "gmail: violations $violations"
"$python" - "$work" "$gmail_token" <<'PY' || status=1
import json, subprocess, sys
work, token = sys.argv[1], sys.argv[2]
log = json.load(open(work + "/google.log"))["log"]
sends = [e for e in log if e["path"] == "/gmail/v1/users/me/messages/send"]
grants = [e for e in log if e["path"] == "/o/oauth2/token" and "client_credentials" in e["body"]]
problems = []
if len(sends) != 3:
    problems.append("%d Gmail sends" % len(sends))
elif [e["authorization"] for e in sends[:2]] != ["Bearer " + token] * 2:
    problems.append("the sends lack property 3's Bearer")
elif not sends[2]["authorization"].startswith("Bearer ") or sends[2]["authorization"] == "Bearer " + token:
    problems.append("the last send lacks Authorize's token")
if len(grants) != 2:  # the script's own and Authorize's
    problems.append("%d client-credentials grants" % len(grants))
for i, e in enumerate(sends):
    with open("%s/gmail%d.json" % (work, i), "w") as f:
        f.write(e["body"])
if problems:
    print("gmail: " + "; ".join(problems))
sys.exit(1 if problems else 0)
PY
for i in 0 1 2; do
  [[ -f $work/gmail$i.json ]] && "$python" "$src/tests/peers/tavreler_sent_mail.py" gmail "$work/gmail$i.json" >"$work/gmail$i.mail"
done

# ---- provider 2: Office365 with the Bearer of property 3
graph_control requests >/dev/null
run graph number:46=2 "config:BaseURL=https://127.0.0.1:$graph/v1.0" number:101=2 \
  "config-file:SSLServerCACerts=$(win "$work/graph/ca.pem")" "${common[@]}" \
  "text:3=Bearer $graph_token" compose send "queue:$queue" "walk:$queue"
passed graph
no_events graph
[[ $(logs_of graph) -gt 0 ]] || problem "graph: no Log event"
graph_kept=$(kept_file)
graph_control requests >"$work/graph.requests"
refusals=$(graph_control refusals)
[[ $refusals == "[]" ]] || problem "graph: refusals $refusals"
"$python" - "$work/graph.requests" "$graph_token" <<'PY' || status=1
import json, sys
requests = [r for r in json.load(open(sys.argv[1]))
            if r.get("method") == "POST" and r.get("target", "").split("?")[0].endswith("/sendMail")]
def bearer(headers):
    pairs = headers.items() if isinstance(headers, dict) else headers
    return dict((k.lower(), v) for k, v in pairs).get("authorization")
bearers = [bearer(r.get("headers", {})) for r in requests]
if bearers != ["Bearer " + sys.argv[2]] * 2:
    print("graph: %d sends, not each with property 3's Bearer" % len(requests))
    sys.exit(1)
PY
"$python" "$src/tests/peers/tavreler_sent_mail.py" graph "$work/graph.requests" >"$work/graph.mail"
clear_queue

# ---- the messages agree: header fields, decoded bodies, attachment bytes; the kept queue file
# is what each service received last, byte for byte.
fields() { grep -v '^[RM] ' "$1" | sort; }
parts() { grep -c '^P ' "$1" || true; }
split_messages() {  # FILE PREFIX: one file per message (each begins with its H From line)
  awk -v p="$2" '/^H From: /{n++} n{print > (p n)}' "$1"
}
split_messages "$work/ses.mail" "$work/ses.m"
split_messages "$work/graph.mail" "$work/graph.m"
[[ $(parts "$work/ses.m1") == 4 ]] || problem "ses: not four parts"
grep -qxF 'H Subject: '"$(printf 'Gr\xC3\xBC\xC3\x9Fe aus Z\xC3\xBCrich')" "$work/ses.m1" || problem "ses: subject"
grep -qxF "H Bcc: bcc@rcpt.example" "$work/ses.m1" || problem "ses: Bcc"
for m in "$work/ses.m2" "$work"/gmail{0,1,2}.mail "$work/graph.m1" "$work/graph.m2"; do
  [[ -f $m ]] && [[ $(fields "$m") == "$(fields "$work/ses.m1")" ]] || problem "$(basename "$m") differs from the SES message"
done
last_raw() { grep '^R ' "$1" | tail -1 | cut -c3-; }
[[ -n $ses_kept && $(last_raw "$work/ses.mail") == "$ses_kept" ]] || problem "ses: the kept file differs from what moto stored"
[[ -n $gmail_kept && $(last_raw "$work/gmail1.mail") == "$gmail_kept" ]] || problem "gmail: the kept file differs from what the service received"
[[ -n $graph_kept && $(last_raw "$work/graph.mail") == "$graph_kept" ]] || problem "graph: the kept file differs from what the service received"

# ---- a Log handler that fails raises one Error event
ses=("config:URL=http://127.0.0.1:$port/" config:LogLevel=3
  text:1=AKIAIOSFODNN7EXAMPLE text:2=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY)
run faillog "${ses[@]}" compose fail-log expect:any send
[[ $(grep -c '^event Error ' "$work/faillog.out" || true) == 1 ]] || problem "faillog: not one Error event"
[[ $(grep -c '^event ' "$work/faillog.out" || true) == 1 ]] || problem "faillog: other events"


# ---- kill runs. Three messages queued, told apart by their subjects.
# The subjects of the messages moto holds, in order.
stored() {
  curl -s "http://127.0.0.1:$moto/moto-api/data.json" >"$work/now.json"
  "$python" "$src/tests/peers/ses_stored_mail.py" "$work/now.json" | sed -n 's/^H Subject: //p'
}
queue_three() {
  clear_queue
  run "$1.queue" "${ses[@]}" compose text:129=k1 "queue:$queue" text:129=k2 "queue:$queue" \
    text:129=k3 "queue:$queue"
  passed "$1.queue"
  [[ $(ls "$work/queue" | grep -c '\.queued$') == 3 ]] || problem "$1: not three queued files"
}
# After a run ended in the middle of a send: the file being sent stays "sending", the others
# stay queued; a restarted walk sends every queued one exactly once and leaves the "sending" one.
after_kill() {
  local name=$1 before=$2 sent_before=$3
  local files
  files=$(ls "$work/queue")
  [[ $(grep -c '\.sending$' <<<"$files") == 1 && $(grep -c '\.queued$' <<<"$files") == 2 &&
    $(wc -l <<<"$files") == 3 ]] || problem "$name: the folder holds: $files"
  [[ $(stored | wc -l) == $((before + sent_before)) ]] || problem "$name: moto holds $(stored | wc -l), not $((before + sent_before))"
  run "$name.walk" "${ses[@]}" "walk:$queue"
  passed "$name.walk"
  files=$(ls "$work/queue")
  [[ $files == *.sending ]] || problem "$name: after the walk the folder holds: $files"
  local counts
  counts=$(stored | tail -n +$((before + 1)) | sort | uniq -c | awk '{print $1}' | sort -u)
  [[ $(stored | wc -l) == $((before + sent_before + 2)) && $counts == 1 ]] ||
    problem "$name: after the walk moto holds: $(stored | tail -n +$((before + 1)) | tr '\n' ' ')"
}
queue_three terminate
before=$(stored | wc -l)
run terminate "${ses[@]}" die-at-log:1 "walk:$queue"
grep -qx "ending in a Log event" "$work/terminate.out" || problem "terminate: the host did not end itself"
after_kill terminate "$before" 0

queue_three sigkill
before=$(stored | wc -l)
front hold -X POST >/dev/null
wine "$host" "$(win "$work")" "${ses[@]}" "walk:$queue" >"$work/sigkill.out" 2>/dev/null &
victim=$!
for _ in $(seq 600); do [[ $(front held) == 1 ]] && break; sleep 0.05; done
[[ $(front held) == 1 ]] || problem "sigkill: the front holds no answer"
kill -KILL "$victim"
wait "$victim" 2>/dev/null || true
for _ in $(seq 100); do [[ $(front held) == 0 ]] && break; sleep 0.05; done
# The held message reached moto: it is the "sending" file, which no walk sends again.
after_kill sigkill "$before" 1

# A stream read that ends the process inside Queue leaves no queued file.
clear_queue
run streamdeath "${ses[@]}" compose die-in-stream "queue:$queue"
grep -q '^Queue \|^ok$' "$work/streamdeath.out" && problem "streamdeath: Queue returned"
if ls "$work/queue" | grep -q '\.queued$'; then problem "streamdeath: the folder holds $(ls "$work/queue")"; fi

# Two hosts walking one folder of 20 files at once deliver each message exactly once.
clear_queue
steps=("${ses[@]}" compose)
for i in $(seq 20); do steps+=("text:129=w$i" "queue:$queue"); done
run twenty "${steps[@]}"
passed twenty
before=$(stored | wc -l)
walkers=()
for side in a b; do
  timeout 150 wine "$host" "$(win "$work")" "${ses[@]}" "walk:$queue" 2>/dev/null |
    tr -d '\r' >"$work/walk-$side.out" &
  walkers+=($!)
done
wait "${walkers[@]}" || true
for side in a b; do grep -qx "ProcessQueue 0" "$work/walk-$side.out" || problem "walk $side: $(grep ProcessQueue "$work/walk-$side.out")"; done
got=$(stored | tail -n +$((before + 1)) | sort)
[[ $got == "$(for i in $(seq 20); do echo "w$i"; done | sort)" ]] ||
  problem "two walks: moto got $(tr '\n' ' ' <<<"$got")"
[[ -z $(ls "$work/queue") ]] || problem "two walks left: $(ls "$work/queue")"

# ---- a send through dante-server as a SOCKS4 firewall: FirewallType 2, FirewallHost 127.0.0.1,
# FirewallPort left 0 (the type's default, 1080) and still 0 after the send.
cat >"$work/danted.conf" <<CONF
logoutput: $work/danted.log
internal: 127.0.0.1 port = $socks_port
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {
  from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
  from: 127.0.0.0/8 to: 0.0.0.0/0
  protocol: tcp
  log: connect
}
CONF
for _ in $(seq 100); do ss -ltn "sport = :$socks_port" | grep -q LISTEN || break; sleep 0.1; done
if ss -ltn "sport = :$socks_port" | grep -q LISTEN; then
  problem "socks: port $socks_port is taken (give another as the fourth argument)"
else
  /usr/sbin/danted -f "$work/danted.conf" -p "$work/danted.pid" >"$work/danted.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do ss -ltn "sport = :$socks_port" | grep -q LISTEN && break; sleep 0.05; done
  firewall=(number:13=2 text:14=127.0.0.1)
  [[ $socks_port == 1080 ]] || firewall+=("number:16=$socks_port")
  before=$(stored | wc -l)
  run socks "${ses[@]}" "${firewall[@]}" compose text:129=socks send print:16 print:13
  passed socks
  [[ $socks_port != 1080 ]] || grep -qx "property 16 0" "$work/socks.out" || problem "socks: FirewallPort changed"
  grep -qx "property 13 2" "$work/socks.out" || problem "socks: FirewallType changed"
  [[ $(stored | tail -n +$((before + 1))) == socks ]] || problem "socks: moto did not get the message"
  grep -q "127.0.0.1.$port" "$work/danted.log" || problem "socks: dante saw no connection to the front: $(tail -5 "$work/danted.log")"
fi
echo "tavreler host: providers, events, kill runs and the SOCKS4 send checked"
((status == 0)) || { echo "FAILED"; exit 1; }
echo "tavreler host: passed"
exit $status
