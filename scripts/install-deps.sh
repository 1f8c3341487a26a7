#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages that building, testing, benchmarking
# and fuzzing huff use, where they are missing.  The first group is what the
# README's two commands need (dpkg-dev for the package test's DEB); the
# others are installed when the release offers them (libclang-rt-14-dev, for
# one, is Debian's name: Ubuntu ships the fuzzer runtime with clang itself).
set -euo pipefail
needed=(cmake make g++ pkg-config libgtest-dev dpkg-dev)
optional=(libbenchmark-dev zlib1g-dev clang libclang-rt-14-dev valgrind time)
missing() {
  local package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || echo "$package"
  done
}
mapfile -t missing_needed < <(missing "${needed[@]}")
mapfile -t missing_optional < <(missing "${optional[@]}")
if ((${#missing_needed[@]} + ${#missing_optional[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  offered=()
  for package in "${missing_optional[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then
      offered+=("$package")
    else
      echo "install-deps: $package is not offered here; skipped"
    fi
  done
  $sudo apt-get install -y "${missing_needed[@]}" "${offered[@]}"
fi
