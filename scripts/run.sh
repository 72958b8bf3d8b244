#!/usr/bin/env bash
# The main job: installs what is missing, builds both presets, then runs the
# Direct3D 11 and the Direct3D 9 sample under Wine with Trevan11 and Trevan9
# in front of them as d3d11.dll and d3d9.dll, in Logging mode, and prints
# the logs they wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
for preset in native mingw; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

demo=$PWD/build/demo
rm -rf "$demo"
wine_run=$PWD/cmake/wine-run.sh
trap '"$wine_run" "$demo/wine" teardown' EXIT
mkdir -p "$demo"
"$wine_run" "$demo/wine" setup >/dev/null

# run_sample API SAMPLE LIBRARY: one game folder with the sample, our
# library under the name the sample loads, and settings for Logging mode.
run_sample() {
  local api=$1 sample=$2 library=$3 game=$demo/$1
  mkdir -p "$game"
  cp "build/mingw/bin/$sample" "$game/"
  cp "build/mingw/bin/$library" "$game/$api.dll"
  printf '{\n\t"Cloud": {\n\t\t"Mode": "Logging"\n\t}\n}\n' >"$game/CloudProperties.json"
  echo "Running the ${api^^} sample with ${library%.dll} as its $api.dll (Logging mode):"
  (cd "$game" && WINEDLLOVERRIDES="$api=n,b" "$wine_run" "$demo/wine" exec "$game/$sample" \
    2>/dev/null | tr -d '\r' | sed 's/^/  /')
  local log
  for log in "$game"/Zorva*.log; do
    echo
    echo "$(basename "$log"):"
    tr -d '\r' <"$log" | sed 's/^/  /'
  done
  echo
}

run_sample d3d11 d3d11_sample.exe Trevan11.dll
run_sample d3d9 d3d9_sample.exe Trevan9.dll
