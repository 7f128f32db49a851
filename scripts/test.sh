#!/bin/sh
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer on) and runs the whole test suite.
# The CPU and wall time of each step is printed, to keep the run's cost in sight.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# timed <step> <command...>: runs the command and prints its user, system and wall time.
timed() {
  step=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "test.sh: $step: %U s user + %S s system CPU, %e s wall" "$@"
  else
    "$@"
  fi
}

# Debug information as line tables only (-g1): sanitizer reports keep their files and
# lines, at a fifth less compile time than full debug information.
timed configure cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DQN_SANITIZE=ON -DQN_TESTS=ON -DQN_UNITY=ON
timed build cmake --build build/test -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
timed test ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600
