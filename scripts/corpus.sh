#!/bin/sh
# Builds the release programs with the benchmarks into build/rel and runs the STEP corpus runner
# on the folders or files given: each STEP file translated by velmoor in both B-rep modes and set
# against OpenCASCADE's reading of it, one table row per model and mode on the standard output.
# Options before the folders go to step_corpus (--modes, --timeout <s>, -j<n>, --keep <folder>).
#   scripts/corpus.sh -j4 --timeout 300 /work/corpus > corpus_table.txt
set -eu
if [ $# -eq 0 ]; then
  echo "usage: scripts/corpus.sh [step_corpus options] <folder or STEP file>..." >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_BENCHMARKS=ON >&2
cmake --build "$root/build/rel" --target step_corpus -j4 >&2
exec "$root/build/rel/bin/step_corpus" "$@"
