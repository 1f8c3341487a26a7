#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages that building, testing, benchmarking
# and fuzzing huff use, where they are missing, and says what it checked and
# what it installed (lintian for the package test, which holds the DEBs to it).  The first group is what the README's two commands need
# (dpkg-dev for the package test's DEB); the others are installed when the
# release offers them (libclang-rt-14-dev, for one, is Debian's name: Ubuntu
# ships the fuzzer runtime with clang itself).
set -euo pipefail
needed=(cmake make g++ pkg-config libgtest-dev dpkg-dev)
# The Python package and its tests: Debian's Python, pybind11, and the engines it serves.
python=(python3-dev python3-pybind11 python3-venv python3-setuptools python3-wheel python3-numpy
  python3-zarr python3-numcodecs python3-fsspec python3-pandas python3-dask python3-distributed python3-pytest)
optional=(libbenchmark-dev zlib1g-dev libzstd-dev libdeflate-dev clang libclang-rt-14-dev valgrind time lintian "${python[@]}")

# The browser test of huffdump's page drives Debian's chromium from Python's standard library.
optional+=(python3 chromium)

if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: this is not Debian or Ubuntu (no dpkg or apt-get); install by hand:" >&2
  echo "install-deps:   needed: CMake 3.22 or newer, make, g++ 12 or newer (C++20), pkg-config, GoogleTest" >&2
  echo "install-deps:   optional: Google Benchmark, zlib, zstd, libdeflate, clang with libFuzzer, valgrind, GNU time, lintian," >&2
  echo "install-deps:   Python 3 with its headers, pybind11, venv, numpy, zarr, numcodecs, fsspec, pandas, dask," >&2
  echo "install-deps:   distributed and pytest; chromium for the browser test" >&2
  exit 1
fi

missing() {
  local package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || echo "$package"
  done
}
mapfile -t missing_needed < <(missing "${needed[@]}")
mapfile -t missing_optional < <(missing "${optional[@]}")
echo "install-deps: checked ${needed[*]} (needed) and ${optional[*]} (optional)"
if ((${#missing_needed[@]} + ${#missing_optional[@]} == 0)); then
  echo "install-deps: all of them are installed; nothing to do"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "install-deps: updating the package lists (apt-get update)"
"${sudo[@]}" apt-get update -qq
offered=()
for package in "${missing_optional[@]}"; do
  if apt-cache show "$package" >/dev/null 2>&1; then
    offered+=("$package")
  else
    echo "install-deps: $package is not offered by this release; skipped"
  fi
done
installing=("${missing_needed[@]}" "${offered[@]}")
if ((${#installing[@]} == 0)); then
  echo "install-deps: nothing that this release offers is missing"
  exit 0
fi
echo "install-deps: installing ${installing[*]}"
"${sudo[@]}" apt-get install -y -qq "${installing[@]}" >/dev/null
echo "install-deps: installed ${installing[*]}"
