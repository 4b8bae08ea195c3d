#!/usr/bin/env bash
# Installs the Debian packages the build needs (when run as root) and the locale the tests
# need; with --build <dir> [cmake options...] it also configures and builds Orvane into
# <dir>. Called by run.sh (with --build build) and test.sh (which builds its own trees).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config
  lld  # the linker the build uses when present: a third of the default linker's CPU time
  qt6-base-dev libgl-dev libqcustomplot-dev qt6-translations-l10n
  libqt6svg6  # the SVG icon engine and image plugins: the tool-bar pictures
  libshp-dev libxrl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-dejavu-core
  locales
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

# The number tests run once under a locale with a decimal comma (the C library's number
# reading must not leak into the program's), so de_DE.UTF-8 has to be there.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Generating the locale de_DE.UTF-8 (the tests need a decimal-comma locale)"
    if [ -f /etc/locale.gen ]; then  # so that a later locale-gen keeps it
      sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
      grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
    fi
    localedef -i de_DE -c -f UTF-8 -A /usr/share/locale/locale.alias de_DE.UTF-8
  else
    echo "Note: the test of number reading needs the locale de_DE.UTF-8 and fails without it."
    echo "  Generate it with: sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8"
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
