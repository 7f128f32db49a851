#!/bin/sh
# Installs the dependencies, builds the optimised programs and runs the main job.
# Until the translator program exists this builds everything and runs the smallest
# thing that does exist: the unit tests, in the optimised build.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ -f scripts/translate-sample.sh ]; then
  ./scripts/build.sh
  exec ./scripts/translate-sample.sh
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_TESTS=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure
