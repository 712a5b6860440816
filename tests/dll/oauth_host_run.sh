#!/usr/bin/env bash
# oauth_host_run.sh HOST_EXE SOURCE_DIR [VARIANT]: runs examples/oauth_host.c (its usage lists
# the variants) under Wine against the fake authorization server (tests/peers/oauth_server.py).
# The prefix's WineBrowser setting names a test browser (tests/peers/oauth_browser.py behind a
# small wrapper that records each launch), so a ShellExecuteA of the library, or of the host in
# the profile3 variant, reaches it through Wine's winebrowser as it would reach a user's
# browser. The browser follows the server's redirect (or submits its form_post page) to the
# library's redirect server and records the page.
set -euo pipefail
host=$1 src=$2 variant=${3:-narrow}
browser_options=
[[ $variant == implicit ]] && browser_options=--implicit
work=$(mktemp -d "/tmp/oauth-host.$$.$(date +%s%N).XXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$src/tests/peers/oauth_server.py" --dir "$work" --idle 120 >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 200); do [[ -s $work/ports ]] && break; sleep 0.05; done
read -r port _ _ <"$work/ports"

cat >"$work/browser.sh" <<SCRIPT
#!/bin/sh
echo "\$1" >>"$work/launched"
exec /usr/bin/python3 "$src/tests/peers/oauth_browser.py" "$work/seen" "\$1" $browser_options
SCRIPT
chmod +x "$work/browser.sh"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1

status=0
timeout 120 wine "$host" "http://127.0.0.1:$port" $variant | tr -d '\r' | tee "$work/out" || status=1
grep -qx ok "$work/out" || status=1
if [[ $variant == refused ]]; then
  # Nothing reached the browser.
  sleep 1
  if [[ -e $work/launched ]]; then echo "a refused URL was launched: $(cat "$work/launched")"; status=1; fi
else
  # The browser saw the success page of the redirect server.
  for _ in $(seq 100); do [[ -s $work/seen ]] && break; sleep 0.05; done
  if ! grep -q "Authorization Successful" "$work/seen" 2>/dev/null; then
    echo "the test browser did not see the success page:"; cat "$work/seen" 2>/dev/null || true
    status=1
  fi
  # form_post: the code came back in the form the browser submitted.
  if [[ $variant == formpost ]] && ! grep -q "^form code=" "$work/seen"; then
    echo "the browser submitted no form:"; cat "$work/seen"; status=1
  fi
  # One launch, with the URL the LaunchBrowser handler left.
  if [[ $(wc -l <"$work/launched" 2>/dev/null || echo 0) != 1 ]]; then
    echo "not one launch:"; cat "$work/launched" 2>/dev/null || true; status=1
  elif ! grep -qxF "Browser URL $(cat "$work/launched")" "$work/out"; then
    echo "the browser was not launched with the event's URL"; status=1
  fi
fi
((status == 0)) && echo "oauth host: passed"
exit $status
