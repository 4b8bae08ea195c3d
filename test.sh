#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs every test; then builds the tests that
# open no window with AddressSanitizer and UndefinedBehaviorSanitizer and runs them too.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

# The benchmarks are built (not run) so that they keep compiling.
scripts/setup.sh --build build -DORVANE_BENCH=ON
(cd build && ctest --output-on-failure -j"$jobs")

scripts/setup.sh --build build-asan -DORVANE_SANITIZE=ON -DORVANE_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j"$jobs" -L core)
