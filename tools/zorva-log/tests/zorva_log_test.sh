#!/usr/bin/env bash
# Drives zorva-log on small logs and on files that are no log, and checks
# its text against golden output, its JSON, its SVG and its exit status.
#
#   zorva_log_test.sh TOOL FIXTURES GOLDEN [RUNNER...]
#
# FIXTURES holds the logs with LF line ends (the test gives them the CR LF
# of a real log); RUNNER runs a Windows program (Wine).
source "$(dirname "$0")/../../../cmake/script-test.sh"
tool=$1
fixtures=$2
golden=$3
shift 3
runner=("$@")
script_dir=$(cd "$(dirname "$0")" && pwd)
test_begin zorva_log_test
cd "$work"

for name in "$fixtures"/*.log; do sed 's/$/\r/' "$name" >"$(basename "$name")"; done

# run ARGS...: the tool in $work; sets rc, out (stdout) and err (stderr),
# without the CRs of Windows' text-mode output.
run() {
  "${runner[@]}" "$tool" "$@" >stdout 2>stderr
  rc=$?
  out=$(tr -d '\r' <stdout)
  err=$(tr -d '\r' <stderr)
}

case="golden text"
run small.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
[[ $out == "$(cat "$golden/small.txt")" ]] ||
  fail "differs from the golden text:"$'\n'"$(diff "$golden/small.txt" <(echo "$out"))"

case="golden JSON"
run --json small.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
[[ $out == "$(cat "$golden/small.json")" ]] ||
  fail "differs from the golden JSON:"$'\n'"$(diff "$golden/small.json" <(echo "$out"))"
json_holds stdout 'd["logs"][0]["frames"] == 4' 'd["errors"] == []'

# Cut in the middle of its 20th line, as a killed process would leave it
# if a write were torn.
case="cut off in the middle of a line"
head -n 19 small.log >cut.log
printf 'ID3D11DeviceContext::Dr' >>cut.log
run --json cut.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
json_holds stdout 'd["logs"][0]["lines"] == 20' 'not d["logs"][0]["endedNormally"]' \
  'd["logs"][0]["ending"] == "cut off: the last line has no line end"' \
  'd["logs"][0]["lastProblem"] == {"line": 20, "text": "ID3D11DeviceContext::Dr", "reason": "cut off: no line end"}' \
  'd["logs"][0]["frames"] == 3' 'd["logs"][0]["draws"] == 4'
run cut.log
grep -qxF '  Ending:             cut off: the last line has no line end' <<<"$out" || fail "$out"
grep -qxF '    last:             line 20, cut off: no line end: ID3D11DeviceContext::Dr' <<<"$out" ||
  fail "$out"

# Killed while the mapped writer wrote: a torn line (its start, then NULs),
# more lines, then the NULs of the chunk's rest.
case="a NUL tail and a torn line"
head -n 10 small.log >killed.log
printf 'ID3D11Dev\0\0\0\0' >>killed.log
sed -n '11,19p' small.log >>killed.log
head -c 1000 /dev/zero >>killed.log
run --json killed.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
json_holds stdout 'd["logs"][0]["lines"] == 19' 'd["logs"][0]["tornLines"] == 1' \
  'd["logs"][0]["nulTail"] == 1000' 'not d["logs"][0]["endedNormally"]' \
  'd["logs"][0]["ending"] == "ended by a kill or a crash: NULs after the last line"'
run killed.log
grep -qF '  Length:             19 lines, ' <<<"$out" && grep -qF ' bytes, 1 torn lines' <<<"$out" ||
  fail "$out"
grep -qxF '  Ending:             ended by a kill or a crash: NULs after the last line (1000 NUL bytes)' <<<"$out" ||
  fail "$out"

case="no detach line"
head -n 27 small.log >nodetach.log
run --json nodetach.log
json_holds stdout 'd["logs"][0]["ending"] == "cut off: no detach line"' 'd["logs"][0]["lines"] == 27'

# Files that are no log: named in the message, exit status 1, and the logs
# given beside them still summed up.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1' >picture.png
: >empty.log
printf '{"Cloud":{"Mode":"Logging"}}' >CloudProperties.json
for bad in picture.png empty.log CloudProperties.json missing.log; do
  case="not a log: $bad"
  run small.log "$bad"
  [[ $rc == 1 ]] || fail "exit status $rc, expected 1"
  case $bad in
    empty.log) reason="not a trace log: the file is empty" ;;
    missing.log) reason="cannot be opened" ;;
    *) reason='not a trace log: its first line is not "DllMain: ProcessAttach"' ;;
  esac
  [[ $err == "zorva-log: $bad: $reason" ]] || fail "stderr: $err"
  [[ $out == "$(cat "$golden/small.txt")" ]] || fail "the log beside it is not summed up: $out"
  run --json "$bad"
  [[ $rc == 1 ]] || fail "--json exit status $rc, expected 1"
  json_holds stdout 'd["logs"] == []' "d[\"errors\"] == [{\"file\": \"$bad\", \"error\": '''$reason'''}]"
done

for args in "" "--svg" "--json --svg" "--bogus small.log" "--svg a.svg --svg b.svg small.log"; do
  case="usage error: '$args'"
  # shellcheck disable=SC2086
  run $args
  [[ $rc == 2 ]] || fail "exit status $rc, expected 2"
  [[ $err == "zorva-log: "*"usage: zorva-log "* ]] || fail "stderr: $err"
  [[ -z $out ]] || fail "stdout: $out"
done
case=--help
run --help
[[ $rc == 0 && $out == "usage: zorva-log "* ]] || fail "exit status $rc: $out"

# The picture parses as XML, as an SVG document: one point per frame, one
# bar per texture format, and texts that would be markup escaped.
case=svg
sed -e 's/R16G16B16A16_FLOAT/<INVALID>/' -e 's/BC1_UNORM/BC\x01\xff/' small.log >'odd & name.log'
run --svg picture.svg small.log 'odd & name.log'
[[ $rc == 0 ]] || fail "exit status $rc: $err"
verdict=$(python3 - picture.svg 2>&1 <<'EOF'
import sys
import xml.etree.ElementTree as ET

ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
problems = []
if root.tag != ns + "svg":
    problems.append("root " + root.tag)
lines = root.findall(ns + "polyline")
if [len(l.get("points").split()) for l in lines] != [4, 4]:
    problems.append("points %r" % [l.get("points") for l in lines])
texts = [t.text for t in root.iter(ns + "text")]
for want in ["small.log", "odd & name.log", "R8G8B8A8_UNORM", "BC1_UNORM", "<INVALID>", "BC??",
             "Draws per frame", "Textures by format"]:
    if want not in texts:
        problems.append("no text %r" % want)
bars = [r for r in root.iter(ns + "rect") if r.get("class") == "bar"]
if len(bars) != 6:
    problems.append("%d bars" % len(bars))
if any(e.tag.split("}")[1] in ("script", "image", "use") for e in root.iter()):
    problems.append("not self-contained")
if problems:
    sys.exit("; ".join(problems))
EOF
) || fail "$verdict"

# More frames than the plot is wide: each column the least, the median and
# the most of its frames, so that a single busy frame still shows, as one
# column's bar up to its 9 draws, below the plot's top (room above it).
case="svg of a long run"
{
  printf 'DllMain: ProcessAttach\r\n'
  for ((frame = 1; frame <= 2000; frame++)); do
    draws=1
    ((frame == 1234)) && draws=9
    for ((i = 0; i < draws; i++)); do printf 'ID3D11DeviceContext::Draw(3, 0)\r\n'; done
    printf 'IDXGISwapChain::Present()\r\n'
  done
  printf 'DllMain: ProcessDetach\r\n'
} >long.log
run --svg long.svg long.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
verdict=$(python3 - long.svg 2>&1 <<'EOF'
import sys
import xml.etree.ElementTree as ET

ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
frame = [r for r in root.iter(ns + "rect") if r.get("class") == "frame"][0]
top = float(frame.get("y"))
bottom = top + float(frame.get("height"))
ys = [float(p.split(",")[1]) for p in root.find(ns + "polyline").get("points").split()]
# The gridlines' values give the scale: the y of a number of draws.
ticks = {int(t.text): float(t.get("y")) - 4 for t in root.iter(ns + "text")
         if t.get("class") == "tick"}
def y_of(draws):
    return bottom - draws * (bottom - ticks[max(ticks)]) / max(ticks)
bars = [r for r in root.iter(ns + "rect") if r.get("class") == "range"]
problems = []
if not 100 <= len(ys) < 2000:
    problems.append("%d points" % len(ys))
if len(bars) != 1 or abs(float(bars[0].get("y")) - y_of(9)) > 0.2:
    problems.append("the busy frame is not one bar up to 9 draws: %r" %
                    [(b.get("y"), b.get("height")) for b in bars])
if any(abs(y - y_of(1)) > 0.2 for y in ys):
    problems.append("the medians are not all 1: %r" % sorted(set(ys)))
if not y_of(9) > top + 4:
    problems.append("no room above the busiest frame")
legend = [t.text for t in root.iter(ns + "text") if t.get("class") == "legend"]
if not any(t.startswith("each column: 2 or 3 frames, the bar from the fewest to the most draws")
           for t in legend):
    problems.append("no word on what a column is: %r" % legend)
if problems:
    sys.exit("; ".join(problems))
EOF
) || fail "$verdict"

# Drawn by a real renderer and looked at: a single frame shows, frames
# that draw nothing are marked where they are, a steady count lies inside
# the plot and not on its border, and nothing runs off the picture.
case="svg as drawn"
if ! command -v rsvg-convert >/dev/null; then
  fail "rsvg-convert is missing (librsvg2-bin: scripts/install-deps.sh)"
else
  python3 - <<'EOF'
def log(name, frames, zeros=(), draws=5):
    out = ["DllMain: ProcessAttach"]
    for f in range(1, frames + 1):
        out += ["ID3D11DeviceContext::Draw(3, 0)"] * (0 if f in zeros else draws)
        out.append("IDXGISwapChain::Present()")
    out.append("DllMain: ProcessDetach")
    open(name, "w", newline="").write("\r\n".join(out) + "\r\n")
log("one.log", 1)
log("zeros.log", 10000, {17, 5000, 9990})
log("steady.log", 300)
EOF
  for row in "one 1" "zeros 10000 17 5000 9990" "steady 300"; do
    read -r kind frames zeros <<<"$row"
    run --svg "$kind.svg" "$kind.log"
    [[ $rc == 0 ]] || fail "$kind: exit status $rc: $err"
    # shellcheck disable=SC2086
    verdict=$(python3 "$script_dir/svg_drawn.py" "$kind" "$kind.svg" "$frames" $zeros 2>&1) ||
      fail "$kind: $verdict"
  done
  grep -qF '>1 frame, 5 draws, 0 textures; ' one.svg || fail "the counts' words: $(grep -F draws, one.svg)"
  # A Direct3D 9 log's resets and a device lost, where they fell.
  python3 - <<'EOF'
out = ["DllMain: ProcessAttach"]
for f in range(1, 101):
    if f == 31:
        out.append("IDirect3DDevice9::Reset(Present{64x64, 1 buffers, X8R8G8B8 DISCARD, windowed, "
                   "interval IMMEDIATE, depth none, 0 samples, Flags=0x0})")
    if f == 61:
        out.append("IDirect3DDevice9::TestCooperativeLevel() = 0x88760868 D3DERR_DEVICELOST")
    if f == 62:
        out.append("IDirect3DDevice9::TestCooperativeLevel()")
    out += ["IDirect3DDevice9::DrawPrimitive(TRIANGLELIST, 0, 1)"] * 5
    out.append("IDirect3DDevice9::Present(00000000001B0020)")
out.append("DllMain: ProcessDetach")
open("resets.log", "w", newline="").write("\r\n".join(out) + "\r\n")
EOF
  run --svg resets.svg resets.log
  [[ $rc == 0 ]] || fail "resets: exit status $rc: $err"
  verdict=$(python3 "$script_dir/svg_drawn.py" resets resets.svg 100 30 60 2>&1) ||
    fail "resets: $verdict"
  printf 'DllMain: ProcessAttach\r\n%s\r\nIDXGISwapChain::Present()\r\nDllMain: ProcessDetach\r\n' \
    'ID3D11Device::CreateTexture2D(Tex2D{4x4x[1], 1 mips, BC1_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}, 00) -> 01' \
    >texture.log
  run --svg texture.svg texture.log
  grep -qF '>1 frame, 0 draws, 1 texture; ' texture.svg ||
    fail "the counts' words: $(grep -F draws, texture.svg)"
  # A long path: the title is the log's own name, the path is cut from its
  # start to fit, and the picture still draws inside its width.
  deep=$work/$(printf 'a folder with a long name %02d/' $(seq 1 8))
  mkdir -p "$deep"
  cp one.log "$deep/ZorvaD3D11_01234.log"
  run --svg deep.svg "$deep/ZorvaD3D11_01234.log"
  verdict=$(python3 - deep.svg 2>&1 <<'EOF'
import sys
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
texts = {t.get("class"): t.text for t in ET.parse(sys.argv[1]).getroot().iter(ns + "text")}
if texts.get("log") != "ZorvaD3D11_01234.log":
    sys.exit("title %r" % texts.get("log"))
path = texts.get("path") or ""
if not (path.startswith("\u2026") and path.endswith("/ZorvaD3D11_01234.log") and len(path) <= 110):
    sys.exit("path %r" % path)
EOF
) || fail "long path: $verdict"
  verdict=$(python3 "$script_dir/svg_drawn.py" one deep.svg 1 2>&1) || fail "long path: $verdict"
fi

case="svg of a log without frames or textures"
printf 'DllMain: ProcessAttach\r\nDllMain: ProcessDetach\r\n' >quiet.log
run --svg quiet.svg quiet.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
python3 -c 'import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])' quiet.svg 2>&1 ||
  fail "does not parse"
grep -qF 'no frame was presented' quiet.svg || fail "no word on the missing frames"

# Characters that XML 1.0 has none for never reach the picture: the C0
# controls, U+FFFE and U+FFFF from the log's texts become '?'.
case="svg of texts that XML cannot hold"
printf 's/BC1_UNORM/BC\\x01\\x0b\\x1f\xef\xbf\xbe\xef\xbf\xbf_UNORM/\n' >xml.sed
sed -f xml.sed small.log >xml.log
grep -qF $'\xef\xbf\xbe' xml.log || fail "the fixture lacks U+FFFE"
run --svg xml.svg xml.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
verdict=$(python3 - xml.svg 2>&1 <<'EOF'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
texts = [t.text for t in root.iter("{http://www.w3.org/2000/svg}text")]
if "BC?????_UNORM" not in texts:
    sys.exit("no text BC?????_UNORM in %r" % texts)
EOF
) || fail "$verdict"

# The picture never takes the place of a log: an --svg file that is one of
# the logs (by any name), or any trace log, as a wildcard would make it
# (zorva-log --svg Zorva*.log), is a usage error and stays as it was.
for args in "small.log small.log" "./small.log small.log" "small.log long.log" \
  "small.log cut.log nodetach.log"; do
  case="svg over a log: --svg $args"
  sum=$(cksum <small.log)
  # shellcheck disable=SC2086
  run --svg $args
  [[ $rc == 2 ]] || fail "exit status $rc, expected 2: $err"
  [[ $err == "zorva-log: "*"would be written over"*"usage: zorva-log "* ]] || fail "stderr: $err"
  [[ -z $out ]] || fail "stdout: $out"
  [[ $(cksum <small.log) == "$sum" ]] || fail "small.log was changed"
done

# A Direct3D 9 log records the library's own events: it says so, rather
# than that no frame was presented.
case="a Direct3D 9 log"
printf 'DllMain: ProcessAttach\r\nDllMain: ThreadAttach\r\nDllMain: ProcessDetach\r\n' \
  >ZorvaD3D9_00042.log
run ZorvaD3D9_00042.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
grep -qxF "  Frames:             not recorded: a Direct3D 9 log (Trevan9) records the library's own events only" <<<"$out" ||
  fail "$out"
[[ $out != *"no frame was presented"* && $out != *"Draws:"* ]] || fail "$out"
run --json --svg d3d9.svg ZorvaD3D9_00042.log
json_holds stdout 'd["logs"][0]["recordsFrames"] is False' 'd["logs"][0]["ending"] == "normal: the detach line is last"'
grep -qF "records the library's own events only" d3d9.svg ||
  fail "the picture does not say so"
! grep -qF "no frame was presented" d3d9.svg || fail "the picture says no frame was presented"
run --json small.log
json_holds stdout 'd["logs"][0]["recordsFrames"] is True'

# What an editor leaves in a log is read past and named: a byte-order mark,
# CR CR LF line ends; a log saved as UTF-16 is refused with that reason.
case="a log changed by an editor"
{ printf '\xef\xbb\xbf'; sed 's/\r$/\r\r/' small.log; } >edited.log
run edited.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
grep -qxF "  Note:               changed since it was written (a byte-order mark at its start, 28 lines ending in CR CR LF); read as written" <<<"$out" ||
  fail "$out"
grep -qxF "  Frames:             4 (Present 3, Present1 1)" <<<"$out" || fail "$out"
run --json edited.log
json_holds stdout 'd["logs"][0]["byteOrderMark"] is True' 'd["logs"][0]["extraCarriageReturns"] == 28' \
  'd["logs"][0]["problems"] == 2' 'd["logs"][0]["lines"] == 28'
python3 -c 'import sys; sys.stdout.buffer.write(open("small.log", "rb").read().decode().encode("utf-16"))' >utf16.log
run utf16.log
[[ $rc == 1 && $err == "zorva-log: utf16.log: not a trace log as written: it is UTF-16 text"* ]] ||
  fail "exit status $rc: $err"

# A timed log: its golden text and JSON (the header, frame times, hitches,
# failed presents, threads), and its picture's frame times beside the
# draws, a point per timed frame, the longest at the top; a plain log's
# picture has no such plot.
case="golden text of a timed log"
run timed.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
[[ $out == "$(cat "$golden/timed.txt")" ]] ||
  fail "differs from the golden text:"$'\n'"$(diff "$golden/timed.txt" <(echo "$out"))"
case="golden JSON of a timed log"
run --json timed.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
[[ $out == "$(cat "$golden/timed.json")" ]] ||
  fail "differs from the golden JSON:"$'\n'"$(diff "$golden/timed.json" <(echo "$out"))"
json_holds stdout 'd["logs"][0]["frameTimesMs"]["max"] == 48.0' \
  'd["logs"][0]["hitches"] == [{"frame": 4, "line": 19, "ms": 48.0}]' \
  'd["logs"][0]["header"]["Runtime"] == "Wine 8.0"'
case="svg of a timed log"
run --svg timed.svg timed.log small.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
verdict=$(python3 - timed.svg 2>&1 <<'EOF'
import sys
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
times = [p for p in root.iter(ns + "polyline") if p.get("class") == "times"]
draws = [p for p in root.iter(ns + "polyline") if p.get("class") == "draws"]
problems = []
if len(times) != 1 or len(draws) != 2:
    problems.append("%d frame-time and %d draw plots" % (len(times), len(draws)))
else:
    ys = [float(p.split(",")[1]) for p in times[0].get("points").split()]
    if len(ys) != 4:
        problems.append("%d points for 4 frame times" % len(ys))
    elif ys.index(min(ys)) != 2 or ys.count(min(ys)) != 1:
        problems.append("the hitch is not the one point at the top: %r" % ys)
if problems:
    sys.exit("; ".join(problems))
EOF
) || fail "$verdict"
run --svg plain.svg small.log
grep -qF 'class="times"' plain.svg && fail "a plain log's picture has frame times"
grep -qF '.times' plain.svg && fail "a plain log's picture has the frame times' style"

case="svg that cannot be written"
run --svg no/such/folder/x.svg small.log
[[ $rc == 1 ]] || fail "exit status $rc, expected 1"
[[ $err == "zorva-log: no/such/folder/x.svg: cannot be written" ]] || fail "stderr: $err"
# Natively, a device that takes no more: the write fails when it is flushed.
if ((${#runner[@]} == 0)) && [[ -w /dev/full ]]; then
  run --svg /dev/full small.log
  [[ $rc == 1 && $err == "zorva-log: /dev/full: cannot be written" ]] || fail "/dev/full: $rc $err"
fi

# timed_log LINE...: a timed log of "TIME THREAD TEXT" lines after the
# attach line, with CR LF ends, on stdout.
timed_log() {
  printf 'DllMain: ProcessAttach\r\n'
  local line
  for line in "$@"; do
    read -r time thread text <<<"$line"
    printf '[%s %s] %s\r\n' "$time" "$thread" "$text"
  done
}

# A game that stops presenting for 72 minutes: the frame's true length, not
# what 32 bits of microseconds hold (4294967.295 ms).
case="a frame of 72 minutes"
timed_log "100 1 IDXGISwapChain::Present()" "16767 1 IDXGISwapChain::Present()" \
  "4320016767 1 IDXGISwapChain::Present()" "4320033434 1 DllMain: ProcessDetach" >long-frame.log
run long-frame.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
grep -qxF '  Frame times:        min 16.667 ms, median 16.667 ms, 99th percentile 4320000.000 ms, max 4320000.000 ms; 0.00 frames per second' <<<"$out" ||
  fail "$(grep -F 'Frame times' <<<"$out")"
grep -qxF '  Hitches:            1 over twice the median (33.334 ms): frame 3, 4320000.000 ms, line 4' <<<"$out" ||
  fail "$(grep -F 'Hitches' <<<"$out")"
run --json long-frame.log
json_holds stdout 'd["logs"][0]["frameTimesMs"]["max"] == 4320000.0' \
  'd["logs"][0]["hitches"][0]["ms"] == 4320000.0'

# A present earlier than its thread's line before is a line that looks
# wrong, and no frame time comes from it: neither the frame it ends nor the
# next, timed from it, is among the frame times, and the summary says how
# many were left out.
case="a present out of place"
timed_log "10000 1 IDXGISwapChain::Present()" "20000 1 IDXGISwapChain::Present()" \
  "30000 1 ID3D11DeviceContext::Draw(3, 0)" "15000 1 IDXGISwapChain::Present()" \
  "40000 1 IDXGISwapChain::Present()" "50000 1 IDXGISwapChain::Present()" \
  "60000 1 IDXGISwapChain::Present()" "60001 1 DllMain: ProcessDetach" >back.log
run back.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
grep -qxF '  Frame times:        min 10.000 ms, median 10.000 ms, 99th percentile 10.000 ms, max 10.000 ms; 100.00 frames per second; 2 left out (a present out of place)' <<<"$out" ||
  fail "$(grep -F 'Frame times' <<<"$out")"
grep -qxF '  Hitches:            0 over twice the median (20.000 ms)' <<<"$out" ||
  fail "$(grep -F 'Hitches' <<<"$out")"
grep -qxF "    first:            line 5, earlier than its thread's line before: [15000 1] IDXGISwapChain::Present()" <<<"$out" ||
  fail "$(grep -F 'first:' <<<"$out")"
run --json back.log
json_holds stdout 'd["logs"][0]["frameTimesMs"] == {"count": 3, "min": 10.0, "median": 10.0, "p99": 10.0, "max": 10.0, "leftOut": 2}' \
  'd["logs"][0]["framesPerSecond"] == 100.0' 'd["logs"][0]["frames"] == 6'

# A killed mapped log holds, besides its NUL tail, runs of NULs as long as
# a line thousands of lines before its end (a thread had its place and had
# not yet copied its line), each followed by a whole line: each is one torn
# line, and the reading goes on.
case="runs of NULs long before the end"
{
  printf 'DllMain: ProcessAttach\r\n'
  for ((i = 0; i < 3000; ++i)); do
    printf 'ID3D11DeviceContext::Draw(3, 0)\r\nIDXGISwapChain::Present()\r\n'
    ((i == 100 || i == 1500)) && head -c 33 /dev/zero
  done
  head -c 4096 /dev/zero
} >ZorvaD3D11_00777.log
run --json ZorvaD3D11_00777.log
[[ $rc == 0 ]] || fail "exit status $rc: $err"
json_holds stdout 'd["logs"][0]["tornLines"] == 2' 'd["logs"][0]["lines"] == 6001' \
  'd["logs"][0]["frames"] == 3000' 'd["logs"][0]["draws"] == 3000' \
  'd["logs"][0]["nulTail"] == 4096' 'd["logs"][0]["problems"] == 0'

test_end
