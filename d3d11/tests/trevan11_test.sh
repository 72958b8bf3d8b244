#!/usr/bin/env bash
# Trevan11 in front of the real d3d11 (Wine's or DXVK's), in every mode. Each case gets a
# folder with a host, our library as d3d11.dll beside it and a settings file.
#
#   trevan11_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin trevan11_test
source "$(dirname "$0")/../../interposer/tests/interposer-test.sh"
library=Trevan11.dll
as_name=d3d11.dll
log_prefix=ZorvaD3D11
fixtures=(host11.exe unload_host.exe d3d11_sample.exe cloud11.dll cloud11_partial.dll
  exports11_host.exe cloud11_twins.dll)

# The library itself: the exports of the description, the seed's five at 1
# to 5 in alphabetical order, the others at Windows' ordinals; only system
# libraries imported.
check_exports D3D11CoreCreateLayeredDevice D3D11CoreGetLayeredDeviceSize D3D11CoreRegisterLayers \
  D3D11CreateDevice D3D11CreateDeviceAndSwapChain

# System mode, with no settings file: the platform's own functions.
setup system
expect_ok host11.exe system
host d3d11_sample.exe
[[ $rc == 0 && $out == *done ]] || fail "the sample does not run through us: $out"
no_logs

setup system-named '{"Cloud":{"Mode":"system"}}'
expect_ok host11.exe system
no_logs

setup zorva '{"Cloud":{"Mode":"Zorva","Vessor":{"D3D11":"cloud11.dll"}}}'
expect_ok host11.exe zorva
no_logs

for mode in Cloud Local; do
  setup "$mode" "{\"Cloud\":{\"Mode\":\"$mode\",\"Vessor\":{\"D3D11\":\"cloud11.dll\"}}}"
  expect_ok host11.exe cloud
  no_logs
done

# The four newer entries, linked by a host through the platform's import
# library, in every mode. The cloud library of today has no twins of them:
# Cloud and Local work as before and send them to the platform; one that has
# the twins serves them.
setup exports-system
expect_ok exports11_host.exe system
no_logs
setup exports-zorva '{"Cloud":{"Mode":"Zorva"}}'
expect_ok exports11_host.exe zorva
for mode in Cloud Local; do
  setup "exports-$mode" "{\"Cloud\":{\"Mode\":\"$mode\",\"Vessor\":{\"D3D11\":\"cloud11.dll\"}}}"
  expect_ok exports11_host.exe cloud
  no_logs
  setup "exports-twins-$mode" "{\"Cloud\":{\"Mode\":\"$mode\",\"Vessor\":{\"D3D11\":\"cloud11_twins.dll\"}}}"
  expect_ok exports11_host.exe cloud-twins
done
# Logging: a line per call, in the order of the calls, between the attach
# and the detach lines (the platform's own calls may add theirs between).
setup exports-logging '{"Cloud":{"Mode":"Logging"}}'
expect_ok exports11_host.exe logging
log=$(tr -d '\r' <"$(log_of)" 2>/dev/null)
[[ $log == "DllMain: ProcessAttach"$'\n'*"D3D11CoreCreateDevice()"$'\n'*"D3D11On12CreateDevice()"$'\n'*"CreateDirect3D11DeviceFromDXGIDevice()"$'\n'*"CreateDirect3D11SurfaceFromDXGISurface()"$'\n'*"DllMain: ProcessDetach" ]] ||
  fail "the lines of the four calls: $log"

# Unloading Trevan11 releases the cloud library and d3d11.dll.
setup unload '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"cloud11.dll"}}}'
host unload_host.exe cloud
[[ $rc == 0 ]] || fail "exit $rc: $out"

# A cloud library that cannot be bound: one box, then exit code 2 before
# the host's main runs.
setup missing-library '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"nowhere\\\\missing.dll"}}}'
boxed "Missing D3D11" "$(windows_dir)\\nowhere\\missing.dll" 2 host11.exe cloud
setup missing-entry '{"Cloud":{"Mode":"Local","Vessor":{"D3D11":"cloud11_partial.dll"}}}'
boxed "Missing D3D11 entry point" "CloudD3D11CreateDeviceAndSwapChain" 2 host11.exe cloud

cloud_path_cases D3D11 cloud11.dll "Missing D3D11" 2 host11.exe cloud

# The cloud library's own imports come from its folder (then the system's),
# never from the current directory, which holds a planted one of the name.
for where in sub cwd; do
  setup "dependency-in-$where" '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"sub/cloud11.dll"}}}'
  rm cloud11.dll
  mkdir -p sub cwd
  cp "$bin/cloud11_dep.dll" sub/cloud11.dll
  cp "$bin/planted.dll" cwd/cloud_dep.dll
  [[ $where == sub ]] && cp "$bin/cloud_dep.dll" sub/
  cd cwd || exit 1
  if [[ $where == sub ]]; then
    expect_ok host11.exe cloud
  else
    boxed "Missing D3D11" "$(windows_dir)\\sub\\cloud11.dll" 2 host11.exe cloud
  fi
  [[ ! -e planted-ran.txt ]] || fail "the planted dependency in the current directory was loaded"
done

# Logging mode: the log's exact bytes, with CR LF line ends, leaving the
# thread lines aside. Wine's dxgi calls our D3D11CoreRegisterLayers while it
# creates the device; DXVK calls none of our layered entries. The texture's
# line shows the address the host printed, as upper-case digits, as many as
# a pointer has.
#
# Thread lines: the runtime's own threads start and end when the runtime
# decides. Wine starts one that is running before the device is returned
# (so its line comes before the texture's), but lets it end on its own after
# the device is released: its detach line comes before the host's thread,
# after it, or not at all when the process ends first. DXVK starts as many
# as it chooses. What is exact: the host's own thread, started after the
# texture and waited for, is seen starting and then ending.
logging_log() {  # the expected bytes without thread lines, into $expected_log
  local texture
  texture=$(sed -n 's/^texture //p' <<<"$out")
  texture_line="ID3D11Device::CreateTexture2D(Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}, $null_pointer) -> $texture"
  expected_log=$'DllMain: ProcessAttach\r\nD3D11CreateDevice()\r\n'
  [[ $runtime == dxvk ]] || expected_log+=$'CoreRegisterLayers()\r\n'
  expected_log+=$texture_line$'\r\nDllMain: ProcessDetach\r\n'
}
check_logging_log() {
  logging_log
  check_log_threadless "$expected_log"
  local name lines
  name=$(log_of)
  [[ -f $log_dir/$name ]] || return
  lines=$(tr -d '\r' <"$log_dir/$name")
  local after=${lines#*"$texture_line"}
  [[ $after != "$lines" && $after == *$'\nDllMain: ThreadAttach\n'*$'DllMain: ThreadDetach\n'* ]] ||
    fail "the host's thread is not seen starting and ending after the texture: $after"
  if [[ $runtime != dxvk ]]; then
    [[ $lines == *$'\nCoreRegisterLayers()\nDllMain: ThreadAttach\n'*"$texture_line"* ]] ||
      fail "Wine's thread is not seen starting before the texture: $lines"
  fi
}
setup logging '{"Cloud":{"Mode":"LOGGING"}}'
expect_ok host11.exe logging
check_logging_log

setup override '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"<L"}}}'
expect_ok host11.exe logging
check_logging_log

# Killed abruptly after N calls: every line is already in the file, whole.
setup killed '{"Cloud":{"Mode":"Logging"}}'
host host11.exe kill 25
[[ $rc == 9 ]] || fail "exit code $rc"
killed_log=$'DllMain: ProcessAttach\r\n'
for _ in $(seq 25); do killed_log+=$'CoreRegisterLayers()\r\n'; done
check_log "$killed_log"

setup locked '{"Cloud":{"Mode":"Logging"}}'
expect_ok host11.exe locked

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
cd /proc && expect_ok host11.exe logging
[[ -z $(find /proc -maxdepth 1 -name 'Zorva*' 2>/dev/null) ]] || fail "a log was written in /proc"
cd "$dir" && no_logs

# The mapped writer: a process that ends normally, or unloads us, leaves the
# very bytes of the direct writer; the file is held as tightly; a killed one
# leaves its lines, then NULs.
mapped='"Log":{"Writer":"mApPeD"}'
setup mapped "{\"Cloud\":{\"Mode\":\"Logging\",$mapped}}"
expect_ok host11.exe logging
check_logging_log
setup mapped-locked "{\"Cloud\":{\"Mode\":\"Logging\",$mapped}}"
expect_ok host11.exe locked
setup mapped-reload "{\"Cloud\":{\"Mode\":\"Logging\",$mapped}}"
host unload_host.exe reload
[[ $rc == 0 ]] || fail "exit $rc: $out"
check_log $'DllMain: ProcessAttach\r\nCoreRegisterLayers()\r\nDllMain: ProcessDetach\r\n'
# No room for the mapped writer's table of chunks (a 32-bit process whose
# address space is taken but for small holes): the direct writer writes the
# log, and the debugger output says so.
notes_on
setup mapped-cramped "{\"Cloud\":{\"Mode\":\"Logging\",$mapped}}"
host unload_host.exe cramped
if [[ $out != *"skipped: a 64-bit"* ]]; then
  [[ $rc == 0 && $out == *"ok cramped"* ]] || fail "cramped: exit $rc: $(grep -v ':warn:' <<<"$out")"
  [[ $(notes) == *"Trevan11: no memory for the mapped log \\\"$(log_of)\\\" (error "[0-9]*"): the direct writer writes it"* ]] ||
    fail "no note of the writer: $(notes)"
fi
notes_off
setup mapped-killed "{\"Cloud\":{\"Mode\":\"Logging\",$mapped}}"
host host11.exe kill 25
[[ $rc == 9 ]] || fail "exit code $rc"
check_cut_log "$killed_log"

# The log folder: a relative one counts from the game's folder, not the
# current directory, and is made with the folders above it; an absolute
# one is taken as it is. Either writer.
for writer in Direct Mapped; do
  setup "folder-relative-$writer" "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Writer\":\"$writer\",\"Folder\":\"logs\\\\\\\\today\"}}}"
  mkdir cwd && cd cwd && expect_ok host11.exe logging
  [[ -z $(ls) ]] || fail "something was written in the current directory: $(ls)"
  cd "$dir" && no_logs
  log_dir=$dir/logs/today check_logging_log
  setup "folder-absolute-$writer" "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Writer\":\"$writer\",\"Folder\":\"Z:$work/folder-absolute-$writer/a/b/\"}}}"
  expect_ok host11.exe logging
  log_dir=$dir/a/b check_logging_log
done

# A log that cannot be opened says so on the debugger output, with the path
# and the error, and changes nothing else: a folder that cannot be made, a
# current directory that cannot be written.
notes_on
setup folder-unwritable '{"Cloud":{"Mode":"Logging","Log":{"Folder":"Z:\\\\proc\\\\zorva"}}}'
expect_ok host11.exe logging
name=$(log_of)
[[ $(notes) == *"Trevan11: the log \\\"Z:\\\\proc\\\\zorva\\\\$name\\\" cannot be opened (error 3): no log is written"* ]] ||
  fail "no note of the log: $(notes)"
no_logs
setup cwd-unwritable '{"Cloud":{"Mode":"Logging"}}'
cd /proc && expect_ok host11.exe logging
cd "$dir" && no_logs
[[ $(notes) == *"Trevan11: the log \\\"$(log_of)\\\" cannot be opened (error "[0-9]*"): no log is written"* ]] ||
  fail "no note of the log: $(notes)"
setup folder-nowhere '{"Cloud":{"Mode":"Logging","Log":{"Folder":"C:logs"}}}'
expect_ok host11.exe logging
[[ $(notes) == *'Trevan11: the log folder \"C:logs\" names no place from the game'"'"'s folder: no log is written'* ]] ||
  fail "no note of the folder: $(notes)"
notes_off

# Paths outside the ANSI code page (1252 in Wine's prefix), in UTF-8 in the
# settings file: a game folder so named still reads its settings, and a
# cloud library in a folder so named still loads, or is named whole in the
# box when it is missing there.
for name in Ελληνικά Кириллица 漢字かな; do
  setup "logging-$name" '{"Cloud":{"Mode":"Logging"}}'
  expect_ok host11.exe logging
  check_logging_log
  setup "cloud-in-${#name}" "{\"Cloud\":{\"Mode\":\"Cloud\",\"Vessor\":{\"D3D11\":\"$name/cloud11.dll\"}}}"
  mkdir "$name" && mv cloud11.dll "$name/"
  expect_ok host11.exe cloud
  # Missing there, the box names the full path with its characters.
  setup "missing-in-${#name}" "{\"Cloud\":{\"Mode\":\"Cloud\",\"Vessor\":{\"D3D11\":\"$name\\\\\\\\cloud11.dll\"}}}"
  boxed "Missing D3D11" "$(windows_dir)\\$name\\cloud11.dll" 2 host11.exe cloud
done

test_end
