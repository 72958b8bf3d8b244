#!/usr/bin/env bash
# The release bundle: builds the 64-bit and the 32-bit Windows preset and
# makes trevan-<version>.zip in FOLDER (dist/ if none is given), which an
# operator unpacks and copies beside a game (packaging/INSTALL.md, shipped
# in it, says how):
#
#   INSTALL.md            the operator's guide
#   CloudProperties.json  sample settings: System mode, every key a mode uses
#   x64/                  for 64-bit games (the mingw preset)
#   x86/                  for 32-bit games (the mingw32 preset)
#     d3d11.dll           Trevan11.dll under the name a game loads
#     d3d9.dll            Trevan9.dll under the name a game loads
#     zorva-settings.exe  the settings inspector, without debug sections
#     zorva-log.exe       the trace log's summary, without debug sections
#
# The version is the one in the root CMakeLists.txt's project() line. The
# archive is made with Info-ZIP's zip from an explicit list, so its entries
# are always in the order above, and no owner or extra attributes are
# stored. The same sources give the same archive bytes wherever they are
# checked out, whenever and in whichever time zone they are built: no PE
# file holds a time or a path of the build machine (CMakeLists.txt and
# interposer/CMakeLists.txt), every entry's time is the sources' epoch
# (SOURCE_DATE_EPOCH if set, else the last commit's time, else the newest
# source file's) and is stored as UTC, and the modes are fixed. Prints the
# archive's path as its last line.
#
#   scripts/package.sh [FOLDER]
set -euo pipefail
output=$(realpath -m -- "${1:-$(dirname "$0")/../dist}")
cd "$(dirname "$0")/.."

# project_version: the x.y.z of project(Zorva VERSION x.y.z ...).
project_version() {
  sed -n 's/^project(Zorva VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt
}

# build PRESET: only what the bundle ships; the tests are test.sh's job.
# Quiet, but a failing build shows what it printed.
build() {
  local output
  if ! output=$(cmake --preset "$1" 2>&1 &&
    cmake --build --preset "$1" -j "$(nproc)" --target Trevan11 Trevan9 zorva-settings zorva-log 2>&1); then
    printf '%s\n' "$output" >&2
    echo "package: the $1 build failed" >&2
    exit 1
  fi
}

# source_epoch: the time the sources are of, the same for every checkout of
# them. Outside a git checkout of its own (an unpacked source archive keeps
# the files' times), the newest file's.
source_epoch() {
  if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    echo "$SOURCE_DATE_EPOCH"
  elif [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
    git log -1 --format=%ct
  else
    find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o -type f -printf '%T@\n' |
      sort -n | tail -n 1 | cut -d. -f1
  fi
}

# stage_arch FOLDER PRESET STRIP: one architecture's files under the names a
# game loads. The libraries are stripped by their own build; the tools keep
# their debug sections there, and a copy without them is under half of
# each. strip writes the PE header's time anew: 0, as the linker leaves it.
stage_arch() {
  local folder=$stage/$1 bin=build/$2/bin strip=$3
  mkdir -p "$folder"
  cp "$bin/Trevan11.dll" "$folder/d3d11.dll"
  cp "$bin/Trevan9.dll" "$folder/d3d9.dll"
  local tool
  for tool in zorva-settings.exe zorva-log.exe; do
    cp "$bin/$tool" "$folder/$tool"
    SOURCE_DATE_EPOCH=0 "$strip" --strip-debug "$folder/$tool"
  done
}

main() {
  ./scripts/install-deps.sh
  local version
  version=$(project_version)
  if [[ -z $version ]]; then
    echo "package: no version in the project() line of CMakeLists.txt" >&2
    exit 1
  fi
  # Decided before the builds, for every tool of them that asks.
  local epoch
  epoch=$(source_epoch)
  if [[ ! $epoch =~ ^[0-9]+$ ]]; then
    echo "package: no time for the sources (SOURCE_DATE_EPOCH: '$epoch')" >&2
    exit 1
  fi
  export SOURCE_DATE_EPOCH=$epoch
  build mingw
  build mingw32

  mkdir -p "$output"
  # Staged outside the tree, so that two runs at once do not share it.
  staging=$(mktemp -d)
  trap 'rm -rf "$staging"' EXIT
  stage=$staging/trevan-$version
  mkdir "$stage"
  stage_arch x64 mingw x86_64-w64-mingw32-strip
  stage_arch x86 mingw32 i686-w64-mingw32-strip
  cp packaging/INSTALL.md packaging/CloudProperties.json "$stage/"

  local entries=(INSTALL.md CloudProperties.json) arch name
  for arch in x64 x86; do
    entries+=("$arch/")
    for name in d3d11.dll d3d9.dll zorva-settings.exe zorva-log.exe; do entries+=("$arch/$name"); done
  done
  # The same modes and times whatever the umask and the build times were.
  chmod 755 "$stage/x64" "$stage/x86" "$stage"/*/*
  chmod 644 "$stage/INSTALL.md" "$stage/CloudProperties.json"
  (cd "$stage" && touch -d "@$epoch" "${entries[@]}")

  local zip_file=$output/trevan-$version.zip
  rm -f "$zip_file"
  # zip stores each time as local time (DOS dates): UTC, wherever it runs.
  (cd "$stage" && TZ=UTC zip -q -X "$zip_file" "${entries[@]}")
  echo "$zip_file"
}

main "$@"
