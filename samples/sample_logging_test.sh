#!/usr/bin/env bash
# A sample host with an interposer beside it in Logging mode, on whatever
# runtime the prefix has: the host runs to its end ("done", exit 0), and its
# one log holds LINE (when one is given) and ends with the detach line, so
# that nothing crashed on the way out.
#
#   sample_logging_test.sh SAMPLE.exe LIBRARY.dll DLL_NAME LOG_PREFIX LINE RUNNER...
source "$(dirname "$0")/../cmake/script-test.sh"
sample=$1
library=$2
dll=$3
log_prefix=$4
line=$5
shift 5
runner=("$@")
host=$(basename "$sample")
test_begin "${host%.exe}_logging"

cp "$sample" "$work/"
cp "$library" "$work/$dll"
printf '{"Cloud":{"Mode":"Logging"}}' >"$work/CloudProperties.json"
out=$(cd "$work" && WINEDLLOVERRIDES="${dll%.dll}=n,b" timeout 120 "${runner[@]}" "$work/$host" 2>&1 |
  tr -d '\r')
rc=${PIPESTATUS[0]}
[[ $rc == 0 ]] || fail "exit $rc: $out"
[[ $(tail -n 1 <<<"$out") == done ]] || fail "the host did not run to its end: $out"

logs=("$work/$log_prefix"_*.log)
if [[ ${#logs[@]} != 1 || ! -f ${logs[0]} ]]; then
  fail "not one log: ${logs[*]}"
else
  log=$(tr -d '\r' <"${logs[0]}")
  [[ -z $line ]] || grep -qxF "$line" <<<"$log" || fail "no line '$line' in the log"
  last=$(tail -n 1 <<<"$log")
  [[ $last == "DllMain: ProcessDetach" ]] || fail "the log ends with '$last'"
fi
test_end
