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
# The tests make, name and compare files in UTF-8 whatever the caller's
# locale (none, on a fresh machine reached over ssh); C.UTF-8 is on every
# Debian system.
export LC_ALL=C.UTF-8
dxvk=${ZORVA_DXVK:-}
unset ZORVA_DXVK ZORVA_WINE_STATE

./scripts/install-deps.sh || exit 1

# tree_state: what git sees besides the last commit (changed and untracked
# files, with their contents' hashes), to tell what a run wrote into the
# tree: ignored folders such as build/ do not count.
tree_state() {
  git status --porcelain --untracked-files=all || return 1
  git ls-files -z --modified --others --exclude-standard | xargs -0r sha256sum -- 2>/dev/null
  return 0  # a deleted file has no hash; its status line tells
}
tree_before=$(tree_state 2>/dev/null) || tree_before=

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

echo "=== tree ==="
tree_after=$(tree_state 2>/dev/null)
if [[ -z $tree_before && -z $tree_after ]] && ! git rev-parse 2>/dev/null; then
  echo "Not a git checkout: not checked."
elif [[ $tree_after == "$tree_before" ]]; then
  echo "The run left the tree as it found it."
else
  echo "The run changed the tree (lines before <, after >):"
  diff <(printf '%s\n' "$tree_before") <(printf '%s\n' "$tree_after")
  failed+=(tree)
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
