#!/bin/sh
# Configures and builds the optimised programs into build/release (binaries in build/release/bin).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_TESTS=OFF "$@"
cmake --build build/release
