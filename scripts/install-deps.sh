#!/bin/sh
# Installs the Debian packages the project builds, tests and benchmarks with.
# Idempotent: packages already present are left as they are. Runs apt-get as root,
# or through sudo when the caller is not root and sudo exists.
set -eu

PACKAGES="
  cmake ninja-build g++ clang libclang-rt-14-dev mold time
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libxerces-c-dev nlohmann-json3-dev libpng-dev libjpeg-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-visualization-dev libocct-data-exchange-dev libocct-ocaf-dev libtbb-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps: not root and no sudo; install these packages:$missing" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
