#!/usr/bin/env bash
# Every test: installs what is missing, checks the formatting, then builds
# and tests the native preset (with sanitizers), the Windows preset (under
# Wine) and a bounded fuzz run, builds the 32-bit Windows preset, and tests
# the release bundle made from both Windows builds (packaging/bundle_test.sh).
# Exits non-zero if anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh || exit 1

failed=()
echo "=== format ==="
./scripts/check-format.sh || failed+=(format)
for preset in native mingw fuzz; do
  echo "=== $preset ==="
  if cmake --preset "$preset" >/dev/null &&
     cmake --build --preset "$preset" -j "$(nproc)" &&
     ctest --preset "$preset"; then
    :
  else
    failed+=("$preset")
  fi
done

echo "=== mingw32 (build) ==="
if cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j "$(nproc)"; then
  :
else
  failed+=(mingw32)
fi
echo "=== bundle ==="
./packaging/bundle_test.sh || failed+=(bundle)

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
