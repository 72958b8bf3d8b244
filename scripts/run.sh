#!/usr/bin/env bash
# The main job: installs what is missing, builds both presets, then runs the
# Direct3D 11 sample under Wine with Trevan11 in front of it as d3d11.dll, in
# Logging mode, and prints the log it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
for preset in native mingw; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

demo=$PWD/build/demo
rm -rf "$demo"
mkdir -p "$demo/game"
cp build/mingw/bin/d3d11_sample.exe "$demo/game/"
cp build/mingw/bin/Trevan11.dll "$demo/game/d3d11.dll"
printf '{\n\t"Cloud": {\n\t\t"Mode": "Logging"\n\t}\n}\n' >"$demo/game/CloudProperties.json"

wine_run=$PWD/cmake/wine-run.sh
trap '"$wine_run" "$demo/wine" teardown' EXIT
"$wine_run" "$demo/wine" setup >/dev/null
echo "Running the Direct3D 11 sample with Trevan11 as its d3d11.dll (Logging mode):"
(cd "$demo/game" && WINEDLLOVERRIDES="d3d11=n,b" "$wine_run" "$demo/wine" exec "$demo/game/d3d11_sample.exe" 2>/dev/null | tr -d '\r' | sed 's/^/  /')
for log in "$demo"/game/ZorvaD3D11_*.log; do
  echo
  echo "$(basename "$log"):"
  tr -d '\r' <"$log" | sed 's/^/  /'
done
