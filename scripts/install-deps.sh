#!/bin/sh
# Installs every Debian package kelvane needs to build, test, benchmark and
# fuzz. Safe to run again: when everything is present it only checks.
set -eu

PACKAGES="
  build-essential make cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libabsl-dev libre2-dev libsimdjson-dev libicu-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  clang libclang-rt-dev python3 patch
  lcov python3-junitparser python3-jsonschema python3-yaml dpkg-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

echo "installing:$missing"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
