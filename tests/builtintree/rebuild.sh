#!/usr/bin/env bash
# Runs the commands of docs/builtin-tree.md as they are written there, in a
# scratch copy of the sources: a tree fitted to a generated text becomes the
# built-in tree, and the rebuilt programs must then code with it exactly as
# huff codes with that tree file.  The copy holds only what the build reads
# (the files at the top of the sources, cmake/, man/ and the folders that the
# top CMakeLists.txt adds), so nothing outside the sources is used.
#
#   rebuild.sh SOURCE TEXT_WRITER CMAKE CXX_COMPILER [CMAKE_ARGUMENT]...
#
# TEXT_WRITER is generated_text; CMAKE is the cmake that the commands run;
# the CMake arguments are passed to the configuration of the copy (the build
# type and sanitizers of the build that runs the test).
set -euo pipefail
source=$1
writer=$2
PATH=$(dirname "$3"):$PATH
compiler=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/source

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mkdir "$copy"
find "$source" -maxdepth 1 -type f -exec cp {} "$copy/" \;
cp -R "$source/cmake" "$source/man" "$copy/"
folders=$(sed -n 's/^add_subdirectory(\([A-Za-z0-9_]*\).*/\1/p' "$source/CMakeLists.txt")
test -n "$folders" || fail "no folders found in $source/CMakeLists.txt"
for folder in $folders; do cp -R "$source/$folder" "$copy/"; done

# The build that the commands expect, as the README makes it (without the tests).
cd "$copy"
cmake -S . -B build -DCMAKE_CXX_COMPILER="$compiler" -DHUFF_TESTS=OFF -DHUFF_BENCH=OFF -DHUFF_PYTHON=OFF "$@" >/dev/null
cmake --build build -j4 >/dev/null
cp codec/mytree_data.inc "$scratch/shipped.inc"
"$writer" 300000 sample.txt 11

# The first sh block under "## The commands".
awk '/^## The commands/ { inside = 1 } inside && /^```sh/ { code = 1; next } code && /^```/ { exit } code' \
  "$source/docs/builtin-tree.md" >"$scratch/commands.sh"
test -s "$scratch/commands.sh" || fail "no commands in docs/builtin-tree.md"
bash -eu "$scratch/commands.sh" >"$scratch/commands.out" || fail "the commands: $(cat "$scratch/commands.out")"

# A tree other than the shipped one, and the rebuilt programs have it.
cmp -s "$scratch/shipped.inc" codec/mytree_data.inc && fail "the built-in tree is the one it was"
build/huffdump builtin | cmp -s - codec/mytree_data.inc || fail "huffdump builtin is not codec/mytree_data.inc"
# huff codes with it as it codes with its tree file, and expands with it.
build/huff sample.txt builtin.huf >/dev/null
cmp -s builtin.huf sample.huf || fail "huff with the built-in tree does not write what it writes with sample.tree"
build/huff back.txt builtin.huf "" x >/dev/null
cmp -s back.txt sample.txt || fail "huff with the built-in tree does not expand its packed file"
# huffz's version-1 file with the built-in tree is that stream behind an 18-byte header.
build/huffz -c --builtin sample.txt >builtin.hz
tail -c +19 builtin.hz | cmp -s - sample.huf || fail "huffz --builtin does not code with the new tree"
build/huffz -dc builtin.hz | cmp -s - sample.txt || fail "huffz does not expand its file with the new tree"
echo "the built-in tree replaced as docs/builtin-tree.md says"
