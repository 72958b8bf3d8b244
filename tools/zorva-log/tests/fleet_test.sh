#!/usr/bin/env bash
# Drives zorva-log over a folder of logs of every kind: --jsonl gives one
# strict JSON line per log in a fixed order, the same bytes however many
# logs are read at a time, a line that says why for a log it cannot read;
# sqlite3 takes the lines as they are; --fleet's table and picture.
#
#   fleet_test.sh TOOL FIXTURES [RUNNER...]
source "$(dirname "$0")/../../../cmake/script-test.sh"
tool=$1
fixtures=$2
shift 2
runner=("$@")
script_dir=$(cd "$(dirname "$0")" && pwd)
test_begin fleet_test
cd "$work"

run() {
  "${runner[@]}" "$tool" "$@" >stdout 2>stderr
  rc=$?
  tr -d '\r' <stdout >out.txt
  err=$(tr -d '\r' <stderr)
}

crlf() { sed 's/$/\r/' "$1"; }
# timed_lines EXE TIME...: a timed log of EXE presenting at each TIME
# (microseconds), without its detach line.
timed_lines() {
  printf 'DllMain: ProcessAttach\r\n[5 1] Session: Executable %s\r\n' "$1"
  printf '[6 1] Session: Runtime Wine 8.0\r\n[7 1] D3D11CreateDevice()\r\n'
  shift
  local t
  for t in "$@"; do printf '[%s 1] ID3D11DeviceContext::Draw(3, 0)\r\n[%s 1] IDXGISwapChain::Present()\r\n' "$t" "$t"; done
}

mkdir -p fleet/machine1 fleet/machine2 fleet/machine3/deep
crlf "$fixtures/timed.log" >fleet/machine1/ZorvaD3D11_00036.log
# Killed while the mapped writer wrote: a run of NULs as long as a line
# long before the end, a torn line, then the NUL tail.
{
  crlf "$fixtures/timed.log" | head -n 12
  head -c 40 /dev/zero
  crlf "$fixtures/timed.log" | sed -n '13,15p'
  printf '[50190 36] IDXGISwapCh'
  head -c 3000 /dev/zero
} >fleet/machine1/ZorvaD3D11_00037.log
crlf "$fixtures/small.log" >fleet/machine1/ZorvaD3D11_00100.log
# Cut off in the middle of a line.
{
  crlf "$fixtures/timed.log" | head -n 15
  printf '[34000 36] IDXGISwapChain::Pre'
} >fleet/machine2/ZorvaD3D11_00200.log
printf 'DllMain: ProcessAttach\r\nDllMain: ThreadAttach\r\nDllMain: ProcessDetach\r\n' \
  >fleet/machine2/ZorvaD3D9_00042.log
# A byte-order mark, and a name in another letter case.
{ printf '\xef\xbb\xbf'; crlf "$fixtures/timed.log"; } >fleet/machine2/zorvad3d11_00300.LOG
crlf "$fixtures/small.log" | python3 -c 'import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode().encode("utf-16"))' \
  >fleet/machine2/ZorvaD3D11_00400.log
# Not logs by their names: not listed.
cp fleet/machine1/ZorvaD3D11_00036.log fleet/machine2/notes.txt
cp fleet/machine1/ZorvaD3D11_00036.log fleet/machine2/ZorvaD3D11_00036.txt
# Torn lines in the middle of a killed log of another game, deeper down.
{
  timed_lines 'C:\Games\Other\game.exe' 10000 26667 43334
  head -c 36 /dev/zero
  printf '[60001 1] IDXGISwapChain::Present()\r\n'
  head -c 1024 /dev/zero
} >fleet/machine3/deep/ZorvaD3D11_00500.log

expected_files='fleet/machine1/ZorvaD3D11_00036.log
fleet/machine1/ZorvaD3D11_00037.log
fleet/machine1/ZorvaD3D11_00100.log
fleet/machine2/ZorvaD3D11_00200.log
fleet/machine2/ZorvaD3D11_00400.log
fleet/machine2/ZorvaD3D9_00042.log
fleet/machine2/zorvad3d11_00300.LOG
fleet/machine3/deep/ZorvaD3D11_00500.log'

# jsonl_holds FILE PYTHON: every line of FILE is strict JSON (no NaN, no
# duplicate member), then PYTHON holds over the list `rows`.
jsonl_holds() {
  local verdict
  verdict=$(python3 - "$1" "$2" 2>&1 <<'EOF'
import json, sys
def strict(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a member twice: %r" % keys)
    return dict(pairs)
def no_constant(name):
    raise ValueError("not JSON: " + name)
data = open(sys.argv[1], "rb").read()
if not data.endswith(b"\n"):
    sys.exit("no line end after the last line")
rows = [json.loads(line.decode("utf-8"), object_pairs_hook=strict, parse_constant=no_constant)
        for line in data.split(b"\n")[:-1]]
for row in rows:
    for key, value in row.items():
        if isinstance(value, (dict, list)):
            sys.exit("%s: %r is not flat" % (row.get("file"), key))
try:
    ok = eval(sys.argv[2])
except Exception as e:
    sys.exit("%s: %r" % (sys.argv[2], e))
if ok is not True:
    sys.exit("does not hold: %s" % sys.argv[2])
EOF
) || fail "$verdict"
}

case="jsonl of a folder"
run --jsonl --quiet fleet
[[ $rc == 1 ]] || fail "exit status $rc, expected 1 (the UTF-16 log): $err"
[[ $err == "zorva-log: fleet/machine2/ZorvaD3D11_00400.log: not a trace log as written: it is UTF-16 text"* ]] ||
  fail "stderr: $err"
cp out.txt folder.jsonl
jsonl_holds folder.jsonl "[r['file'] for r in rows] == '''$expected_files'''.split('\n')"
jsonl_holds folder.jsonl 'all(r["schema"] == 1 for r in rows)'
# file: (ok, end, ending, frames, tornLines, nulTail, executable, timed)
jsonl_holds folder.jsonl '[(r["ok"], r.get("end"), r.get("ending"), r.get("frames"), r.get("tornLines"), r.get("nulTail"), r.get("executable"), r.get("timed")) for r in rows] == [
  (True, "detach", "detach-last", 5, 0, 0, "C:\\Games\\Demo\\demo.exe", True),
  (True, "killed", "nul-tail", 2, 2, 3000, "C:\\Games\\Demo\\demo.exe", True),
  (True, "detach", "detach-last", 4, 0, 0, None, False),
  (True, "cut-off", "no-line-end", 2, 0, 0, "C:\\Games\\Demo\\demo.exe", True),
  (False, None, None, None, None, None, None, None),
  (True, "detach", "detach-last", None, 0, 0, None, False),
  (True, "detach", "detach-last", 5, 0, 0, "C:\\Games\\Demo\\demo.exe", True),
  (True, "killed", "nul-tail", 4, 1, 1024, "C:\\Games\\Other\\game.exe", True)]'
jsonl_holds folder.jsonl 'rows[0]["framesPerSecond"] == 40.82 and rows[0]["frameTimeMsP99"] == 48.0 and rows[0]["hitches"] == 1 and rows[0]["failedPresents"] == 1 and rows[0]["runtime"] == "Wine 8.0" and rows[0]["adapter"].startswith("NVIDIA") and rows[0]["library"] == "Trevan11 0.1.0" and rows[0]["commandLine"] == "\"C:\\Games\\Demo\\demo.exe\" -windowed" and rows[0]["pid"] == 36 and rows[0]["api"] == "d3d11"'
jsonl_holds folder.jsonl 'rows[2]["drawsPerFrameMax"] == 3 and rows[2]["devices"] == 2 and rows[2]["problems"] == 2 and rows[2]["firstProblemLine"] == 9 and rows[2]["sessionMs"] is None'
jsonl_holds folder.jsonl 'rows[4]["error"].startswith("not a trace log as written: it is UTF-16") and rows[4]["pid"] == 400'
jsonl_holds folder.jsonl 'rows[5]["recordsFrames"] is False and rows[5]["api"] == "d3d9" and rows[5]["frames"] is None'
jsonl_holds folder.jsonl 'rows[6]["byteOrderMark"] is True and rows[6]["pid"] == 300'
jsonl_holds folder.jsonl 'rows[7]["frameTimeMsMedian"] == 16.667 and rows[7]["frameTimes"] == 3'

case="jsonl with one and with many workers"
for jobs in 1 3 8; do
  run --jsonl --quiet --jobs "$jobs" fleet
  cmp -s out.txt folder.jsonl || fail "--jobs $jobs: not the same bytes: $(diff folder.jsonl out.txt | head -5)"
done
# Named files as they are, in the order named, a missing one among them.
run --jsonl --quiet --jobs 4 fleet/machine2/ZorvaD3D9_00042.log missing.log fleet/machine1
[[ $rc == 1 && $err == "zorva-log: missing.log: cannot be opened" ]] || fail "exit status $rc: $err"
jsonl_holds out.txt '[r["file"] for r in rows][:3] == ["fleet/machine2/ZorvaD3D9_00042.log", "missing.log", "fleet/machine1/ZorvaD3D11_00036.log"] and len(rows) == 5 and rows[1] == {"schema": 1, "file": "missing.log", "ok": False, "error": "cannot be opened", "api": None, "pid": None}'
run --jsonl --quiet fleet/machine1
[[ $rc == 0 ]] || fail "a folder of good logs: exit status $rc: $err"

# A pipeline takes the lines without code: sqlite3 with its JSON functions,
# the guide's query (the sessions per executable that did not end with
# their detach line).
case="sqlite3 over the lines"
if ! command -v sqlite3 >/dev/null; then
  fail "sqlite3 is missing (scripts/install-deps.sh)"
else
  answer=$(sqlite3 fleet.db 2>&1 <<'EOF'
CREATE TABLE sessions(line TEXT);
.mode ascii
.separator "\037" "\n"
.import folder.jsonl sessions
.mode list
.separator "|" "\n"
SELECT json_extract(line, '$.executable') AS executable, count(*) AS crashed
FROM sessions
WHERE json_extract(line, '$.ok') AND json_extract(line, '$.end') <> 'detach'
GROUP BY executable ORDER BY crashed DESC, executable;
SELECT count(*) FROM sessions WHERE NOT json_extract(line, '$.ok');
EOF
  )
  expected='C:\Games\Demo\demo.exe|2
C:\Games\Other\game.exe|1
1'
  [[ $answer == "$expected" ]] || fail "the query's answer:"$'\n'"$answer"
fi

case="fleet table"
run --fleet --quiet fleet
[[ $rc == 1 ]] || fail "exit status $rc, expected 1"
expected='executable   sessions  detach  cut off  killed  median fps  p99 ms  hitches/hour  failed presents
(no header)         2       2        0       0           -       -             -                0
demo.exe            4       2        1       1       40.82  48.000      23414.63                2
game.exe            1       0        0       1       60.00  16.667          0.00                0
7 sessions of 3 executables; 1 file could not be read'
[[ $(cat out.txt) == "$expected" ]] || fail "differs:"$'\n'"$(diff <(echo "$expected") out.txt)"

case="fleet picture"
run --fleet --quiet --svg fleet.svg fleet
[[ $rc == 1 ]] || fail "exit status $rc, expected 1"
if command -v rsvg-convert >/dev/null; then
  # demo.exe: detach, cut off, killed; game.exe: killed; no header: detach.
  verdict=$(python3 "$script_dir/svg_drawn.py" fleet fleet.svg 5 2>&1) || fail "$verdict"
else
  fail "rsvg-convert is missing (librsvg2-bin: scripts/install-deps.sh)"
fi

case="usage"
for args in "--jsonl --json x" "--jsonl --svg a.svg x" "--jobs 0 --jsonl x" "--jobs x --fleet x" \
  "--quiet x" "--jsonl"; do
  # shellcheck disable=SC2086
  run $args
  [[ $rc == 2 ]] || fail "'$args': exit status $rc, expected 2"
done

# Progress on standard error when the output is no terminal and the work
# takes a while (a log that arrives slowly through a pipe), none with
# --quiet. Natively only: a FIFO is a Linux one.
if ((${#runner[@]} == 0)); then
  for quiet in "" --quiet; do
    case="progress ${quiet:-shown}"
    mkfifo ZorvaD3D11_00900.log
    (
      printf 'DllMain: ProcessAttach\r\n'
      sleep 3.5
      printf 'DllMain: ProcessDetach\r\n'
    ) >ZorvaD3D11_00900.log &
    run --jsonl $quiet ZorvaD3D11_00900.log
    wait
    rm -f ZorvaD3D11_00900.log
    [[ $rc == 0 ]] || fail "exit status $rc: $err"
    if [[ -z $quiet ]]; then
      [[ $err == "zorva-log: 0 of 1 logs, "*" MB read, "*" s" ]] || fail "stderr: $err"
    else
      [[ -z $err ]] || fail "stderr: $err"
    fi
    jsonl_holds out.txt 'rows[0]["end"] == "detach"'
  done
fi

test_end
