#!/usr/bin/env bash
# The main job: installs what is missing, builds both presets and says what
# was built.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
for preset in native mingw; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

echo "Built:"
find build/native build/mingw/bin -maxdepth 3 -type f \
  \( -name '*.exe' -o -name '*.dll' -o -name '*.a' -o -perm -u+x \) \
  -not -path '*/CMakeFiles/*' -not -path '*/googletest/*' -not -path 'build/native/lib/*' -not -name '*.sh' | sort | sed 's/^/  /'
