#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, builds a tiny consumer project
# against it with find_package(huff), and runs it.
set -euo pipefail
build=$1
consumer=$2
compiler=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
# The consumer builds a tree, whose nodes are never freed by design.
export ASAN_OPTIONS=detect_leaks=0
test -x "$scratch/prefix/bin/huff"
test -x "$scratch/prefix/bin/huffdump"
flags=""
if grep -q 'HUFF_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then flags="-fsanitize=address,undefined"; fi
cmake -S "$consumer" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$scratch/build" >/dev/null
"$scratch/build/consumer"
