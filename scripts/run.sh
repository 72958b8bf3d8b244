#!/usr/bin/env bash
# The main job: installs what is missing, builds the native and both Windows
# presets, then runs the Direct3D 11 and the Direct3D 9 sample under Wine
# with Trevan11 and Trevan9 in front of them as d3d11.dll and d3d9.dll, in
# Logging mode, and prints the logs they wrote: first the 64-bit build's,
# then the 32-bit build's. A sample that fails is shown with its exit status
# and does not stop the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
for preset in native mingw mingw32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

demo=$PWD/build/demo
rm -rf "$demo"
wine_run=$PWD/cmake/wine-run.sh
trap '"$wine_run" "$demo/wine" teardown' EXIT
mkdir -p "$demo"
"$wine_run" "$demo/wine" setup >/dev/null

# run_sample PRESET BITS API SAMPLE LIBRARY: one game folder with the
# PRESET build's sample, our library under the name the sample loads, and
# settings for Logging mode.
run_sample() {
  local preset=$1 bits=$2 api=$3 sample=$4 library=$5 game=$demo/$1-$3 rc=0
  mkdir -p "$game"
  cp "build/$preset/bin/$sample" "$game/"
  cp "build/$preset/bin/$library" "$game/$api.dll"
  # The Direct3D 9 sample's log shows its calls: every one selected.
  if [[ $api == d3d9 ]]; then
    printf '{\n\t"Cloud": {\n\t\t"Mode": "Logging",\n\t\t"Log": {\n\t\t\t"Calls": ["All"]\n\t\t}\n\t}\n}\n' >"$game/CloudProperties.json"
  else
    printf '{\n\t"Cloud": {\n\t\t"Mode": "Logging"\n\t}\n}\n' >"$game/CloudProperties.json"
  fi
  echo "Running the $bits-bit ${api^^} sample with ${library%.dll} as its $api.dll (Logging mode):"
  # Wine's crash report goes to stderr: shown, so a failing run says why.
  (cd "$game" && WINEDLLOVERRIDES="$api=n,b" "$wine_run" "$demo/wine" exec "$game/$sample" \
    2>&1 | tr -d '\r' | sed 's/^/  /') || rc=$?
  ((rc == 0)) || echo "  (exit status $rc)"
  local log
  for log in "$game"/Zorva*.log; do
    [[ -f $log ]] || continue  # no log: the pattern itself
    echo
    echo "$(basename "$log"):"
    tr -d '\r' <"$log" | sed 's/^/  /'
  done
  echo
}

run_sample mingw 64 d3d11 d3d11_sample.exe Trevan11.dll
run_sample mingw 64 d3d9 d3d9_sample.exe Trevan9.dll
run_sample mingw32 32 d3d11 d3d11_sample.exe Trevan11.dll
run_sample mingw32 32 d3d9 d3d9_sample.exe Trevan9.dll
