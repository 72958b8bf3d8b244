#!/usr/bin/env bash
# Trevan9's call tracing ("Cloud/Log/Calls") on the real d3d9. For each
# scenario the host trace9_host prints the lines the log must show
# ("log: "), in the order of its calls and with the pointers it was given,
# and the results the tracing must not change ("same: "). The log is
# compared line by line with the former, the same scenario in System mode
# with the latter.
#
#   tracing9_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin tracing9_test
export WINEDLLOVERRIDES="d3d9=n,b"

all='{"Cloud":{"Mode":"Logging","Log":{"Calls":["All"]}}}'

# DXVK loses a fullscreen device when its application is deactivated only
# with this option (its profiles give it to the games that need it); Wine's
# d3d9 always does.
export DXVK_CONFIG='d3d9.deviceLossOnFocusLoss = True'

# run NAME SCENARIO [SETTINGS]: the host in a fresh folder of its own, in
# System mode without settings; sets dir, out, rc.
run() {
  case="$1 ($2)"
  dir=$work/$1
  mkdir -p "$dir"
  cp "$bin/trace9_host.exe" "$dir/"
  cp "$bin/Trevan9.dll" "$dir/d3d9.dll"
  [[ -n ${3:-} ]] && printf '%s' "$3" >"$dir/CloudProperties.json"
  out=$(cd "$dir" && timeout 120 "${runner[@]}" "$dir/trace9_host.exe" "$2" 2>&1 | tr -d '\r')
  rc=${PIPESTATUS[0]}
  [[ $rc == 0 && $out == *"ok $2"* ]] || fail "exit $rc: $out"
}

log_file() { printf '%s/ZorvaD3D9_%05d.log' "$dir" "$(sed -n 's/^pid //p' <<<"$out")"; }

# The log's lines as the host's calls wrote them: without the DllMain
# events.
log_lines() {
  local name
  name=$(log_file)
  if [[ ! -f $name ]]; then
    fail "no log"
    return
  fi
  tr -d '\r' <"$name" | grep -v -e '^DllMain: '
}

expected_lines() { sed -n 's/^log: //p' <<<"$out"; }

# compare EXPECTED GOT [sorted]
compare() {
  local expected=$1 got=$2
  if [[ ${3:-} == sorted ]]; then
    expected=$(sort <<<"$expected")
    got=$(sort <<<"$got")
  fi
  [[ -n $expected ]] || fail "the host expects no line"
  [[ $got == "$expected" ]] || fail "log differs from the host's calls:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
}

# Each scenario in System mode, then with every call traced: the same
# results, and the lines byte for byte (CR LF, %p as upper-case digits, as
# many as a pointer has).
# A runtime that cannot do what a scenario needs says so ("skip: "): the
# same with the tracing, and the rest is checked as ever.
for scenario in frame reuse reset ex threads lost; do
  run "$scenario-system" "$scenario"
  [[ -z $(ls "$dir" | grep '^Zorva') ]] || fail "a log in System mode"
  system=$(grep '^same: ' <<<"$out")
  skipped=$(grep '^skip: ' <<<"$out")
  run "$scenario-all" "$scenario" "$all"
  logging=$(grep '^same: ' <<<"$out")
  [[ -n $system && $logging == "$system" ]] || fail "results differ from System mode:"$'\n'"$(diff <(echo "$system") <(echo "$logging"))"
  [[ $(grep '^skip: ' <<<"$out") == "$skipped" ]] || fail "skips differ from System mode: $out"
  [[ -n $skipped ]] && echo "SKIP [$case]: ${skipped#skip: }"
  if [[ $scenario == threads ]]; then
    compare "$(expected_lines)" "$(log_lines)" sorted
  else
    compare "$(expected_lines)" "$(log_lines)"
  fi
  case $scenario in
    frame)
      line=$(grep -m1 '^IDirect3D9::CreateDevice(' <(log_lines))
      [[ $line =~ " -> "[0-9A-F]{$pointer_digits}$ && $line != *" -> $null_pointer" ]] ||
        fail "the device's line: $line"
      grep -q $'\r$' "$(log_file)" || fail "lines without CR LF"
      ;;
  esac
done

# A selection of groups and single calls: those lines only, in the same
# order.
run frame-some frame '{"Cloud":{"Mode":"Logging","Log":{"Calls":["presents","IDirect3DDevice9::DrawPrimitiveUP","Markers","Direct3DCreate9"]}}}'
compare "$(expected_lines | grep -E '^(IDirect3DDevice9::Present\(|IDirect3DSwapChain9::Present\(|IDirect3DDevice9::DrawPrimitiveUP\(|D3DPERF_|Direct3DCreate9\()')" "$(log_lines)"

# A selection leaves out of the tables what it does not name: the host
# checks that those entries are not ours, and that what hands on an object
# still is.
run selected selected '{"Cloud":{"Mode":"Logging","Log":{"Calls":["Presents","IDirect3DDevice9::DrawPrimitiveUP"]}}}'
compare "$(expected_lines | grep -E '^(IDirect3DDevice9::Present\(|IDirect3DSwapChain9::Present\(|IDirect3DDevice9::DrawPrimitiveUP\()')" "$(log_lines)"

# An empty selection: the objects are intercepted, no call writes a line.
run frame-none frame '{"Cloud":{"Mode":"Logging","Log":{"Calls":[]}}}'
[[ -z $(log_lines) ]] || fail "lines with an empty selection: $(log_lines | head -5)"

# Without the key: the log of the library's own events only, as always.
run frame-absent frame '{"Cloud":{"Mode":"Logging"}}'
[[ -z $(log_lines) ]] || fail "lines without the key: $(log_lines | head -5)"
[[ $(head -1 "$(log_file)") == $'DllMain: ProcessAttach\r' ]] || fail "the log's first line"

# With times: the session's header at the first entry call, before its
# line, the adapter among it; then the lines with their prefix.
run frame-timed frame '{"Cloud":{"Mode":"Logging","Log":{"Calls":["Entries","Presents"],"Times":true}}}'
timed=$(tr -d '\r' <"$(log_file)" | grep -v -e '^DllMain: ' -e '] DllMain: ' | sed -E 's/^\[[0-9]+ [0-9]+\] //')
[[ $(head -1 <<<"$timed") == "Session: Executable "* ]] || fail "the header does not come first: $(head -3 <<<"$timed")"
grep -q '^Session: Adapter .*, vendor 0x[0-9A-F]\{4\}, device 0x[0-9A-F]\{4\}$' <<<"$timed" || fail "no adapter line: $timed"
[[ $(grep -v '^Session: ' <<<"$timed") == "$(expected_lines | grep -E '^(Direct3DCreate9\(|IDirect3DDevice9::Present\(|IDirect3DSwapChain9::Present\()')" ]] ||
  fail "timed lines: $timed"
[[ $(grep -n '^Session: ' <<<"$timed" | tail -1 | cut -d: -f1) -lt $(grep -n '^Direct3DCreate9' <<<"$timed" | cut -d: -f1) ]] ||
  fail "the header after the entry's line"

test_end
