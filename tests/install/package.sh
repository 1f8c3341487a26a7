#!/usr/bin/env bash
# Builds the TGZ and DEB packages of the build tree into a scratch folder and
# checks that each holds the programs, the libraries, the headers, the man
# pages, the CMake package and the pkg-config file.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! (cd "$build" && cpack -G "TGZ;DEB" -B "$scratch" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  exit 1
fi
rm -rf "$scratch/_CPack_Packages"
expected=(bin/huff bin/huffdump lib/libhuff.a lib/libhuff_files.a lib/libhuff_arraytree.a lib/libhuff_huffman.a
  lib/libhuff_codec.a include/huff/huff.h include/huff/codec/fastcode.h share/man/man1/huff.1
  share/man/man1/huffdump.1 lib/cmake/huff/huffConfig.cmake lib/cmake/huff/huffConfigVersion.cmake
  lib/pkgconfig/huff.pc share/doc/huff/LICENSE share/doc/huff/CHANGELOG.md)
check() {
  local package=$1 listing=$2 path
  for path in "${expected[@]}"; do
    grep -q "/$path\$" <<<"$listing" || { echo "$package lacks $path"; exit 1; }
  done
}
tgz=$(ls "$scratch"/*.tar.gz)
check "$tgz" "$(tar tzf "$tgz")"
deb=$(ls "$scratch"/*.deb)
check "$deb" "$(dpkg-deb -c "$deb" | awk '{ print $NF }')"
dpkg-deb -f "$deb" Package Version Depends | grep -q '^Package: huff$'
