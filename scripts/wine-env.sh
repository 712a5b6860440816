#!/usr/bin/env bash
# wine-env.sh start|stop PREFIX: the private 32-bit Wine prefix of a Windows build's tests.
# start makes the prefix once (headless: the null display driver), then keeps one persistent
# wineserver running so that each test process starts in a fraction of a second. Wine's
# debugger is turned off, so that a test that crashes ends at once with a failure instead of
# waiting in winedbg until CTest's timeout.
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEARCH=win32 WINEDEBUG=-all
unset DISPLAY
case $action in
  start)
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      rm -rf "$WINEPREFIX"
      wineboot --init </dev/null >/dev/null 2>&1 || true
      wineserver -w
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    # Nothing started here may hold the caller's output pipes (CTest waits for them to close).
    wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be running already
    # Also on a prefix made before: no debugger starts for an unhandled exception (a command
    # that cannot run makes Wine end the process). This first process warms the server up.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
      /d false /f </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *) echo "usage: wine-env.sh start|stop PREFIX" >&2; exit 2 ;;
esac
