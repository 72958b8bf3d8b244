#!/usr/bin/env bash
# Both libraries, loaded and freed CYCLES times in one process, in System
# mode and in Logging mode (no device is made), must give back what they
# take: TLS slots, handles, and never a slot of the host's (cycle_host.cpp).
# So must a library built with their threading functions that throws.
#
#   unload_cycles_test.sh BIN_DIR CYCLES RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
cycles=$2
shift 2
runner=("$@")
test_begin unload_cycles_test
source "$(dirname "$0")/interposer-test.sh"
fixtures=(cycle_host.exe)

for pair in Trevan11.dll:d3d11.dll:ZorvaD3D11 Trevan9.dll:d3d9.dll:ZorvaD3D9; do
  IFS=: read -r library as_name log_prefix <<<"$pair"
  for mode in System Logging; do
    setup "${library%.dll}-$mode" "{\"Cloud\":{\"Mode\":\"$mode\"}}"
    echo "[$case]"
    host cycle_host.exe "$as_name" "$cycles"
    printf '%s\n' "$out"
    [[ $rc == 0 && $out == *"ok cycles"* ]] || fail "exit $rc"
    # Logging mode really ran: the last load's log, whole.
    if [[ $mode == Logging ]]; then
      logs=$(ls "$dir" | grep -c "^$log_prefix"'_[0-9]*\.log$')
      [[ $logs == 1 ]] || fail "$logs logs"
      log=$(ls "$dir" | grep "^$log_prefix"'_[0-9]*\.log$' | head -n 1)
      [[ -n $log && $(head -n 1 "$dir/$log") == $'DllMain: ProcessAttach\r' &&
        $(tail -n 1 "$dir/$log") == $'DllMain: ProcessDetach\r' ]] || fail "the log is not whole"
    else
      no_logs
    fi
  done
done

# The threading functions' own keys: a library built with them that throws
# at every load (on 32-bit that takes a key for the exception's state) and
# on a second thread, which ends while it is loaded.
library=throwing.dll as_name=throwing.dll
setup throwing
host cycle_host.exe throwing.dll "$cycles" ThrowAndCatch
printf '%s\n' "$out"
[[ $rc == 0 && $out == *"ok cycles"* ]] || fail "exit $rc"

test_end
