#!/bin/sh
# Builds the libFuzzer targets with clang in build/fuzz and runs one of them.
#   scripts/fuzz.sh <target> <seconds> [extra libFuzzer options]
# The target's seed corpus is fuzz/corpus/<target>; new inputs go to build/fuzz/corpus/<target>
# and crashes to build/fuzz/crashes/<target>.
set -eu
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQN_FUZZ=ON -DQN_TESTS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build/fuzz -j 3 --target "$target"
mkdir -p "build/fuzz/corpus/$target" "build/fuzz/crashes/$target"
seed="fuzz/corpus/$target"
# Undefined behaviour stops the run like a memory fault; leaks are reported.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
exec "build/fuzz/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 \
  -artifact_prefix="build/fuzz/crashes/$target/" "$@" "build/fuzz/corpus/$target" "$seed"
