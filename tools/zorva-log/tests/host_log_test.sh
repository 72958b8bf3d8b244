#!/usr/bin/env bash
# zorva-log on logs that Trevan11 wrote for real: frames_host runs with it
# beside it in Logging mode and prints what it did; the summary must give
# exactly that. Two games:
#   classic  an older one: D3D11CreateDeviceAndSwapChain, Draw and Present
#            only; its frames' draws, its textures, its failed creation
#   modern   a current one: a flip-model swap chain from
#            CreateSwapChainForHwnd, Present and Present1 in turn, indexed
#            and instanced draws and dispatches, resources of several kinds,
#            and deferred contexts recorded on threads of their own. On DXVK
#            some frames execute a command list before their present; Wine 8
#            crashes in the first present after an ExecuteCommandList (with
#            or without Trevan11), so there the lists run after the last
#            present only (ZORVA_RUNTIME tells the host which runtime it is).
#
#   host_log_test.sh TOOL HOST TREVAN11 RUNNER...
source "$(dirname "$0")/../../../cmake/script-test.sh"
tool=$1
host=$2
library=$3
shift 3
runner=("$@")
test_begin zorva_log_host_test

# run_host FOLDER [SCENARIO]: the host in FOLDER with Trevan11 beside it;
# its output in FOLDER/host.txt, its log in logs[0], FOLDER the current
# directory after.
run_host() {
  local folder=$1 out rc
  shift
  mkdir -p "$folder"
  cp "$host" "$folder/"
  cp "$library" "$folder/d3d11.dll"
  printf '{"Cloud":{"Mode":"Logging"}}' >"$folder/CloudProperties.json"
  cd "$folder" || return 1
  out=$(WINEDLLOVERRIDES="d3d11=n,b" timeout 120 "${runner[@]}" "$folder/$(basename "$host")" "$@" \
    2>&1 | tr -d '\r')
  rc=${PIPESTATUS[0]}
  printf '%s\n' "$out" >host.txt
  if [[ $rc != 0 || $(tail -n 1 <<<"$out") != done ]]; then
    fail "the host failed, exit $rc: $out"
    return 1
  fi
  logs=(ZorvaD3D11_*.log)
  if [[ ${#logs[@]} != 1 || ! -f ${logs[0]} ]]; then
    fail "not one log: ${logs[*]}"
    return 1
  fi
}

case=classic
run_host "$work" || test_end

"${runner[@]}" "$tool" --json --svg summary.svg "${logs[0]}" >summary.json 2>stderr
rc=$?
[[ $rc == 0 ]] || fail "zorva-log exit status $rc: $(cat stderr)"

# The host's own account, and the percentiles by their definition
# (nearest rank), against the summary.
verdict=$(python3 - host.txt summary.json "${logs[0]}" 2>&1 <<'EOF'
import json, math, re, sys
import xml.etree.ElementTree as ET

host = open(sys.argv[1]).read()
d = json.loads(open(sys.argv[2], "rb").read().decode("utf-8"))
log = d["logs"][0]
frames = [int(n) for n in re.search(r"^frame draws:(.*)$", host, re.M).group(1).split()]
after = int(re.search(r"^draws after the last present: (\d+)$", host, re.M).group(1))
failed = int(re.search(r"^failed creations: (\d+)$", host, re.M).group(1))
textures = sorted((m[0], m[1], int(m[2]))
                  for m in re.findall(r"^texture (\S+) (\S+) (\d+)$", host, re.M))

def rank(values, p):
    values = sorted(values)
    return values[max(1, math.ceil(p * len(values) / 100)) - 1]

raw = open(sys.argv[3], "rb").read()
expected = {
    "file": sys.argv[3],
    "bytes": len(raw),
    "lines": raw.count(b"\r\n"),
    "endedNormally": True,
    "devices": 1,
    "deviceCreations": {"D3D11CreateDeviceAndSwapChain": 1},
    "swapChains": 1,
    "frames": len(frames),
    "presents": {"Present": len(frames)},
    "draws": sum(frames) + after,
    "drawsByMethod": {"Draw": sum(frames) + after},
    "drawsPerFrame": {"min": min(frames), "median": rank(frames, 50), "p99": rank(frames, 99),
                      "max": max(frames)},
    "drawsAfterLastPresent": after,
    "failedCreations": failed,
    "problems": failed,
}
problems = ["%s: %r, expected %r" % (k, log.get(k), v) for k, v in expected.items()
            if log.get(k) != v]
got = sorted((r["format"], r["size"], r["count"]) for r in log["resources"]
             if r["kind"] == "Texture2D")
if got != textures:
    problems.append("textures %r, expected %r" % (got, textures))
if log["firstProblem"]["reason"] != "no object created":
    problems.append("first problem %r" % log["firstProblem"])
svg = ET.parse("summary.svg").getroot()
points = svg.find("{http://www.w3.org/2000/svg}polyline").get("points").split()
if len(points) != len(frames):
    problems.append("%d points for %d frames" % (len(points), len(frames)))
if problems:
    sys.exit("\n".join(problems))
EOF
) || fail "$verdict"$'\n'"$(cat host.txt)"$'\n'"$(tr -d '\r' <"${logs[0]}")"

# The text says the same to the operator.
case=text
text=$("${runner[@]}" "$tool" "${logs[0]}" 2>&1 | tr -d '\r')
grep -qxF '  Frames:             8 (Present 8)' <<<"$text" || fail "$text"
grep -qxF '  Ending:             normal: the detach line is last' <<<"$text" || fail "$text"

case=modern
run_host "$work/modern" modern || test_end
"${runner[@]}" "$tool" --json "${logs[0]}" >summary.json 2>stderr
rc=$?
[[ $rc == 0 ]] || fail "zorva-log exit status $rc: $(cat stderr)"
verdict=$(python3 - host.txt summary.json 2>&1 <<'EOF'
import json, math, re, sys

host = open(sys.argv[1]).read()
log = json.loads(open(sys.argv[2], "rb").read().decode("utf-8"))["logs"][0]

def words(title):
    return re.search(r"^%s:(.*)$" % title, host, re.M).group(1).split()

def number(title):
    return int(words(title)[0])

def counts(title):
    w = words(title)
    return {w[i]: int(w[i + 1]) for i in range(0, len(w), 2)}

def rank(values, p):
    values = sorted(values)
    return values[max(1, math.ceil(p * len(values) / 100)) - 1]

frames = [int(n) for n in words("frame draws")]
after = number("draws after the last present")
by_method = counts("draws by method")
resources = sorted((m[0], m[1], m[2], int(m[3]))
                   for m in re.findall(r"^resource (\S+) (\S+) (\S+) (\d+)$", host, re.M))
expected = {
    "endedNormally": True,
    "devices": 1,
    "deviceCreations": {"D3D11CreateDevice": 1},
    "swapChains": 1,
    "swapChainCreations": {"IDXGIFactory2::CreateSwapChainForHwnd": 1},
    "frames": len(frames),
    "presents": counts("presents"),
    "draws": sum(frames) + after,
    "drawsByMethod": by_method,
    "drawsPerFrame": {"min": min(frames), "median": rank(frames, 50), "p99": rank(frames, 99),
                      "max": max(frames)},
    "drawsAfterLastPresent": after,
    "dispatches": number("dispatches"),
    "deferredContexts": number("deferred contexts"),
    "commandListsExecuted": number("command lists executed"),
    "failedCreations": 0,
    "problems": 0,
}
problems = ["%s: %r, expected %r" % (k, log.get(k), v) for k, v in expected.items()
            if log.get(k) != v]
# The host's two accounts of its draws must agree with each other too.
if sum(by_method.values()) != sum(frames) + after:
    problems.append("the host's draws by method %r do not add up" % by_method)
got = sorted((r["kind"], r["format"], r["size"], r["count"]) for r in log["resources"])
if got != resources:
    problems.append("resources %r, expected %r" % (got, resources))
if problems:
    sys.exit("\n".join(problems))
EOF
) || fail "$verdict"$'\n'"$(cat host.txt)"$'\n'"$(tr -d '\r' <"${logs[0]}")"

# The text gives both presents and the lists, from the host's own counts.
read -r _ present _ present1 < <(sed -n 's/^presents: //p' host.txt)
lists=$(sed -n 's/^command lists executed: //p' host.txt)
frames=$((present + present1))
text=$("${runner[@]}" "$tool" "${logs[0]}" 2>&1 | tr -d '\r')
grep -qxF "  Frames:             $frames (Present $present, Present1 $present1)" <<<"$text" ||
  fail "$text"
grep -qxF "  Deferred contexts:  2, $lists command lists executed" <<<"$text" || fail "$text"

test_end
