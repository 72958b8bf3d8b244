#!/usr/bin/env bash
# Trevan11 in front of Wine's real d3d11, in every mode. Each case gets a
# folder with a host, our library as d3d11.dll beside it and a settings file.
#
#   trevan11_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin trevan11_test
export WINEDLLOVERRIDES="d3d11=n,b"

# setup NAME [SETTINGS]: a fresh folder for one case; cd into it.
setup() {
  case=$1
  dir=$work/$case
  mkdir -p "$dir"
  cp "$bin"/host11.exe "$bin"/unload_host.exe "$bin"/d3d11_sample.exe "$bin"/cloud11.dll "$bin"/cloud11_partial.dll "$dir/"
  cp "$bin/Trevan11.dll" "$dir/d3d11.dll"
  [[ -n ${2:-} ]] && printf '%s' "$2" >"$dir/CloudProperties.json"
  cd "$dir" || exit 1
}

# host ARGS...: runs a program of the case folder; sets out and rc.
host() {
  local program=$1
  shift
  out=$(timeout 120 "${runner[@]}" "$dir/$program" "$@" 2>&1 | tr -d '\r')
  rc=${PIPESTATUS[0]}
}

expect_ok() {  # expect_ok SCENARIO: host11 says "ok SCENARIO" and exits 0
  host host11.exe "$@"
  [[ $rc == 0 && $out == *"ok $1"* ]] || fail "host11 $*: exit $rc: $out"
}

no_logs() {
  local logs
  logs=$(ls "$dir" | grep -c '^Zorva.*\.log$')
  [[ $logs == 0 ]] || fail "a log was written"
}

log_of() {  # the log's name from the pid the host printed
  local pid
  pid=$(sed -n 's/^pid //p' <<<"$out")
  printf 'ZorvaD3D11_%05d.log' "$pid"
}

# The library itself: exactly five exports, ordinals in alphabetical order,
# and only system libraries imported.
case=exports
objdump=$(command -v x86_64-w64-mingw32-objdump)
exports=$("$objdump" -p "$bin/Trevan11.dll" | sed -n '/Ordinal\/Name Pointer/,/^$/p' | sed -n 's/^\s*\[\s*\([0-9]*\)\] \(.*\)/\1 \2/p')
expected_exports=$'0 D3D11CoreCreateLayeredDevice\n1 D3D11CoreGetLayeredDeviceSize\n2 D3D11CoreRegisterLayers\n3 D3D11CreateDevice\n4 D3D11CreateDeviceAndSwapChain'
[[ $exports == "$expected_exports" ]] || fail "exports: $exports"
imports=$("$objdump" -p "$bin/Trevan11.dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
[[ $imports == "kernel32.dll msvcrt.dll ole32.dll pdh.dll user32.dll " ]] || fail "imports: $imports"

# System mode, with no settings file: the platform's own functions.
setup system
expect_ok system
host d3d11_sample.exe
[[ $rc == 0 && $out == *done ]] || fail "the sample does not run through us: $out"
no_logs

setup system-named '{"Cloud":{"Mode":"system"}}'
expect_ok system
no_logs

setup zorva '{"Cloud":{"Mode":"Zorva","Vessor":{"D3D11":"cloud11.dll"}}}'
expect_ok zorva
no_logs

for mode in Cloud Local; do
  setup "$mode" "{\"Cloud\":{\"Mode\":\"$mode\",\"Vessor\":{\"D3D11\":\"cloud11.dll\"}}}"
  expect_ok cloud
  no_logs
done

# Unloading Trevan11 releases the cloud library and d3d11.dll.
setup unload '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"cloud11.dll"}}}'
host unload_host.exe cloud
[[ $rc == 0 ]] || fail "exit $rc: $out"

# A cloud library that cannot be bound: one box, read and dismissed as a
# user would, then exit code 2 before the host's main runs.
boxed() {  # boxed CAPTION TEXT
  timeout 120 "${runner[@]}" "$bin/box_helper.exe" "$1" 60 >"$dir/box.txt" 2>&1 &
  local helper=$!
  host host11.exe cloud
  wait "$helper"
  local box
  box=$(tr -d '\r' <"$dir/box.txt")
  [[ $rc == 2 ]] || fail "exit code $rc, expected 2: $out"
  [[ $box == "box text: $2" ]] || fail "box: $box"
  [[ $out != *"ok cloud"* ]] || fail "the host ran"
}

setup missing-library '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"nowhere\\\\missing.dll"}}}'
boxed "Missing D3D11" 'nowhere\missing.dll'
setup missing-entry '{"Cloud":{"Mode":"Local","Vessor":{"D3D11":"cloud11_partial.dll"}}}'
boxed "Missing D3D11 entry point" "CloudD3D11CreateDeviceAndSwapChain"

# Logging mode: the log's exact bytes, with CR LF line ends. Wine's dxgi
# calls our D3D11CoreRegisterLayers while it creates the device, and starts
# a thread of its own (which is running before the device is returned)
# besides ours. The texture's line shows the address the host printed, as
# sixteen upper-case digits.
logging_log() {  # the expected bytes, into $expected_log
  local texture
  texture=$(sed -n 's/^texture //p' <<<"$out")
  expected_log=$'DllMain: ProcessAttach\r\nD3D11CreateDevice()\r\nCoreRegisterLayers()\r\nDllMain: ThreadAttach\r\n'
  expected_log+="ID3D11Device::CreateTexture2D(Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}, 0000000000000000) -> $texture"$'\r\n'
  expected_log+=$'DllMain: ThreadDetach\r\nDllMain: ThreadAttach\r\nDllMain: ThreadDetach\r\nDllMain: ProcessDetach\r\n'
}
check_log() {  # check_log EXPECTED
  local name
  name=$(log_of)
  if [[ ! -f $dir/$name ]]; then
    fail "no $name"
    return
  fi
  local bytes
  bytes=$(cat "$dir/$name"; printf x)
  [[ ${bytes%x} == "$1" ]] || fail "log bytes differ: $(od -c "$dir/$name" | head -20)"
}

setup logging '{"Cloud":{"Mode":"LOGGING"}}'
expect_ok logging
logging_log
check_log "$expected_log"

setup override '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"<L"}}}'
expect_ok logging
logging_log
check_log "$expected_log"

# Killed abruptly after N calls: every line is already in the file, whole.
setup killed '{"Cloud":{"Mode":"Logging"}}'
host host11.exe kill 25
[[ $rc == 9 ]] || fail "exit code $rc"
killed_log=$'DllMain: ProcessAttach\r\n'
for _ in $(seq 25); do killed_log+=$'CoreRegisterLayers()\r\n'; done
check_log "$killed_log"

setup locked '{"Cloud":{"Mode":"Logging"}}'
expect_ok locked

# Released by the host, Trevan11 lets go of its log, and a second load in
# the same process logs again (the host checks the file after each release).
# The third load is still there when the process ends, and its log ends
# with the detach line all the same.
setup reload '{"Cloud":{"Mode":"Logging"}}'
host unload_host.exe reload
[[ $rc == 0 ]] || fail "exit $rc: $out"
check_log $'DllMain: ProcessAttach\r\nCoreRegisterLayers()\r\nDllMain: ProcessDetach\r\n'

# A current directory where no file can be created: no log, a working host.
# The logs are looked for where the host ran.
setup unwritable '{"Cloud":{"Mode":"Logging"}}'
cd /proc && expect_ok logging
[[ -z $(find /proc -maxdepth 1 -name 'Zorva*' 2>/dev/null) ]] || fail "a log was written in /proc"
cd "$dir" && no_logs

test_end
