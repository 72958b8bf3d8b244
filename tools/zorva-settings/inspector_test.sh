#!/usr/bin/env bash
# Drives zorva-settings on a few settings files and checks what it says and
# its exit status.
#
#   inspector_test.sh TOOL [RUNNER...]     RUNNER runs a Windows program (Wine)
source "$(dirname "$0")/../../cmake/script-test.sh"
tool=$1
shift
runner=("$@")
test_begin inspector_test
mkdir -p "$work/game" "$work/cfg"
cd "$work"

# expect NAME STATUS [ARGS...] -- LINE...: runs the tool on game/game.exe and
# checks the exit status and that each LINE occurs (as a fixed substring).
expect() {
  local status=$2 args=() line before=$failures
  case=$1
  shift 2
  while (($#)) && [[ $1 != -- ]]; do args+=("$1"); shift; done
  shift
  out=$("${runner[@]}" "$tool" --exe "$work/game/game.exe" "${args[@]}" 2>&1 | tr -d '\r')
  local rc=${PIPESTATUS[0]}
  [[ $rc == "$status" ]] || fail "exit status $rc, expected $status"
  for line in "$@"; do
    grep -qF -- "$line" <<<"$out" || fail "no '$line'"
  done
  ((failures == before)) || sed 's/^/    /' <<<"$out"
}

settings() { printf '%s' "$1" >game/CloudProperties.json; }

unset ZORVA_CONFIG
expect "no file" 0 -- "(beside the host executable)" "cannot be opened" "Mode:            System (0)" \
  "Trevan11:        passes every call straight through to the system d3d11.dll" \
  "Trevan9:         passes every call straight through to the system d3d9.dll" \
  "Result: both libraries will start."

settings '{"Cloud":{"Mode":"logging"}}'
expect "logging" 0 -- "opened and parsed" 'Mode:            Logging (1): "Cloud/Mode" is "logging"' \
  "Trevan11:        traces calls into ZorvaD3D11_%05d.log" \
  "Trevan9:         logs its attach and detach into ZorvaD3D9_%05d.log"

touch game/v11.dll game/v9.dll
settings '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"v11.dll","D3D9":"v9.dll"}}}'
expect "cloud, both found" 0 -- 'cloud library "v11.dll" (found)' 'cloud library "v9.dll" (found)'

settings '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"v11.dll","D3D9":"gone\\\\v9.dll"}}}'
expect "cloud, one missing" 1 -- 'D3D9 library:    "gone\v9.dll"' \
  "warning: Trevan9's cloud library \"gone\\v9.dll\" does not exist" \
  "Result: a library would stop the game."

settings '{"Cloud":{"Mode":"Local","Vessor":{"D3D11":"v11.dll"}}}'
expect "local" 0 -- 'Mode:            Local (3)' 'Trevan11:        sends device creation to the cloud library "v11.dll" (found)' \
  "Trevan9:         passes every call straight through to the system d3d9.dll"

settings '{"Cloud":{"Mode":"Cloud"}}'
expect "cloud, empty path" 1 -- 'needs "Cloud/Vessor/D3D11" in this mode, but it is empty'

settings '{"Cloud":{"Mode":" Zorva","Vessor":{"D3D11":"v11.dll","D3D9":"v9.dll"}}}'
expect "unmatched mode" 0 -- "Mode:            Cloud (2): the file names no known mode" \
  "warning: \"Cloud/Mode\" \" Zorva\" matches no mode"

settings '{"Cloud":{"Mode":4,"Vessor":{"D3D11":["v11.dll"]}}}'
expect "non-strings" 1 -- 'warning: "Cloud/Mode" is not a string' 'warning: "Cloud/Vessor/D3D11" is not a string'

settings $'\xEF\xBB\xBF{"Cloud":{"Mode":"Logging"}}'
expect "byte-order mark" 0 -- "opened, does not parse" "Mode:            System (0)" "byte-order mark"

settings '{"Cloud":{"Mode":"Zorva","Vessor":{"D3D11":"<L"}}}'
expect "override" 0 -- "Mode:            Logging (1): \"Cloud/Vessor/D3D11\" starts with '<' followed by 'L'"

settings '{"Cloud":{"Mode":"Zorva"}}'
expect "zorva" 0 -- "Trevan11:        binds no back end"

printf '{"Cloud":{"Mode":"Logging"}}' >cfg/s.json
ZORVA_CONFIG=cfg/s.json expect "relative ZORVA_CONFIG" 0 -- '"cfg/s.json" (named by ZORVA_CONFIG)' "Mode:            Logging (1)"
ZORVA_CONFIG=cfg/none.json expect "missing ZORVA_CONFIG" 0 -- "Mode:            System (0)" \
  "ZORVA_CONFIG names a file that cannot be opened"
ZORVA_CONFIG= expect "empty ZORVA_CONFIG" 0 -- "ZORVA_CONFIG is set but empty"

settings '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D9":"v9.dll"}}}'
expect "json" 1 --json -- '"exitStatus": 1' '"name": "Cloud"' '"cloudLibraryFound": true' \
  '"cloudLibrary": ""' '"source": "beside host"'

expect "unknown argument" 2 --bogus -- "unknown argument '--bogus'" "usage: zorva-settings"
out=$("${runner[@]}" "$tool" --exe 2>&1 | tr -d '\r'); rc=$?
case="--exe without a path"
[[ $rc == 2 && $out == *"--exe needs a path"* ]] || fail "exit status $rc: $out"

# Without --exe the tool stands in for the host: the file beside the tool.
cp "$tool" game/
printf '{"Cloud":{"Mode":"Zorva"}}' >game/CloudProperties.json
out=$(cd cfg && "${runner[@]}" "$work/game/$(basename "$tool")" 2>&1 | tr -d '\r')
case="own location"
grep -qF "Mode:            Zorva (4)" <<<"$out" && grep -qF "(this tool)" <<<"$out" ||
  fail "the file beside the tool was not read: $out"

test_end
