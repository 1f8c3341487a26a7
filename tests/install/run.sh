#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds other projects
# against it: a CMake project with find_package(huff), the same program with
# nothing but `pkg-config --cflags --libs huff`, and the example of the
# README's library section.  Each is run.  pkg-config gives the include
# folder of <huff/huff.h> alone and no -std: the caller's standard stands, and
# the header refuses one older than C++20 in words of its own.
#
#   run.sh BUILD_FOLDER CONSUMER_FOLDER COMPILER README LIBDIR
set -euo pipefail
build=$1
consumer=$2
compiler=$3
readme=$4
libdir=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
# Trees are built of nodes that are never freed, by design.
export ASAN_OPTIONS=detect_leaks=0
test -x "$prefix/bin/huff"
test -x "$prefix/bin/huffdump"
flags=""
if grep -q 'HUFF_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then flags="-fsanitize=address,undefined"; fi

cmake -S "$consumer" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$scratch/build" >/dev/null
mkdir "$scratch/cmake-run" "$scratch/pc-run" "$scratch/readme-run"
"$scratch/build/consumer" "$prefix/bin/huff" "$scratch/cmake-run"
"$scratch/build/consumer_modules"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
cflags=$(pkg-config --cflags huff)
if [[ "$cflags" == *-std=* || "$cflags" == */include/huff* ]]; then
  echo "pkg-config --cflags huff gives $cflags: a -std flag or an include folder beside huff/huff.h"
  exit 1
fi
# shellcheck disable=SC2046,SC2086
"$compiler" $flags -std=c++20 -o "$scratch/pc-consumer" "$consumer/main.cpp" $(pkg-config --cflags --libs huff)
"$scratch/pc-consumer" "$prefix/bin/huff" "$scratch/pc-run"
# A later standard stays what the caller chose; an older one is refused.
printf '#include <huff/huff.h>\nstatic_assert(__cplusplus > 202002L);\nint main() { return huff::Tree().code(0).empty(); }\n' \
  >"$scratch/later.cpp"
# shellcheck disable=SC2046,SC2086
"$compiler" $flags -std=c++23 -o "$scratch/later" "$scratch/later.cpp" $(pkg-config --cflags --libs huff)
printf '#include <huff/huff.h>\nint main() {}\n' >"$scratch/older.cpp"
# shellcheck disable=SC2046,SC2086
if "$compiler" -std=c++17 -fsyntax-only "$scratch/older.cpp" $(pkg-config --cflags huff) 2>"$scratch/older.err"; then
  echo "<huff/huff.h> compiles as C++17"
  exit 1
fi
grep -q 'huff/huff.h> needs C++20 or later' "$scratch/older.err" || { cat "$scratch/older.err"; exit 1; }

# The README's example: the first C++ block after the heading "## The library".
awk '/^## The library/ { inside = 1 } inside && /^```cpp/ { code = 1; next } code && /^```/ { exit } code' \
  "$readme" >"$scratch/example.cpp"
test -s "$scratch/example.cpp"
# shellcheck disable=SC2046,SC2086
"$compiler" $flags -std=c++20 -o "$scratch/example" "$scratch/example.cpp" $(pkg-config --cflags --libs huff)
(cd "$scratch/readme-run" && "$scratch/example" >/dev/null)
