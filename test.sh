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

# Prints the CPU time (user and system, of every process started since the last call) that
# a stage of this run took: what a CI machine pays for it, whatever its number of cores.
cpu_user=0 cpu_sys=0
stage() {
  local f u s
  f=$(mktemp)
  times >"$f"  # the shell's own line, then its children's: "XmY.YYYs XmY.YYYs"
  read -r u s < <(awk 'NR == 2 { split($1, a, /[ms]/); split($2, b, /[ms]/);
                                 printf "%.0f %.0f\n", a[1] * 60 + a[2], b[1] * 60 + b[2] }' "$f")
  rm -f "$f"
  echo "== $1: user $((u - cpu_user)) s, system $((s - cpu_sys)) s"
  cpu_user=$u cpu_sys=$s
}

scripts/setup.sh

# Both trees are built with line tables only (-g1, see ORVANE_DEBUG_INFO in CMakeLists.txt)
# and linked with lld when it is there (ORVANE_LLD): measured file by file, full debug
# information (-g) cost a third more CPU per compile than -g1 and made objects three to four
# times larger, and ld.bfd took three times lld's CPU per test program; the sanitizers' stack
# traces keep file and line with -g1. -g0 saved only a few per cent more than -g1.
debug_info=-g1

# The benchmarks are built (not run) so that they keep compiling. The test programs' own
# files are compiled with -Og (ORVANE_TEST_OPTIMIZE): half the CPU of -O2 per file, and the
# code under test, in the libraries, keeps -O2.
cmake -S . -B build -G Ninja -DORVANE_BENCH=ON -DORVANE_DEBUG_INFO=$debug_info -DORVANE_TEST_OPTIMIZE=-Og >/dev/null
launcher build
cmake --build build -j"$jobs"
stage "build"
(cd build && ctest --output-on-failure -j"$jobs")
stage "tests"

# The sanitizer tree builds only the programs of the tests labelled core, and takes the
# generated tables of the main build instead of building and running the generator again.
# It is optimised with -O1, as the sanitizers' own documentation advises: the engine's
# simulating tests ran two and a half times slower without optimisation, some of them near
# their time limit on a busy machine.
cmake -S . -B build-asan -G Ninja -DORVANE_SANITIZE=ON -DORVANE_GUI=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DCMAKE_C_FLAGS_DEBUG=-O1 \
  -DORVANE_DEBUG_INFO=$debug_info -DORVANE_TABLES_FROM="$PWD/build/bin" >/dev/null
launcher build-asan
cmake --build build-asan -j"$jobs" --target orvane_core_tests
stage "sanitizer build"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j"$jobs" -L core)
stage "sanitizer tests"
