#!/usr/bin/env bash
# Drives zorva-settings on a few settings files and cloud libraries and
# checks what it says and its exit status.
#
#   inspector_test.sh TOOL FIXTURES [RUNNER...]
#
# FIXTURES holds the DLLs and programs built for the purpose; RUNNER runs a
# Windows program (Wine).
source "$(dirname "$0")/../../cmake/script-test.sh"
tool=$1
fixtures=$2
shift 2
runner=("$@")
test_begin inspector_test
mkdir -p "$work/game" "$work/game32" "$work/cfg"
cd "$work"

# expect NAME STATUS [ARGS...] -- CHECK...: runs the tool on $game/game.exe
# (game/game.exe unless $game names another folder) and checks the exit
# status and each CHECK: a LINE must occur in the output (as a fixed
# substring), a !LINE must not. With --json the output must be strict JSON
# and each =EXPR, a Python expression over the document d, must hold.
expect() {
  local status=$2 args=() check before=$failures json=0 exprs=()
  case=$1
  shift 2
  while (($#)) && [[ $1 != -- ]]; do
    [[ $1 == --json ]] && json=1
    args+=("$1")
    shift
  done
  shift
  "${runner[@]}" "$tool" --exe "$work/${game:-game}/game.exe" "${args[@]}" >stdout 2>stderr
  local rc=$?
  out=$(cat stdout stderr | tr -d '\r')
  [[ $rc == "$status" ]] || fail "exit status $rc, expected $status"
  for check in "$@"; do
    case $check in
      =*) exprs+=("${check:1}") ;;
      '!'*) grep -qF -- "${check:1}" <<<"$out" && fail "unexpected '${check:1}'" ;;
      *) grep -qF -- "$check" <<<"$out" || fail "no '$check'" ;;
    esac
  done
  if ((json)); then
    json_holds stdout "${exprs[@]}"
  elif ((${#exprs[@]})); then
    fail "JSON checks without --json"
  fi
  ((failures == before)) || sed 's/^/    /' <<<"$out"
}

settings() { printf '%s' "$1" >"${game:-game}/CloudProperties.json"; }
# cloud FILE11 FILE9: Cloud mode with these two cloud library paths.
cloud() { settings "{\"Cloud\":{\"Mode\":\"Cloud\",\"Vessor\":{\"D3D11\":\"$1\",\"D3D9\":\"$2\"}}}"; }

for file in good11.dll good9.dll partial9.dll partial11.dll good11_x86.dll program64.exe; do
  cp "$fixtures/$file" game/ || fail "fixture $file is missing"
done
cp game/good11.dll game/v11.dll
cp game/good9.dll game/v9.dll
: >game/empty.dll
printf 'MZ is not enough to make a DLL\n' >game/text.dll
truncate -s 257M game/huge.dll
cp "$fixtures/game32.exe" game32/game.exe || fail "fixture game32.exe is missing"
cp game/good11.dll game/good11_x86.dll game32/

unset ZORVA_CONFIG
expect "no file" 0 -- "(beside the host executable)" "cannot be opened" "Mode:            System (0)" \
  "Trevan11:        passes every call straight through to the system d3d11.dll" \
  "Trevan9:         passes every call straight through to the system d3d9.dll" \
  "Result: both libraries will start."

settings '{"Cloud":{"Mode":"logging"}}'
expect "logging" 0 -- "opened and parsed" 'Mode:            Logging (1): "Cloud/Mode" is "logging"' \
  "Trevan11:        traces calls into ZorvaD3D11_%05d.log" \
  "Trevan9:         logs its attach and detach into ZorvaD3D9_%05d.log"

# The log's writer and folder: today's writer and the current directory
# unless the file names others; a folder counts from the game's folder.
expect "logging, default log" 0 -- "Log writer:      Direct: one write to the file per line" \
  "Log folder:      the game's current directory" '!warning:'
settings '{"Cloud":{"Mode":"Logging","Log":{"Writer":"MAPPED","Folder":"logs\\\\a"}}}'
expect "mapped, a folder" 0 -- 'Log writer:      Mapped: the file mapped into memory, a memory copy per line ("Cloud/Log/Writer" is "MAPPED")' \
  'Log folder:      "logs\a" (full path: "' '\game\logs\a", made if missing)'
settings '{"Cloud":{"Mode":"Logging","Log":{"Writer":"Mapped","Folder":"logs"}}}'
expect "mapped, JSON" 0 --json -- '=d["log"]["writer"] == "Mapped"' '=d["log"]["folder"] == "logs"' \
  '=d["log"]["folderFullPath"].endswith("\\game\\logs")'
settings '{"Cloud":{"Mode":"Logging","Log":{"Writer":"Buffered","Folder":"C:logs"}}}'
expect "unknown writer, no place" 0 -- "Log writer:      Direct" \
  'warning: "Cloud/Log/Writer" "Buffered" names no writer' \
  'warning: the log folder "C:logs" names no place'
settings '{"Cloud":{"Mode":"Logging","Log":{"Writer":1,"Folder":2}}}'
expect "log members not strings" 0 -- 'warning: "Cloud/Log/Writer" is not a string' \
  'warning: "Cloud/Log/Folder" is not a string'
# The time prefix: off unless "Cloud/Log/Times" is the truth value true.
settings '{"Cloud":{"Mode":"Logging"}}'
expect "times off" 0 -- "Log times:       off: the lines as they always were" '!warning:'
settings '{"Cloud":{"Mode":"Logging","Log":{"Times":true,"Writer":"Mapped"}}}'
expect "times on" 0 -- 'Log times:       on: each line after the attach line starts with "[MICROSECONDS THREAD] ", and the log with the session'"'"'s header ("Cloud/Log/Times" is true)' \
  'Log writer:      Mapped' '!warning:'
expect "times on, JSON" 0 --json -- '=d["log"]["times"] == True'
settings '{"Cloud":{"Mode":"Logging","Log":{"Times":"yes"}}}'
expect "times not a truth value" 0 -- "Log times:       off" \
  'warning: "Cloud/Log/Times" is not true or false: the lines have no times'

# Counting draws: lines unless "Cloud/Log/Draws" names counting; a value
# not taken, and a window of full frames out of bounds, warned of.
settings '{"Cloud":{"Mode":"Logging"}}'
expect "draws as lines" 0 -- "Log draws:       Lines: a line per draw and dispatch" '!warning:'
settings '{"Cloud":{"Mode":"Logging","Log":{"Draws":"counts","FullFrames":1}}}'
expect "draws counted" 0 -- 'Log draws:       Counts: at each present a line per context of its draws and dispatches since the last; a file named as the log with ".lines" for ".log" writes the next 1 frame line by line' '!warning:'
expect "draws counted, JSON" 0 --json -- '=d["log"]["draws"] == "Counts"' '=d["log"]["fullFrames"] == 1'
settings '{"Cloud":{"Mode":"Logging","Log":{"Draws":"Count","FullFrames":0}}}'
expect "draws misspelt" 0 -- "Log draws:       Lines" \
  'warning: "Cloud/Log/Draws" "Count" names no way (Lines, Counts; any letter case, no spaces): a line per draw' \
  'warning: "Cloud/Log/FullFrames" is not a whole number from 1 to 10000: 3 frames'
settings '{"Cloud":{"Mode":"Logging","Log":{"Draws":["Counts"]}}}'
expect "draws not a string" 0 -- 'warning: "Cloud/Log/Draws" is not a string: a line per draw'
# The selection of calls: shown when given, its names that match nothing
# and what is not a list of names said.
settings '{"Cloud":{"Mode":"Logging"}}'
expect "calls absent" 0 -- '!Log calls:' '!Cloud/Log/Calls'
expect "calls absent, JSON" 0 --json -- '="calls" not in d["log"]'
settings '{"Cloud":{"Mode":"Logging","Log":{"Calls":["Draws","IDirect3DDevice9::Present","D3DPERF_SetMarker"]}}}'
expect "calls" 0 -- 'Log calls:       "Draws", "IDirect3DDevice9::Present", "D3DPERF_SetMarker": the calls these name write their lines' \
  '!warning:'
settings '{"Cloud":{"Mode":"Logging","Log":{"Calls":["all","Draw","IDirect3DDevice9::SetTexture",3,"Draw"]}}}'
expect "calls matching nothing" 0 -- 'warning: "Cloud/Log/Calls" names "Draw", which is no group' \
  'warning: "Cloud/Log/Calls" names "IDirect3DDevice9::SetTexture", which is no group' \
  'warning: "Cloud/Log/Calls" has 1 element(s) that are not strings' '!names "all"'
[[ $(grep -c 'names "Draw"' <<<"$out") == 1 ]] || fail "a name matching nothing is said once"
expect "calls, JSON" 0 --json -- '=d["log"]["calls"] == ["all", "Draw", "IDirect3DDevice9::SetTexture", "Draw"]' \
  '=d["log"]["callsUnmatched"] == ["Draw", "IDirect3DDevice9::SetTexture"]'
settings '{"Cloud":{"Mode":"Logging","Log":{"Calls":"Draws"}}}'
expect "calls not a list" 0 -- 'warning: "Cloud/Log/Calls" is not a list of names' '!Log calls:'
settings '{"Cloud":{"Mode":"Logging","Log":{"Calls":[]}}}'
expect "calls empty" 0 -- 'Log calls:       an empty list' '!warning:'
# Keep: its full effect when it is a size; kept at the default or the
# largest, with a warning, when it is not one.
settings '{"Cloud":{"Mode":"Logging","Log":{"Writer":"Mapped"}}}'
expect "keep absent" 0 -- 'Log keep:        not kept: the log grows with every line' '!warning:'
settings '{"Cloud":{"Mode":"Logging","Log":{"Keep":16}}}'
expect "keep a size" 0 -- 'Log keep:        16 MiB: the head (the attach line, the session'"'"'s header, the lines after them up to 256 KiB), then a ring of 16 MiB and 512 KiB that keeps the newest lines; the file grows to 16 MiB and 832 KiB at most' \
  '!warning:'
expect "keep, JSON" 0 --json -- '=d["log"]["keepMiB"] == 16'
settings '{"Cloud":{"Mode":"Logging","Log":{"Keep":"16"}}}'
expect "keep a text" 0 -- 'Log keep:        64 MiB' \
  'warning: "Cloud/Log/Keep" is not a whole number of MiB: the log is kept at 64 MiB'
settings '{"Cloud":{"Mode":"Logging","Log":{"Keep":-3}}}'
expect "keep negative" 0 -- 'Log keep:        64 MiB' \
  'warning: "Cloud/Log/Keep" is -3, not above 0: the log is kept at 64 MiB'
settings '{"Cloud":{"Mode":"Logging","Log":{"Keep":100000}}}'
expect "keep too large" 0 -- 'Log keep:        65536 MiB' \
  'warning: "Cloud/Log/Keep" is over 65536 MiB: the log is kept at that'

settings '{"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"v11.dll","D3D9":"v9.dll"}}}'
expect "cloud, both found" 0 -- 'cloud library "v11.dll" (found)' 'cloud library "v9.dll" (found)' \
  "Machine:         x86-64 (assumed: the host executable cannot be read as a PE image)" \
  "!warning:"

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
  '"cloudLibrary": ""' '"source": "beside host"' \
  '=d["libraries"]["Trevan9"]["cloudLibraryCheck"] == "ready"' \
  '=d["libraries"]["Trevan11"]["cloudLibraryCheck"] == "not found"'

# Found is not enough: each way a found file fails the game, in the report
# and its exit status. The names follow the game's lookups in slot order.
cloud partial11.dll partial9.dll
expect "missing entries" 1 -- 'cloud library "partial9.dll" (found, MISSING ENTRIES)' \
  "warning: Trevan9's cloud library \"partial9.dll\" lacks \"CloudD3DPERF_SetOptions\": the game will stop with a message box naming it" \
  "warning: Trevan9's cloud library \"partial9.dll\" also lacks \"CloudD3DPERF_SetRegion\" (the box names only the first)" \
  "warning: Trevan11's cloud library \"partial11.dll\" lacks \"CloudD3D11CreateDeviceAndSwapChain\"" \
  "!also lacks \"CloudD3D11" "Result: a library would stop the game."
expect "missing entries, JSON" 1 --json -- \
  '=d["libraries"]["Trevan9"]["missingEntries"] == ["CloudD3DPERF_SetOptions", "CloudD3DPERF_SetRegion"]' \
  '=d["libraries"]["Trevan9"]["cloudLibraryCheck"] == "missing entries"' \
  '=d["libraries"]["Trevan11"]["missingEntries"] == ["CloudD3D11CreateDeviceAndSwapChain"]' \
  '=d["libraries"]["Trevan9"]["machine"] == "x86-64"' \
  '=d["libraries"]["Trevan9"]["stopsTheGame"] is True' '=d["exitStatus"] == 1'

cloud good11_x86.dll program64.exe
expect "wrong machine, not a DLL" 1 -- 'cloud library "good11_x86.dll" (found, WRONG MACHINE)' \
  "warning: Trevan11's cloud library \"good11_x86.dll\" is built for x86, but the game loads x86-64 libraries: the game will stop with a message box naming the path" \
  'cloud library "program64.exe" (found, NOT A DLL)' \
  "warning: Trevan9's cloud library \"program64.exe\" is not a DLL (a PE image without the DLL flag, such as a program)" \
  "!lacks"
expect "wrong machine, not a DLL, JSON" 1 --json -- \
  '=d["libraries"]["Trevan11"]["cloudLibraryCheck"] == "wrong machine"' \
  '=d["libraries"]["Trevan11"]["machine"] == "x86"' \
  '=d["libraries"]["Trevan11"]["missingEntries"] == []' \
  '=d["libraries"]["Trevan9"]["cloudLibraryCheck"] == "not a DLL"' \
  '=d["libraries"]["Trevan9"]["machine"] == "x86-64"' \
  '=d["host"]["machine"] == "x86-64" and d["host"]["machineFromHost"] is False'

cloud empty.dll text.dll
expect "empty and text files" 1 -- 'cloud library "empty.dll" (found, NOT A PE IMAGE)' \
  "warning: Trevan11's cloud library \"empty.dll\" is not a DLL (not a PE image): the game will stop with a message box naming the path" \
  "warning: Trevan9's cloud library \"text.dll\" is not a DLL (not a PE image)"
expect "empty and text files, JSON" 1 --json -- \
  '=[d["libraries"][n]["cloudLibraryCheck"] for n in ("Trevan11", "Trevan9")] == ["not a PE image"] * 2' \
  '=d["libraries"]["Trevan11"]["machine"] == ""' \
  '=d["libraries"]["Trevan11"]["cloudLibraryFound"] is True'

cloud huge.dll v9.dll
expect "too large to read" 1 -- 'cloud library "huge.dll" (found, CANNOT BE READ)' \
  "warning: Trevan11's cloud library \"huge.dll\" cannot be read (or is over 256 MiB), so it cannot be checked" \
  'cloud library "v9.dll" (found)'

# The file read is the one the libraries load: the settings' path, when
# relative, counts from the game's folder and nowhere else, not from the
# current directory (the tool runs in $work) and not along the search
# path. Each row: the path as the settings file holds it, the full path
# the report must give (below $work, none when empty), and the check.
mkdir -p game/lib lib
cp "$fixtures/partial11.dll" game/lib/v11.dll
cp game/good11.dll lib/v11.dll  # the same name in the current directory, usable
cp game/good11.dll planted.dll  # only in the current directory
wwork=${work//\//\\}
while IFS='|' read -r setting full check; do
  [[ -n $full ]] && full="$wwork\\$full"
  status=1 stops=True
  [[ $check == ready ]] && status=0 stops=False
  cloud "$setting" v9.dll
  line="full path: \"$full\""
  [[ -z $full ]] && line="full path: none, so it is not loaded"
  expect "where the file is found: $setting" $status -- "$line"
  expect "where the file is found: $setting, JSON" $status --json -- \
    "=d[\"libraries\"][\"Trevan11\"][\"cloudLibraryFullPath\"] == r\"$full\"" \
    "=d[\"libraries\"][\"Trevan11\"][\"cloudLibraryCheck\"] == \"$check\"" \
    "=d[\"libraries\"][\"Trevan11\"][\"stopsTheGame\"] is $stops"
done <<'EOF'
v11.dll|game\v11.dll|ready
.\\v11.dll|game\v11.dll|ready
lib\\v11.dll|game\lib\v11.dll|missing entries
lib/v11.dll|game\lib\v11.dll|missing entries
lib\\..\\..\\game\\.\\v11.dll|game\v11.dll|ready
..\\game32\\good11_x86.dll|game32\good11_x86.dll|wrong machine
planted.dll|game\planted.dll|not found
C:v11.dll||not found
EOF
cloud "$work/game/text.dll" v9.dll
expect "absolute path" 1 --json -- \
  "=d[\"libraries\"][\"Trevan11\"][\"cloudLibraryFullPath\"] == r\"$wwork\\game\\text.dll\"" \
  '=d["libraries"]["Trevan11"]["cloudLibraryCheck"] == "not a PE image"'
cloud planted.dll v9.dll
expect "not in the game's folder" 1 -- \
  "warning: Trevan11's cloud library \"planted.dll\" does not exist (looked for at \"$wwork\\game\\planted.dll\")"
cloud 'C:v11.dll' v9.dll
expect "a drive without a folder" 1 -- \
  "warning: Trevan11's cloud library \"C:v11.dll\" names a drive but no folder on it"

# The machine type follows the game: a 32-bit game wants 32-bit libraries.
game=game32 settings '{"Cloud":{"Mode":"Local","Vessor":{"D3D11":"good11_x86.dll"}}}'
game=game32 expect "32-bit game, 32-bit library" 0 -- "Machine:         x86 (the host executable's)" \
  'cloud library "good11_x86.dll" (found)' "!warning:"
game=game32 settings '{"Cloud":{"Mode":"Local","Vessor":{"D3D11":"good11.dll"}}}'
game=game32 expect "32-bit game, 64-bit library" 1 -- 'cloud library "good11.dll" (found, WRONG MACHINE)' \
  "is built for x86-64, but the game loads x86 libraries"
game=game32 expect "32-bit game, JSON" 1 --json -- \
  '=d["host"]["machine"] == "x86" and d["host"]["machineFromHost"] is True' \
  '=d["libraries"]["Trevan11"]["machine"] == "x86-64"'

# Only the game's headers are read: a game too large to read whole still
# gives its machine type.
mkdir -p biggame
cp game32/game.exe biggame/game.exe
truncate -s 300M biggame/game.exe
game=biggame expect "game over the read bound" 0 -- "Machine:         x86 (the host executable's)"

# Strings hold any bytes: control bytes, quotes and backslashes are escaped,
# valid UTF-8 passes through, and a byte outside it is read as Latin-1. The
# settings parser reads \" and \\ as the byte escaped, and the loader makes
# the two backslashes that four leave one.
odd=$'x\r\t\x01\\\"q\\\\\\\\\xC3\xA9\xE9.dll'
settings $'{"Cloud":{"Mode":"Zo\r\\"\xE9","Vessor":{"D3D11":"'"$odd"$'","D3D9":"v9.dll"}}}'
expect "bytes in strings, JSON" 1 --json -- \
  '=d["paths"]["D3D11"] == "x\r\t\x01\"q\\\xe9\xe9.dll"' \
  '=d["libraries"]["Trevan11"]["cloudLibrary"] == d["paths"]["D3D11"]' \
  '=d["libraries"]["Trevan11"]["cloudLibraryCheck"] == "not found"' \
  '=any("\"Zo\r\"\xe9\" matches no mode" in w for w in d["warnings"])' \
  '=any(d["paths"]["D3D11"] + "\" does not exist" in w for w in d["warnings"])'

# Each library's exports in ordinal order, from its entry list, and what each
# does in each mode: the seed's at 1 and up, the newer at Windows' ordinals,
# with their cloud twins optional.
expect "exports" 0 --exports -- "Trevan11 (d3d11.dll), 9 exports:" "Trevan9 (d3d9.dll), 23 exports:" \
  "  @1 D3D11CoreCreateLayeredDevice" "  @18 D3D11CoreCreateDevice" "  @24 D3D11On12CreateDevice" \
  "      Logging: writes \"D3D11CoreCreateDevice()\", then the system d3d11.dll's D3D11CoreCreateDevice" \
  "      Cloud, Local: the cloud library's \"CloudD3D11CoreCreateDevice\" when it has it, else the system d3d11.dll's" \
  "      Cloud, Local: the cloud library's \"CloudD3D11CreateDevice\" (required: without it the game stops with the box)" \
  "      Zorva: answers E_FAIL widened to the pointer size" \
  "  @20 Direct3DCreate9On12" "  @16 (no name)" "  @23 (no name)" \
  "      Cloud: the cloud library's \"CloudDirect3DCreate9On12\" when it has it, else its \"CloudDirect3DCreate9\" (the extra arguments left aside)" \
  "      Logging: the system d3d9.dll's entry of ordinal 16, no line" \
  "      Logging: the system d3d9.dll's Direct3DCreate9, no line" \
  "      System, Local: the system d3d9.dll's PSGPError" "      Zorva: answers D3DERR_NOTAVAILABLE" \
  "!Host executable:"
out_exports=$out
case="exports in ordinal order"
[[ $(sed -n 's/^  @\([0-9]*\) .*/\1/p' <<<"$out_exports" | tr '\n' ' ') == \
  "1 2 3 4 5 16 17 18 24 1 2 3 4 5 6 7 8 9 10 11 16 17 18 19 20 21 22 23 25 26 34 36 " ]] ||
  fail "ordinals: $(sed -n 's/^  @\([0-9]*\) .*/\1/p' <<<"$out_exports" | tr '\n' ' ')"

expect "unknown argument" 2 --bogus -- "unknown argument '--bogus'" "usage: zorva-settings"
out=$("${runner[@]}" "$tool" --exe 2>&1 | tr -d '\r'); rc=$?
case="--exe without a path"
[[ $rc == 2 && $out == *"--exe needs a path"* ]] || fail "exit status $rc: $out"

# A bare program name is the program in the current folder, as a game
# started from there: its settings file and its machine type are that
# folder's.
printf '{"Cloud":{"Mode":"Logging"}}' >game32/CloudProperties.json
out=$(cd game32 && "${runner[@]}" "$tool" --exe game.exe 2>&1 | tr -d '\r')
case="--exe with a bare name"
[[ $out == *"CloudProperties.json\" (beside the host executable)"$'\n'"                 opened and parsed"* &&
  $out == *"Mode:            Logging (1)"* ]] || fail "not the file in the current folder: $out"
[[ $out == *"Machine:         x86 (the host executable's)"* ]] ||
  fail "not the machine of the program in the current folder: $out"
rm game32/CloudProperties.json

# Without --exe the tool stands in for the host: the file beside the tool,
# and its own machine type when it is a PE image.
cp "$tool" game/
printf '{"Cloud":{"Mode":"Zorva"}}' >game/CloudProperties.json
out=$(cd cfg && "${runner[@]}" "$work/game/$(basename "$tool")" 2>&1 | tr -d '\r')
case="own location"
grep -qF "Mode:            Zorva (4)" <<<"$out" && grep -qF "(this tool)" <<<"$out" ||
  fail "the file beside the tool was not read: $out"
if ((${#runner[@]})); then
  grep -qF "Machine:         $arch (the host executable's)" <<<"$out" ||
    fail "the tool's own machine type was not read: $out"
fi

# A game folder, and a cloud library's folder, whose names are outside the
# ANSI code page (1252 in Wine's prefix): the settings file is found and
# read, both libraries are found, and the paths print as UTF-8.
for name in Ελληνικά Кириллица 漢字かな; do
  mkdir -p "$name/$name"
  cp game/good11.dll "$name/v11.dll"
  cp game/good9.dll "$name/$name/v9.dll"
  game=$name cloud v11.dll "$name/v9.dll"
  game=$name expect "folder $name" 0 -- "opened and parsed" "$work/$name/game.exe (--exe)" \
    "$name/CloudProperties.json\" (beside the host executable)" 'cloud library "v11.dll" (found)' \
    "cloud library \"$name/v9.dll\" (found)" "!warning:"
done

test_end
