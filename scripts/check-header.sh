#!/usr/bin/env bash
# check-header.sh HEADER COMPILER...: a host program that includes the public header compiles
# without a single warning under each compiler: as C99 (-pedantic) for a C compiler, as C++11
# and C++20 (-pedantic) for a C++ one (a name with "++"). A compiler may carry its flags
# ("gcc -m32").
set -euo pipefail
header=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/host.c" <<'HOST'
#include "tavrel.h"

TAVREL_DECLARE_COMPONENT(Sample)

static int TAVREL_CALL OnEvent(void* context, int eventId, int paramCount, void* params[],
                               int lengths[]) {
  (void)context;
  (void)paramCount;
  (void)params;
  (void)lengths;
  return eventId == TAVREL_STREAM_CLOSE ? 0 : 1;
}

int SampleHost(TavrelStreamObject* stream, void* args[]) {
  TavrelEventCallback callback = OnEvent;
  int r = stream->methods->flush(stream) + stream->methods->lastErrorCode(stream);
  r += Tavrel_Stream(stream, TAVREL_STREAM_FLUSH, args, 0);
  r += Tavrel_Sample_Destroy(Tavrel_Sample_Create(callback, 0, 0, 0));
  return r + Tavrel_Gmail_StaticInit(0);
}

/* Every export of the Gmail component. */
int GmailHost(void) {
  int length = 0;
  void* gmail = Tavrel_Gmail_Create(OnEvent, 0, 0, 1);
  int r = Tavrel_Gmail_Get(gmail, 1, 0, &length, 0) != 0;
  r += Tavrel_Gmail_Set(gmail, 68, 0, (void*)"subject", 0);
  r += Tavrel_Gmail_Do(gmail, 31, 0, 0, 0, 0) + Tavrel_Gmail_CheckIndex(gmail, 52, 0);
  r += Tavrel_Gmail_GetLastError(gmail) != 0;
  r += Tavrel_Gmail_GetLastErrorCode(gmail) + Tavrel_Gmail_GetEventErrorCode(gmail);
  r += Tavrel_Gmail_GetEventError(gmail) != 0;
  r += Tavrel_Gmail_SetLastErrorAndCode(gmail, 1, "") + Tavrel_Gmail_SetEventErrorAndCode(gmail, 1, "");
  r += Tavrel_Gmail_Destroy(gmail) + Tavrel_Gmail_StaticDestroy();
  return r + Tavrel_Gmail_StaticInit(0);
}
HOST
cp "$work/host.c" "$work/host.cpp"
status=0
for compiler in "$@"; do
  read -r -a cc <<<"$compiler"
  if [[ ${cc[0]} == *++* ]]; then
    runs=("-std=c++11 $work/host.cpp" "-std=c++20 $work/host.cpp")
  else
    runs=("-std=c99 $work/host.c")
  fi
  for run in "${runs[@]}"; do
    read -r -a args <<<"$run"
    if out=$("${cc[@]}" "${args[@]}" -pedantic -Wall -Wextra -Werror -fsyntax-only \
      -I"$(dirname "$header")" 2>&1) && [[ -z $out ]]; then
      echo "ok: $compiler ${args[0]}"
    else
      echo "FAILED: $compiler ${args[0]}"
      echo "$out"
      status=1
    fi
  done
done
exit $status
