#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format python3 zip unzip
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine64 wine32:i386 xvfb xauth
)
# What Wine's graphics and window drivers load at run time (its recommends,
# which the install below leaves out), for its 64-bit and its 32-bit half.
# Vulkan (Mesa's software driver and the loader) is for DXVK, the second
# Direct3D runtime the tests can run on.
wine_runtime=(libgl1 libgl1-mesa-dri libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1
  libxrandr2 libxrender1 libxxf86vm1 mesa-vulkan-drivers libvulkan1)
for p in "${wine_runtime[@]}"; do packages+=("$p" "$p:i386"); done
packages+=(
  googletest libgtest-dev
  nlohmann-json3-dev rapidjson-dev
)
# zorva-log's tests draw its pictures with a real SVG renderer (librsvg) and
# read the pixels; a font, so that its texts are drawn too.
packages+=(librsvg2-bin fonts-dejavu-core)
# zorva-log --jsonl is shown loaded into a database by its tests.
packages+=(sqlite3)

# installed NAME[:ARCH]: that package is installed for ARCH (default: the
# machine's own), or for all architectures.
native_arch=$(dpkg --print-architecture)
installed() {
  local name=${1%%:*} arch=${1#*:}
  [[ $arch == "$1" ]] && arch=$native_arch
  dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null |
    grep -qE "^install ok installed ($arch|all)$"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo; as root, run:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update &&" \
      "apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Wine's 32-bit half comes from the i386 architecture, which dpkg must know.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
