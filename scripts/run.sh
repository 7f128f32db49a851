#!/bin/sh
# Installs the dependencies, builds the optimised programs and translates the shipped samples
# (scripts/translate-sample.sh says where the JT output is and what it holds).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec ./scripts/translate-sample.sh
