#!/usr/bin/env bash
# Trevan11's tracing on Wine's real d3d11 and dxgi. For each scenario the
# host trace_host prints the lines the log must show ("log: "), in the order
# of its calls and with the pointers it was given, and the results that the
# tracing must not change ("same: "). The log is compared line by line with
# the former, the same scenario in System mode with the latter.
#
#   tracing_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin tracing_test
export WINEDLLOVERRIDES="d3d11=n,b"

# run SCENARIO MODE: the host in a fresh folder of its own; sets dir, out, rc.
run() {
  case="$1 ($2)"
  dir=$work/$1-$2
  mkdir -p "$dir"
  cp "$bin/trace_host.exe" "$dir/"
  cp "$bin/Trevan11.dll" "$dir/d3d11.dll"
  cp "$bin/Trevan11.dll" "$dir/trevan11.dll"
  [[ $2 == logging ]] && printf '{"Cloud":{"Mode":"Logging"}}' >"$dir/CloudProperties.json"
  [[ $2 == selecting ]] &&
    printf '{"Cloud":{"Mode":"Logging","Log":{"Calls":["presents","ID3D11DeviceContext::Draw","ID3D11Device::CreateTexture2D","No::Such"]}}}' >"$dir/CloudProperties.json"
  [[ $2 == counting ]] &&
    printf '{"Cloud":{"Mode":"Logging","Log":{"Draws":"Counts","FullFrames":1}}}' >"$dir/CloudProperties.json"
  out=$(cd "$dir" && timeout 60 "${runner[@]}" "$dir/trace_host.exe" "$1" "$2" 2>&1 | tr -d '\r')
  rc=${PIPESTATUS[0]}
  [[ $rc == 0 && $out == *"ok $1"* ]] || fail "exit $rc: $out"
}

# The log's lines as the host's calls wrote them: without the DllMain
# events and without the layered-device entry that Wine's dxgi calls.
log_lines() {
  local pid name
  pid=$(sed -n 's/^pid //p' <<<"$out")
  name=$(printf '%s/ZorvaD3D11_%05d.log' "$dir" "$pid")
  if [[ ! -f $name ]]; then
    fail "no log"
    return
  fi
  tr -d '\r' <"$name" | grep -v -e '^DllMain: ' -e '^CoreRegisterLayers()$'
}

expected_lines() { sed -n 's/^log: //p' <<<"$out"; }

check_log() {  # check_log [sorted]: the log against the host's lines
  local got expected
  got=$(log_lines)
  expected=$(expected_lines)
  if [[ ${1:-} == sorted ]]; then
    got=$(sort <<<"$got")
    expected=$(sort <<<"$expected")
  fi
  [[ -n $expected ]] || fail "the host expects no line"
  [[ $got == "$expected" ]] || fail "log differs from the host's calls:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
}

# The example of a 64 by 64 texture, byte for byte: %p as upper-case digits,
# as many as a pointer has, the texture the host was given.
check_example() {
  local texture example
  texture=$(sed -n 's/^log: ID3D11Device::CreateTexture2D(Tex2D{64x64.*) -> //p' <<<"$out" | head -1)
  example="ID3D11Device::CreateTexture2D(Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}, $null_pointer) -> $texture"
  [[ $texture =~ ^[0-9A-F]{$pointer_digits}$ && $texture != "$null_pointer" ]] || fail "texture '$texture'"
  grep -qxF "$example" <(log_lines) || fail "no line: $example"
}

# Each scenario in System mode, then in Logging mode: the same results.
# frame: a flip-model swap chain of CreateSwapChainForHwnd, Present1,
# ResizeBuffers, the resources of every dimension, and every kind of draw
# and dispatch. deferred: deferred contexts recorded on threads of their
# own, their command lists executed on the immediate context; on Wine 8,
# which crashes in the first Present after an ExecuteCommandList (without
# us too), the host presents only before the lists run, on DXVK after them
# as well.
for scenario in discovery andswapchain counts twodevices unloaded frame deferred; do
  run "$scenario" system
  [[ -z $(ls "$dir" | grep '^Zorva') ]] || fail "a log in System mode"
  system=$(grep '^same: ' <<<"$out")
  run "$scenario" logging
  check_log
  logging=$(grep '^same: ' <<<"$out")
  [[ -n $system && $logging == "$system" ]] || fail "results differ from System mode:"$'\n'"$(diff <(echo "$system") <(echo "$logging"))"
  case $scenario in
    discovery | twodevices) check_example ;;
    # The host's last Release destroys the device in both modes.
    counts) [[ $logging == *"same: device destroyed 1"* ]] || fail "the device outlives the last Release" ;;
  esac
done

# Draws counted per context and frame, and a frame line by line on the
# trigger; the same scenario without counting writes a line per draw.
run drawcounts system
system=$(grep '^same: ' <<<"$out")
for mode in logging counting; do
  run drawcounts $mode
  check_log
  [[ $(grep '^same: ' <<<"$out") == "$system" ]] || fail "results differ from System mode ($mode)"
done
[[ -z $(ls "$dir" | grep '\.lines$') ]] || fail "the trigger left beside the log"

# A selection of calls: only those write lines, the others are not hooked.
run selected system
system=$(grep '^same: ' <<<"$out")
run selected selecting
check_log
[[ $(grep '^same: ' <<<"$out") == "$system" ]] || fail "results differ from System mode (selecting)"

# Threads create their devices at the same moment: every line, in any order.
run threads logging
check_log sorted

test_end
