#!/usr/bin/env bash
# Builds the TGZ and DEB packages of the build tree into a scratch folder and
# checks what each holds: the TGZ everything an installation has; the DEBs
# split as Debian users expect, huff with the programs, their compressed man
# pages and the documentation, libhuff-dev with the static library (in the
# multiarch folder on Debian), the header, the CMake package and huff.pc, and
# in a build of the shared library libhuff1 with libhuff.so.1.  No module
# under the public face is packaged.  Each DEB is as Debian would have it: a
# copyright file and a changelog, stripped programs and library, a maintainer
# with an address, Depends on the libraries its binaries need, and, where
# lintian is installed, no error or warning of lintian's.
#
#   package.sh BUILD_FOLDER LIBDIR      LIBDIR: CMAKE_INSTALL_LIBDIR of the build
set -euo pipefail
build=$1
libdir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! (cd "$build" && cpack -G "TGZ;DEB" -B "$scratch" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  exit 1
fi
rm -rf "$scratch/_CPack_Packages"
programs=(bin/huff bin/huffdump bin/huffz bin/unhuffz bin/huffzcat share/man/man1/huff.1.gz share/man/man1/huffdump.1.gz
  share/man/man1/huffz.1.gz share/man/man1/unhuffz.1.gz share/man/man1/huffzcat.1.gz share/doc/huff/LICENSE share/doc/huff/CHANGELOG.md share/doc/huff/README.md
  share/doc/huff/copyright share/doc/huff/changelog.gz)
development=("$libdir/libhuff.a" include/huff/huff.h include/huff/huff_c.h include/huff/version.h "$libdir/cmake/huff/huffConfig.cmake"
  "$libdir/cmake/huff/huffConfigVersion.cmake" "$libdir/pkgconfig/huff.pc" share/doc/libhuff-dev/LICENSE
  share/doc/libhuff-dev/copyright share/doc/libhuff-dev/changelog.gz)
shared=false
if grep -q 'BUILD_SHARED_LIBS:BOOL=ON' "$build/CMakeCache.txt"; then shared=true; fi
library=("$libdir/libhuff.so.1" share/doc/libhuff1/copyright share/doc/libhuff1/changelog.gz)
if $shared; then development+=("$libdir/libhuff.so"); fi
modules='/libhuff_[a-z]*\.a$|/include/huff/[a-z]+/'

fail() {
  echo "$*"
  exit 1
}
holds() {
  local package=$1 listing=$2 path
  shift 2
  for path in "$@"; do
    grep -q "/$path\$" <<<"$listing" || fail "$package lacks $path"
  done
}
lacks() {
  local package=$1 listing=$2 pattern=$3
  if grep -qE "$pattern" <<<"$listing"; then fail "$package holds $(grep -E "$pattern" <<<"$listing" | head -1)"; fi
}
debListing() { dpkg-deb -c "$1" | sed 's/ -> .*//' | awk '{ print $NF }'; }

tgz=$(ls "$scratch"/*.tar.gz)
tgzListing=$(tar tzf "$tgz")
holds "$tgz" "$tgzListing" "${programs[@]}" "${development[@]}"
if $shared; then holds "$tgz" "$tgzListing" "${library[@]}"; fi
lacks "$tgz" "$tgzListing" '/man1/[^/]*\.1$'
lacks "$tgz" "$tgzListing" "$modules"

debs=("$scratch"/*.deb)
tools="$scratch/$(cd "$scratch" && echo huff_*.deb)"
dev="$scratch/$(cd "$scratch" && echo libhuff-dev_*.deb)"
runtime="$scratch/$(cd "$scratch" && echo libhuff1_*.deb)"
expected_debs=2
if $shared; then expected_debs=3; fi
if [ "${#debs[@]}" -ne "$expected_debs" ] || [ ! -f "$tools" ] || [ ! -f "$dev" ] || { $shared && [ ! -f "$runtime" ]; }; then
  fail "the DEBs are not huff, libhuff-dev$($shared && echo ' and libhuff1'): ${debs[*]}"
fi
toolsListing=$(debListing "$tools")
devListing=$(debListing "$dev")
holds "$tools" "$toolsListing" "${programs[@]}"
lacks "$tools" "$toolsListing" '/include/|\.a$|\.so|/pkgconfig/|/cmake/'
holds "$dev" "$devListing" "${development[@]}"
lacks "$dev" "$devListing" '/bin/|/man/|\.so\.'
lacks "$dev" "$devListing" "$modules"
if $shared; then
  runtimeListing=$(debListing "$runtime")
  holds "$runtime" "$runtimeListing" "${library[@]}"
  lacks "$runtime" "$runtimeListing" '/bin/|/include/|\.a$|\.so$|/pkgconfig/|/cmake/'
  [ "$(dpkg-deb -f "$runtime" Package)" = libhuff1 ] || fail "$runtime is not the package libhuff1"
  grep -q 'libhuff1' <<<"$(dpkg-deb -f "$dev" Depends)" || fail "libhuff-dev does not depend on libhuff1"
fi
# Debian looks for the libraries of a DEB under /usr.
grep -q "^\./usr/$libdir/libhuff\.a\$" <<<"$devListing" || fail "$dev does not put libhuff.a in /usr/$libdir"
if [ -n "$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)" ]; then
  [ "$libdir" = "lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ] || fail "libraries in $libdir, not the multiarch folder"
fi

[ "$(dpkg-deb -f "$tools" Package)" = huff ] || fail "$tools is not the package huff"
[ "$(dpkg-deb -f "$dev" Package)" = libhuff-dev ] || fail "$dev is not the package libhuff-dev"
# Read whole before grep -q, which stops at the first match: a writer cut off
# by that would fail the pipeline.
toolsDescription=$(dpkg-deb -f "$tools" Description)
devDescription=$(dpkg-deb -f "$dev" Description)
grep -q huffz <<<"$toolsDescription" || fail "the description of huff does not name huffz"
grep -q 'huff/huff.h' <<<"$devDescription" || fail "the description of libhuff-dev does not name its header"

# As Debian would have each DEB.
packages=("$tools" "$dev")
if $shared; then packages+=("$runtime"); fi
for deb in "${packages[@]}"; do
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  grep -qE '^[^<]+ <[^@<>]+@[^@<>]+>$' <<<"$maintainer" || fail "$deb: the maintainer has no address: $maintainer"
  unpacked="$scratch/unpacked-$(dpkg-deb -f "$deb" Package)"
  dpkg-deb -x "$deb" "$unpacked"
  # The programs and the shared library carry no symbol table.
  for binary in "$unpacked"/usr/bin/huff "$unpacked"/usr/bin/huffdump "$unpacked"/usr/bin/huffz "$unpacked"/usr/lib/*/libhuff.so.* "$unpacked"/usr/lib/libhuff.so.*; do
    [ -f "$binary" ] && [ ! -L "$binary" ] || continue
    if readelf -S --wide "$binary" | grep -q '\.symtab'; then fail "$deb: ${binary#"$unpacked"} is not stripped"; fi
  done
done
# Depends: the C library for the programs (which link the C++ runtime in), and
# the C and C++ runtimes for the shared library, each with a version.
versioned() { grep -qE "(^|, )$1 \(>= [0-9][^)]*\)" <<<"$2"; }
toolsDepends=$(dpkg-deb -f "$tools" Depends)
versioned libc6 "$toolsDepends" || fail "huff does not depend on a version of libc6: $toolsDepends"
if $shared; then
  runtimeDepends=$(dpkg-deb -f "$runtime" Depends)
  for library in libc6 libgcc-s1 libstdc\\+\\+6; do
    versioned "$library" "$runtimeDepends" || fail "libhuff1 does not depend on a version of $library: $runtimeDepends"
  done
fi
if command -v lintian >/dev/null; then
  # Its remaining tags are of information only (docs/library.md says which,
  # and why), but for the ldconfig that CPack runs in libhuff1's postinst and
  # postrm beside its trigger.
  if ! lintian --fail-on error,warning --suppress-tags maintscript-calls-ldconfig "${packages[@]}" \
    >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log"
    fail "lintian finds errors or warnings in the DEBs"
  fi
else
  echo "lintian is not installed: the DEBs are not held to it (bash scripts/install-deps.sh installs it)"
fi
