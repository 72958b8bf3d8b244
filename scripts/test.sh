#!/usr/bin/env bash
# Every test: installs what is missing, checks the formatting, then builds
# and tests the native preset (with sanitizers), the 64-bit and 32-bit
# Windows presets (under Wine) and a bounded fuzz run, then tests the release
# bundle made from both Windows builds (packaging/bundle_test.sh). Exits
# non-zero if anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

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

echo "=== bundle ==="
./packaging/bundle_test.sh || failed+=(bundle)

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
