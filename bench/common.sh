# What the whole-program benchmarks share, sourced after ROOT and BUILD_DIR are
# set: the packages they use (zlib for the peer, GNU time for peak memory), a
# release build of the targets they time, and a work folder, removed at the
# end, that they run in.  Also brings in huff_corpus (scripts/corpus.sh).
source "$ROOT/scripts/corpus.sh"

# bench_prepare TAG TARGET...: installs what is missing, builds the targets,
# and changes into WORK_DIR (default a new /tmp/huff-TAG.XXXXXX).
bench_prepare() {
  local tag="$1"
  shift
  local need_packages=()
  dpkg -s zlib1g-dev >/dev/null 2>&1 || need_packages+=(zlib1g-dev)
  [ -x /usr/bin/time ] || need_packages+=(time)
  if [ "${#need_packages[@]}" -gt 0 ]; then
    local sudo_if_needed=()
    [ "$(id -u)" -eq 0 ] || sudo_if_needed=(sudo)
    "${sudo_if_needed[@]}" apt-get update
    "${sudo_if_needed[@]}" apt-get install -y "${need_packages[@]}"
  fi
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DHUFF_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$@" >/dev/null
  WORK_DIR="${WORK_DIR:-$(mktemp -d "/tmp/huff-$tag.XXXXXX")}"
  mkdir -p "$WORK_DIR"
  trap 'rm -rf "$WORK_DIR"' EXIT
  cd "$WORK_DIR"
}
