#!/usr/bin/env bash
# Runs Windows test programs under Wine for CTest.
#
#   wine-run.sh STATE_DIR setup            new Wine prefix, X display, wineserver
#   wine-run.sh STATE_DIR exec PROGRAM...  run one program in that prefix
#   wine-run.sh STATE_DIR teardown         stop the wineserver and the display
#
# One prefix serves a whole test run: a new prefix takes seconds, a program
# start in a running server a few milliseconds. The crash debugger is turned
# off (a crash would otherwise wait for ever) and the wine32 warning that
# every start prints is dropped from stderr.
set -uo pipefail

state=${1:?state directory}
command=${2:?setup, exec or teardown}
shift 2

find_wine_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return; fi
    if [[ -x /usr/lib/wine/$name ]]; then echo "/usr/lib/wine/$name"; return; fi
  done
  echo "wine-run: none of $* found" >&2
  exit 127
}

wine=$(find_wine_tool wine64 wine)
wineserver=$(find_wine_tool wineserver)
export WINEPREFIX="$state/prefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}

drop_wine_noise() {
  grep -v -e 'wine32 is missing' -e 'multiarch' -e 'syswow64' >&2 || true
}

stop_all() {
  [[ -d $WINEPREFIX ]] && "$wineserver" -k >/dev/null 2>&1
  if [[ -f $state/xvfb.pid ]]; then
    kill "$(cat "$state/xvfb.pid")" >/dev/null 2>&1
    rm -f "$state/xvfb.pid"
  fi
  return 0
}

case $command in
  setup)
    stop_all
    rm -rf "$state"
    mkdir -p "$state"
    if command -v Xvfb >/dev/null 2>&1; then
      Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$state/display" >/dev/null 2>&1 &
      echo $! >"$state/xvfb.pid"
      for _ in $(seq 100); do [[ -s $state/display ]] && break; sleep 0.1; done
    fi
    export DISPLAY=":$(cat "$state/display" 2>/dev/null)"
    # The server and the services that wineboot starts outlive this script:
    # they must not hold CTest's output pipes open.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i </dev/null >"$state/wineboot.log" 2>&1
    echo "Wine prefix ready in $WINEPREFIX (display $DISPLAY)"
    ;;
  teardown)
    stop_all
    ;;
  exec)
    if [[ ! -d $WINEPREFIX ]]; then
      echo "wine-run: no prefix in $state; run the setup first" >&2
      exit 125
    fi
    [[ -s $state/display ]] && export DISPLAY=":$(cat "$state/display")"
    export WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
    { "$wine" "$@" 2>&1 1>&3 3>&- | drop_wine_noise; rc=${PIPESTATUS[0]}; } 3>&1
    exit "$rc"
    ;;
  *)
    echo "wine-run: unknown command $command" >&2
    exit 2
    ;;
esac
