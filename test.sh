#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs every test; then builds the tests that
# open no window with AddressSanitizer and UndefinedBehaviorSanitizer and runs them too.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

# Says which compiler launcher (ccache, say) a build folder uses: test.sh sets none, but a
# folder configured by hand, or CMAKE_CXX_COMPILER_LAUNCHER in the environment at its first
# configuration, keeps one, and build times then are not those of a clean build.
launcher() {
  local l
  l=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$1/CMakeCache.txt")
  echo "$1: compiler launcher: ${l:-none}"
}

scripts/setup.sh

# The benchmarks are built (not run) so that they keep compiling.
cmake -S . -B build -G Ninja -DORVANE_BENCH=ON >/dev/null
launcher build
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

# The sanitizer tree builds only the programs of the tests labelled core, and takes the
# generated tables of the main build instead of building and running the generator again.
cmake -S . -B build-asan -G Ninja -DORVANE_SANITIZE=ON -DORVANE_GUI=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DORVANE_TABLES_FROM="$PWD/build/bin" >/dev/null
launcher build-asan
cmake --build build-asan -j"$jobs" --target orvane_core_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j"$jobs" -L core)
