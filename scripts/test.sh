#!/bin/sh
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer on) and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" -DQN_SANITIZE=ON -DQN_TESTS=ON
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600
