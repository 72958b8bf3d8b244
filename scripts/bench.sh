#!/usr/bin/env bash
# Benchmarks (figures, not tests; nothing here fails because the machine is
# slow): each figure is a ratio of two things timed interleaved in one
# process, the median over many rounds with its interquartile range.
#  - the JSON parser against nlohmann::json and RapidJSON, natively and in
#    both Windows builds under Wine;
#  - Trevan11, 64-bit and 32-bit under Wine: an export's call, an unhooked
#    and a hooked method in Logging mode, lines per second at 1, 4 and 16
#    threads, and attach, each against its floor;
#  - its two log writers side by side: the cost per line of the mapped one
#    against the direct one at 1, 4 and 16 threads, the direct one against
#    its honest floor (format, WriteFile and the platform's Draw), the
#    slowest single line, and the log's formatter against snprintf; and a
#    heavy frame (1,000 and 10,000 tiny triangles, one Present) through
#    the system's library, System mode and Logging with each writer: the
#    render thread's CPU per logged line and the frame rate. With
#    ZORVA_DXVK set (DXVK's folder, as for the tests), these two parts run
#    on DXVK as well;
#  - what the time prefix ("Cloud/Log/Times") adds to a line: each writer
#    timed against plain at 1 and 4 threads, and the prefix's own work
#    against the line's formatting, with its parts (the clock read, the
#    thread's id, the digits) alone;
#  - draws counted instead of a line each ("Cloud/Log/Draws": "Counts", with
#    times): a counted Draw against a never-intercepted one, a present the
#    platform answers at once against the system's, and a heavy frame of
#    10,000 and 20,000 draws: its submit time (the performance counter, from
#    before the first draw to after the last) per draw above the system's
#    library and per frame against it, the Present's own time, the render
#    thread's CPU and the frame rate, and the log's bytes per frame; the
#    same with the log kept as well ("Keep", with Counts and times), and a
#    second device of the system's as the control; on DXVK too;
#  - the kept log ("Cloud/Log/Keep": 16, gone round its ring) against the
#    mapped writer, the writer's own cost per line at 1, 4 and 16 threads;
#    and a Draw that "Cloud/Log/Calls" leaves out against a never-
#    intercepted context's; on DXVK too;
#  - Trevan9 (Direct3D 9), 64-bit and 32-bit: a traced DrawIndexedPrimitive
#    against its floor (format, WriteFile and the platform's draw), an
#    unhooked device method against a never-intercepted device's (on DXVK
#    too), and attach against its floor;
#  - zorva-log --jsonl over a fleet of timed logs, natively: logs and MB
#    per second with one worker and one per processor, against `wc -l` of
#    the same files; its peak memory on a small and a ten times larger log.
# `scripts/bench.sh quick` runs a few short rounds of each, to see that all
# of it works.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=()
[[ ${1:-} == quick ]] && quick=(quick)

./scripts/install-deps.sh
# Quiet, unless it fails: then the build's own report.
build() {
  local out
  out=$(cmake --preset "$1" 2>&1 && cmake --build --preset "$1" 2>&1) || {
    printf '%s\n' "$out"
    return 1
  }
}
for preset in bench bench-mingw bench-mingw32; do build "$preset"; done

dir=$PWD/build/trevan11-bench
rm -rf "$dir" && mkdir -p "$dir"
wine_run=$PWD/cmake/wine-run.sh
trap '"$wine_run" "$dir/wine" teardown; [[ -z ${ZORVA_DXVK:-} ]] || "$wine_run" "$dir/wine-dxvk" teardown' EXIT
ZORVA_DXVK='' "$wine_run" "$dir/wine" setup >/dev/null
# DXVK's prefix is proved by a program that makes a device (the benchmark
# without a part).
if [[ -n ${ZORVA_DXVK:-} ]] &&
  ! "$wine_run" "$dir/wine-dxvk" setup "$PWD/build/bench-mingw/bin/trevan11_bench.exe" >"$dir/dxvk.txt"; then
  cat "$dir/dxvk.txt"
  exit 1
fi

echo "== native (Linux, GCC)"
build/bench/json/bench/json_bench "${quick[@]}"
echo
echo "== zorva-log over many logs (native)"
python3 scripts/bench_zorva_log.py build/bench/tools/zorva-log/zorva-log "${quick[@]}"

for preset in bench-mingw bench-mingw32; do
  bits=64
  [[ $preset == bench-mingw32 ]] && bits=32
  run=$dir/run$bits
  mkdir -p "$run"
  cp "build/$preset/bin/trevan11_bench.exe" "build/$preset/bin/json_bench.exe" \
    "build/$preset/bin/attach_floor.dll" "$run/"
  cp "build/$preset/bin/Trevan11.dll" "$run/d3d11.dll"
  cp "build/$preset/bin/Trevan11.dll" "$run/trevan11_mapped.dll"
  cp "build/$preset/bin/Trevan11.dll" "$run/trevan11_system.dll"
  cp "build/$preset/bin/Trevan11.dll" "$run/trevan11_kept.dll"
  cp "build/$preset/bin/trevan9_bench.exe" "build/$preset/bin/attach_floor9.dll" "$run/"
  cp "build/$preset/bin/Trevan9.dll" "$run/d3d9.dll"
  cp "build/$preset/bin/Trevan11.dll" "$run/trevan11_timed.dll"
  echo
  echo "== $bits-bit Windows under Wine"
  (
    cd "$run"
    bench() { WINEDLLOVERRIDES="d3d11,d3d9=n,b" "$wine_run" "$dir/wine" exec "$run/$1" "${@:2}" | tr -d '\r'; }
    bench trevan11_bench.exe header
    for part in calls logging attach writers frame times counts kept selected; do
      bench trevan11_bench.exe "$part" "${quick[@]}" || echo "($part: exit $?)"
    done
    for part in logging attach; do
      bench trevan9_bench.exe "$part" "${quick[@]}" || echo "(Trevan9 $part: exit $?)"
    done
    bench json_bench.exe "${quick[@]}" | tail -n +2
    rm -rf ./*.log direct mapped plain timed plain_mapped timed_mapped counts countskept kept selected
  )
  if [[ -n ${ZORVA_DXVK:-} ]]; then
    echo
    echo "== $bits-bit Windows under Wine, on DXVK"
    (
      cd "$run"
      bench() { WINEDLLOVERRIDES="d3d11,d3d9=n,b" "$wine_run" "$dir/wine-dxvk" exec "$run/$1" "${@:2}" | tr -d '\r'; }
      for part in writers frame counts kept selected; do
        bench trevan11_bench.exe "$part" "${quick[@]}" || echo "($part: exit $?)"
      done
      bench trevan9_bench.exe logging "${quick[@]}" || echo "(Trevan9 logging: exit $?)"
      rm -rf ./*.log direct mapped counts countskept kept selected
    )
  fi
done
