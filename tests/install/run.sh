#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds other projects
# against it: a CMake project with find_package(huff), the same program with
# nothing but `pkg-config --cflags --libs huff`, and the example of the
# README's library section.  Each is run.  pkg-config gives the include
# folder of <huff/huff.h> alone and no -std: the caller's standard stands, and
# the header refuses one older than C++20 in words of its own.
#
# Only the public face is installed: its headers (C++, C and the version
# they share) and the library, no module under it.  A C program builds
# against it too, both ways (tests/capi/capi_test.c).  Where the build made libhuff.so (BUILD_SHARED_LIBS), the
# consumers link it both ways, the shared library by default and the archive
# when asked, and the shared library must carry its SONAME and export the
# declarations of huff.h alone.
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
fail() {
  echo "FAILED: $*"
  exit 1
}
# Trees are built of nodes that are never freed, by design.
export ASAN_OPTIONS=detect_leaks=0
test -x "$prefix/bin/huff"
test -x "$prefix/bin/huffdump"
# unhuffz and huffzcat are links to huffz, which it reads as -d and -dc.
printf 'installed\n' | "$prefix/bin/huffz" | "$prefix/bin/huffzcat" | grep -qx installed ||
  fail "huffzcat does not expand what huffz packs"
[ "$(readlink "$prefix/bin/unhuffz")" = huffz ] || fail "unhuffz is not a link to huffz"
flags=""
if grep -q 'HUFF_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then flags="-fsanitize=address,undefined"; fi

headers=$(cd "$prefix/include" && find . -type f | sort)
[ "$headers" = "$(printf './huff/huff.h\n./huff/huff_c.h\n./huff/version.h')" ] ||
  fail "headers installed beside huff/huff.h, huff_c.h and version.h: $headers"
if ls "$prefix/$libdir" | grep -q '^libhuff_'; then fail "module archives installed: $(ls "$prefix/$libdir")"; fi
shared=false
if [ -e "$prefix/$libdir/libhuff.so" ]; then shared=true; fi

# linked PROGRAM shared|static: whether PROGRAM needs libhuff.so.1.
linked() {
  local needs=static
  if readelf -d "$1" | grep -q 'NEEDED.*\[libhuff\.so\.1\]'; then needs=shared; fi
  [ "$needs" = "$2" ] || fail "$1 links huff $needs, not $2"
}
default_link=static
if $shared; then
  default_link=shared
  soname=$(readelf -d "$prefix/$libdir/libhuff.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libhuff.so.1" ] || fail "the SONAME of libhuff.so is '$soname'"
  test -f "$prefix/$libdir/libhuff.a" || fail "no libhuff.a beside libhuff.so"
  # Every symbol it defines for others is one of namespace huff's, among them
  # the face's, or one of the C interface's, all named huff_.
  exported=$(nm -D --defined-only "$prefix/$libdir/libhuff.so" | awk '{ $1 = ""; $2 = ""; print substr($0, 3) }' | c++filt)
  foreign=$(grep -Ev '^(huff::|huff_[a-z_]+$|(typeinfo|typeinfo name|vtable|guard variable) for huff::|(non-)?virtual thunk to huff::)' <<<"$exported" || true)
  [ -z "$foreign" ] || fail "libhuff.so exports more than the face: $(head -5 <<<"$foreign")"
  for wanted in 'huff::encode(' 'huff::Tree::load(' 'typeinfo for huff::Error' 'huff_hz_compress' 'huff_version'; do
    grep -qF "$wanted" <<<"$exported" || fail "libhuff.so does not export $wanted"
  done
  if grep -q 'fastEncode\|arrayTree\|BlockWriter' <<<"$exported"; then fail "libhuff.so exports module code"; fi
fi

# CMake: huff::huff, and the archive with HUFF_USE_STATIC_LIBS.
for static in OFF ON; do
  cmake -S "$consumer" -B "$scratch/build-$static" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DHUFF_USE_STATIC_LIBS="$static" >/dev/null
  cmake --build "$scratch/build-$static" >/dev/null
  if [ "$static" = ON ]; then linked "$scratch/build-$static/consumer" static; else linked "$scratch/build-$static/consumer" "$default_link"; fi
  mkdir "$scratch/cmake-run-$static"
  "$scratch/build-$static/consumer" "$prefix/bin/huff" "$scratch/cmake-run-$static"
  if [ "$static" = ON ]; then linked "$scratch/build-$static/c_consumer" static; else linked "$scratch/build-$static/c_consumer" "$default_link"; fi
  "$scratch/build-$static/c_consumer" "$scratch/cmake-run-$static" >/dev/null
done

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
cflags=$(pkg-config --cflags huff)
if [[ "$cflags" == *-std=* || "$cflags" == */include/huff* ]]; then
  echo "pkg-config --cflags huff gives $cflags: a -std flag or an include folder beside huff/huff.h"
  exit 1
fi
rpath="-Wl,-rpath,$(pkg-config --variable=libdir huff)"
mkdir "$scratch/pc-run" "$scratch/pc-static-run" "$scratch/readme-run"
# shellcheck disable=SC2046,SC2086
"$compiler" $flags -std=c++20 -o "$scratch/pc-consumer" "$consumer/main.cpp" $(pkg-config --cflags --libs huff) "$rpath"
linked "$scratch/pc-consumer" "$default_link"
"$scratch/pc-consumer" "$prefix/bin/huff" "$scratch/pc-run"
# The archive, where the shared library is installed too.
# shellcheck disable=SC2046,SC2086
"$compiler" $flags -std=c++20 -o "$scratch/pc-static-consumer" "$consumer/main.cpp" $(pkg-config --cflags huff) \
  -Wl,-Bstatic $(pkg-config --static --libs huff) -Wl,-Bdynamic
linked "$scratch/pc-static-consumer" static
"$scratch/pc-static-consumer" "$prefix/bin/huff" "$scratch/pc-static-run"
# A C program with the C compiler: the shared library where it is installed,
# and the archive, whose C++ runtime pkg-config --static adds.
c_compiler=$(dirname "$compiler")/$(basename "$compiler" | sed 's/g++/gcc/; s/clang++/clang/; s/c++$/cc/')
command -v "$c_compiler" >/dev/null || c_compiler=cc
mkdir "$scratch/c-run" "$scratch/c-static-run"
if $shared; then
  # shellcheck disable=SC2046,SC2086
  "$c_compiler" $flags -std=c99 -o "$scratch/c-consumer" "$consumer/../../capi/capi_test.c" $(pkg-config --cflags --libs huff) "$rpath"
  linked "$scratch/c-consumer" shared
  "$scratch/c-consumer" "$scratch/c-run" >/dev/null
fi
# shellcheck disable=SC2046,SC2086
"$c_compiler" $flags -std=c99 -o "$scratch/c-static-consumer" "$consumer/../../capi/capi_test.c" $(pkg-config --cflags huff) \
  -Wl,-Bstatic $(pkg-config --static --libs huff) -Wl,-Bdynamic
linked "$scratch/c-static-consumer" static
"$scratch/c-static-consumer" "$scratch/c-static-run" >/dev/null
# A later standard stays what the caller chose; an older one is refused.
printf '#include <huff/huff.h>\nstatic_assert(__cplusplus > 202002L);\nint main() { return huff::Tree().code(0).empty(); }\n' \
  >"$scratch/later.cpp"
# shellcheck disable=SC2046,SC2086
"$compiler" $flags -std=c++23 -o "$scratch/later" "$scratch/later.cpp" $(pkg-config --cflags --libs huff) "$rpath"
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
"$compiler" $flags -std=c++20 -o "$scratch/example" "$scratch/example.cpp" $(pkg-config --cflags --libs huff) "$rpath"
(cd "$scratch/readme-run" && "$scratch/example" >/dev/null)
