#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing
# huff need, where they are missing.
set -euo pipefail
packages=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev zlib1g-dev clang libclang-rt-14-dev valgrind time)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi
