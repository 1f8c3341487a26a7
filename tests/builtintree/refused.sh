#!/usr/bin/env bash
# The built-in tree's data file is checked when it is compiled: codec/mytree.cpp
# is compiled over damaged copies of the shipped data (the tests' copy of it,
# whatever tree the build has), each of which must fail with the fault and the
# node (or the byte) named in the compiler's message, and over the shipped
# data itself, which must pass.
#
#   refused.sh SOURCE CXX_COMPILER
set -euo pipefail
source=$1
compiler=$2
shipped=$source/tests/support/shipped_tree.inc
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/codec"
failures=0

# Node k of the data is on line 3 + k; topNode and firstFreeNode on line 515.
# name | sed edit of the data | what the compiler must name (an extended regular expression)
cases=(
  "the shipped tree||"
  "a cycle|7s/.*/(short) 0,  (char) 32, (short) 6, /|Refusal::ReachedTwice(; int node = |, )0[]>]"
  "a link out of range|7s/.*/(short) 5,  (char) 32, (short) 600, /|Refusal::RightOutOfRange(; int node = |, )4[]>]"
  "a node with one child|7s/.*/(short) 5,  (char) 32, (short) -1, /|Refusal::OneChild(; int node = |, )4[]>]"
  "a root that is a leaf|515s/.*/ (short) 5, (short) 511};/|Refusal::RootIsLeaf(; int node = |, )5[]>]"
  "no root|515s/.*/ (short) -1, (short) 511};/|Refusal::TreeEmpty(; int node = |, )-1[]>]"
  "a byte without a leaf|8s/(char) 109/(char) 78/|hasALeafForEveryByte(\\(\\) \\[with int byte = |<)109[]>]"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name edit expected <<<"$entry"
  if [ -n "$edit" ]; then
    sed "$edit" "$shipped" >"$scratch/codec/mytree_data.inc"
    cmp -s "$shipped" "$scratch/codec/mytree_data.inc" && { echo "FAILED: $name: the edit changed nothing"; failures=$((failures + 1)); continue; }
  else
    cp "$shipped" "$scratch/codec/mytree_data.inc"
  fi
  if "$compiler" -std=c++20 -fsyntax-only -I "$scratch" -I "$source" "$source/codec/mytree.cpp" >"$scratch/out" 2>&1; then
    if [ -n "$expected" ]; then
      echo "FAILED: $name compiles"
      failures=$((failures + 1))
    fi
  elif [ -z "$expected" ]; then
    echo "FAILED: $name does not compile:"
    cat "$scratch/out"
    failures=$((failures + 1))
  elif ! grep -Eq "$expected" "$scratch/out"; then
    echo "FAILED: $name is refused without naming /$expected/:"
    cat "$scratch/out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "every damaged built-in tree refused when compiled"
