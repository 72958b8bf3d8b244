#!/usr/bin/env bash
# Benchmarks (figures, not tests): the JSON parser against its peers, and
# Trevan11's call overhead and attach cost under Wine, and what an
# intercepted object's methods that are not hooked cost.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null
build/bench/json/bench/json_bench

cmake --preset bench-mingw >/dev/null && cmake --build --preset bench-mingw >/dev/null
dir=$PWD/build/trevan11-bench
rm -rf "$dir" && mkdir -p "$dir/run"
cp build/bench-mingw/bin/trevan11_bench.exe build/bench-mingw/bin/forwarding_bench.exe \
  build/bench-mingw/bin/bench_target.dll "$dir/run/"
cp build/bench-mingw/bin/Trevan11.dll "$dir/run/d3d11.dll"
wine_run=$PWD/cmake/wine-run.sh
trap '"$wine_run" "$dir/wine" teardown' EXIT
"$wine_run" "$dir/wine" setup >/dev/null
echo
(cd "$dir/run" && WINEDLLOVERRIDES="d3d11=n,b" "$wine_run" "$dir/wine" exec "$dir/run/trevan11_bench.exe" | tr -d '\r')
"$wine_run" "$dir/wine" exec "$dir/run/forwarding_bench.exe" | tr -d '\r'
