#!/usr/bin/env bash
# Every test: installs what is missing, checks the formatting, then builds
# and tests the native preset (with sanitizers), the 64-bit and 32-bit
# Windows presets (under Wine) and a bounded fuzz run, the Windows suites
# again on DXVK when ZORVA_DXVK is set, then tests the release bundle made
# from both Windows builds (packaging/bundle_test.sh). Exits non-zero if
# anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
# Only the DXVK runs below may see these: every other prefix is Wine's own.
dxvk=${ZORVA_DXVK:-}
unset ZORVA_DXVK ZORVA_WINE_STATE

./scripts/install-deps.sh || exit 1

failed=()
echo "=== format ==="
./scripts/check-format.sh || failed+=(format)
for preset in native mingw mingw32 fuzz; do
  echo "=== $preset ==="
  if cmake --preset "$preset" >/dev/null &&
     cmake --build --preset "$preset" -j "$(nproc)" &&
     ctest --preset "$preset"; then
    :
  else
    failed+=("$preset")
  fi
done

# The Windows suites once more on DXVK, the same builds in prefixes of
# their own, when ZORVA_DXVK names a folder with DXVK's x64/ and x32/ DLLs.
if [[ -n $dxvk ]]; then
  dxvk=$(cd "$dxvk" && pwd) || exit 1
  for preset in mingw mingw32; do
    echo "=== $preset on DXVK ==="
    ZORVA_DXVK=$dxvk ZORVA_WINE_STATE=$PWD/build/$preset/wine-dxvk ctest --preset "$preset" ||
      failed+=("$preset-dxvk")
  done
else
  echo "=== DXVK: skipped, ZORVA_DXVK names no folder with DXVK's x64/ and x32/ DLLs ==="
fi

echo "=== bundle ==="
./packaging/bundle_test.sh || failed+=(bundle)

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
