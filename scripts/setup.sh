#!/usr/bin/env bash
# Installs the Debian packages the build needs (when run as root) and configures and
# builds Orvane into ./build. Called by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libqcustomplot-dev qt6-translations-l10n
  libshp-dev libxrl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Orvane needs these Debian packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
fi

# build <dir> [cmake options...]
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

if [ "${1:-}" = "--build" ]; then
  shift
  build "$@"
fi
