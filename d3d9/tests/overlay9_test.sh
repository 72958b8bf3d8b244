#!/usr/bin/env bash
# Trevan9 beside overlays that hook the device's Present, EndScene and
# Reset in the same process, on the real runtime. Each scenario of
# overlay9_host runs without us (no d3d9.dll beside the host), with Trevan9
# in System mode, and with its call tracing: each run must end with "ok
# SCENARIO" (the host checks that its detour got exactly the game's calls),
# its results must be those of the run without us, and the traced log's
# lines the host's "log: " lines, in order.
#
#   overlay9_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin overlay9_test
export WINEDLLOVERRIDES="d3d9=n,b"

run() {  # run SCENARIO MODE: sets dir, out, rc
  case="$1 ($2)"
  dir=$work/$1-$2
  mkdir -p "$dir"
  cp "$bin/overlay9_host.exe" "$dir/"
  [[ $2 == none ]] || cp "$bin/Trevan9.dll" "$dir/d3d9.dll"
  [[ $2 == logging ]] &&
    printf '{"Cloud":{"Mode":"Logging","Log":{"Calls":["Scenes","Presents","Resets"]}}}' >"$dir/CloudProperties.json"
  out=$(cd "$dir" && timeout 60 "${runner[@]}" "$dir/overlay9_host.exe" "$1" "$2" 2>&1 | tr -d '\r')
  rc=${PIPESTATUS[0]}
  [[ $rc == 0 && $out == *"ok $1"* ]] || fail "exit $rc:"$'\n'"$(grep -v -e '^log: ' -e '^same: ' <<<"$out")"
}

check_log() {
  local name got expected
  name=$(printf '%s/ZorvaD3D9_%05d.log' "$dir" "$(sed -n 's/^pid //p' <<<"$out")")
  [[ -f $name ]] || { fail "no log"; return; }
  got=$(tr -d '\r' <"$name" | grep -v '^DllMain: ')
  expected=$(sed -n 's/^log: //p' <<<"$out")
  [[ -n $expected && $got == "$expected" ]] || fail "the log differs from the host's calls:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
}

for scenario in inline-present-before inline-present-after entry-present-before \
  entry-present-after inline-endscene-before inline-endscene-after entry-endscene-after \
  inline-reset-before inline-reset-after entry-reset-after; do
  run "$scenario" none
  reference=$(grep '^same: ' <<<"$out")
  for mode in system logging; do
    run "$scenario" $mode
    results=$(grep '^same: ' <<<"$out")
    [[ -n $reference && $results == "$reference" ]] || fail "results differ from the run without us:"$'\n'"$(diff <(echo "$reference") <(echo "$results"))"
    [[ $mode == logging ]] && check_log
  done
done

test_end
