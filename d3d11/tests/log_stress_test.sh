#!/usr/bin/env bash
# Trevan11's log with sixteen threads writing at once, on the real runtime
# (Wine's or DXVK's). stress_host makes the calls and counts the writes that
# reach the log (see its header). The log must hold CR LF lines only, each
# whole; the lines of the host's calls exactly those it made, as many of each
# as it made; the DllMain lines in their places; and every write that went
# into it exactly one line, as many writes as lines, their bytes the file's.
#
#   log_stress_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin log_stress_test
export WINEDLLOVERRIDES="d3d11=n,b"

dir=$work/host
mkdir -p "$dir"
cp "$bin/stress_host.exe" "$dir/"
cp "$bin/Trevan11.dll" "$dir/d3d11.dll"
printf '{"Cloud":{"Mode":"Logging"}}' >"$dir/CloudProperties.json"
out=$(cd "$dir" && timeout 180 "${runner[@]}" "$dir/stress_host.exe" 2>&1 | tr -d '\r')
rc=$?
[[ $rc == 0 && $out == *$'\nok\n'* ]] || fail "exit $rc: $(grep -v '^log: ' <<<"$out" | head -20)"

pid=$(sed -n 's/^pid //p' <<<"$out")
log=$(printf '%s/ZorvaD3D11_%05d.log' "$dir" "$pid")
if [[ -z $pid || ! -f $log ]]; then
  fail "no log"
  test_end
fi

# The bytes: CR LF line ends and no other CR, the last line ended too.
case="bytes"
size=$(stat -c %s "$log")
lines=$(wc -l <"$log")
[[ $(tail -c 1 "$log" | od -An -tx1 | tr -d ' ') == 0a ]] || fail "the log does not end with a line end"
[[ $(grep -c $'\r$' "$log") == "$lines" ]] || fail "a line without CR LF"
[[ $(grep -c $'\r.' "$log") == 0 ]] || fail "a CR inside a line"
text=$(tr -d '\r' <"$log")

# The DllMain lines: attach first, detach last, one each; a start and an end
# at least for each of the host's threads (the runtime starts its own too).
case="DllMain lines"
threads=$(sed -n 's/^threads //p' <<<"$out")
count() { grep -cxF "$1" <<<"$text"; }
[[ $(head -n 1 <<<"$text") == "DllMain: ProcessAttach" ]] || fail "the first line is not the attach"
[[ $(tail -n 1 <<<"$text") == "DllMain: ProcessDetach" ]] || fail "the last line is not the detach"
[[ $(count "DllMain: ProcessAttach") == 1 && $(count "DllMain: ProcessDetach") == 1 ]] ||
  fail "not one attach and one detach"
for event in ThreadAttach ThreadDetach; do
  n=$(count "DllMain: $event")
  ((n >= threads)) || fail "$n lines DllMain: $event for $threads threads"
done

# The lines of the host's calls, each whole and as many as it made: all but
# the DllMain lines and the layered-device entry that Wine's dxgi calls.
case="the host's lines"
got=$(grep -v -e '^DllMain: ' -e '^CoreRegisterLayers()$' <<<"$text" | sort)
expected=$(sed -n 's/^log: //p' <<<"$out" | sort)
kinds() { sed 's/(.*//' | sort | uniq -c; }
if [[ -z $expected ]]; then
  fail "the host expects no line"
elif [[ $got != "$expected" ]]; then
  fail "the log differs from the host's calls; lines of each kind, expected and in the log:"$'\n'"$(diff <(kinds <<<"$expected") <(kinds <<<"$got") | head -20)"$'\n'"first differences:"$'\n'"$(diff <(echo "$expected") <(echo "$got") | head -10)"
fi

# The writes: every one that reached the log after the counter was in place
# is one line, and they are all the file holds after that point.
case="writes"
read -r _ writes _ written_lines _ bytes _ bad <<<"$(grep '^writes ' <<<"$out")"
before=$(sed -n 's/^before //p' <<<"$out")
if [[ -z ${writes:-} || -z $before ]]; then
  fail "the host counted no writes"
else
  after=$(tail -c +$((before + 1)) "$log" | wc -l)
  [[ $(head -c "$before" "$log" | tail -c 1 | od -An -tx1 | tr -d ' ') == 0a ]] ||
    fail "the counter came in the middle of a line"
  ((after >= $(wc -l <<<"$expected"))) || fail "$after lines after the counter came"
  [[ $bad == 0 ]] || fail "$bad of $writes writes were not one whole line each"
  [[ $writes == "$after" && $written_lines == "$after" ]] ||
    fail "$writes writes of $written_lines lines for the $after lines of the log"
  [[ $bytes == $((size - before)) ]] || fail "$bytes bytes written for $((size - before)) in the log"
fi
echo "$lines lines, $writes writes"

test_end
