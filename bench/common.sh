# What the whole-program benchmarks share, sourced after ROOT, BUILD_DIR and
# RUNS are set: the packages they use (zlib and zstd for the peers, GNU time
# for peak memory), a release build of the targets they time in a build folder of its
# own (build-bench: tests off, never a debug or sanitizer build), a work
# folder, removed at the end, that they run in, the timing of a command, and
# the heterogeneous text.  Also brings in huff_corpus (scripts/corpus.sh).
source "$ROOT/scripts/corpus.sh"

# bench_prepare TAG TARGET...: installs what is missing, builds the targets,
# and changes into WORK_DIR (default a new /tmp/huff-TAG.XXXXXX).
bench_prepare() {
  local tag="$1"
  shift
  local need_packages=()
  dpkg -s zlib1g-dev >/dev/null 2>&1 || need_packages+=(zlib1g-dev)
  dpkg -s libzstd-dev >/dev/null 2>&1 || need_packages+=(libzstd-dev)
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

# best_run NAME COMMAND...: runs the command RUNS times, its standard output
# thrown away, keeps the shortest wall time and the largest peak memory, and
# sets seconds[NAME] and peak_kb[NAME].
declare -A seconds peak_kb
best_run() {
  local name="$1"
  shift
  local best="" peak=0
  for _ in $(seq "$RUNS"); do
    local start end elapsed rss
    start=$(date +%s%N)
    /usr/bin/time -f %M -o time.out "$@" >/dev/null
    end=$(date +%s%N)
    elapsed=$((end - start))
    rss=$(tail -n 1 time.out)
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
  done
  seconds[$name]=$(awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }')
  peak_kb[$name]=$peak
}

# mixed_text SIZE_MB FILE: heterogeneous data made the same way on every run
# from sorted lists of files on this machine: pieces of 200 to 600 KB taken in
# turn from $corpus, man pages, C headers, HTML and XML from /usr/share,
# base64 of programs from /usr/bin and the programs themselves, so that the
# statistics change every few hundred KB.  Made in the work folder.
mixed_text() {
  local size_mb="$1" file="$2"
  # One stream of each kind, long enough for its share of the mix (head ends
  # the pipes early, which is not a failure here).
  set +o pipefail
  local share=$((size_mb * 1000 * 1000 / 6 + 1000000))
  first_files() { LC_ALL=C sort | head -n "$1"; }
  cat "$corpus" "$corpus" | head -c "$share" >kind-0
  find /usr/share/man/man1 -name '*.gz' | first_files 4000 | xargs zcat 2>/dev/null | head -c "$share" >kind-1
  find /usr/include -name '*.h' | first_files 4000 | xargs cat 2>/dev/null | head -c "$share" >kind-2
  find /usr/share -name '*.html' -o -name '*.xml' | first_files 4000 | xargs cat 2>/dev/null | head -c "$share" >kind-3
  find /usr/bin -maxdepth 1 -type f -size +100k | first_files 200 | xargs cat 2>/dev/null | base64 -w 76 |
    head -c "$share" >kind-4
  find /usr/bin -maxdepth 1 -type f -size +100k | first_files 400 | tail -n 200 | xargs cat 2>/dev/null |
    head -c "$share" >kind-5

  # Pieces in a fixed pseudo-random order and of pseudo-random sizes.
  local text_bytes=$((size_mb * 1000 * 1000))
  : >"$file"
  local -a offset=(0 0 0 0 0 0)
  local state=12345 kind size
  while [ "$(stat -c %s "$file")" -lt "$text_bytes" ]; do
    state=$(((state * 1103515245 + 12345) % 2147483648))
    kind=$((state / 65536 % 6))
    state=$(((state * 1103515245 + 12345) % 2147483648))
    size=$((200000 + state / 65536 % 400000))
    [ $((offset[kind] + size)) -le "$(stat -c %s kind-$kind)" ] || continue
    tail -c +$((offset[kind] + 1)) "kind-$kind" | head -c "$size" >>"$file"
    offset[kind]=$((offset[kind] + size))
  done
  truncate -s "$text_bytes" "$file"
  rm -f kind-0 kind-1 kind-2 kind-3 kind-4 kind-5
  set -o pipefail
}
