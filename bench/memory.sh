#!/usr/bin/env bash
# The peak memory of huffz whatever the size of its input: compression of
# English text (the corpus repeated) from a file and through a pipe, of random
# bytes from a file, and of a text whose statistics change every 8 KiB
# (alternating_pieces: every piece a frame with a tree of its own, the most
# frames there can be) from a file and through a pipe, on one thread and on
# all; then expansion of the English file, of the random bytes and of the
# alternating pieces (a frame every 8 KiB).  Prints the peak resident memory
# (/usr/bin/time) and the wall time of each run.
#
#   bench/memory.sh [SIZE_MB]...     default 200 1000
#
# A size of 4000 or more is run only when the work folder has room for the
# text and its packed file; every file is removed at the end.  Environment as
# bench/programs.sh (BUILD_DIR, WORK_DIR, HUFF_CORPUS).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
if [ "$#" -eq 0 ]; then set -- 200 1000; fi
source "$ROOT/bench/common.sh"
bench_prepare memory huffz alternating_pieces
huff_corpus "$BUILD_DIR" "$WORK_DIR" 10000000

HUFFZ="$BUILD_DIR/huffz"
PIECES="$BUILD_DIR/bench/alternating_pieces"

# measure LABEL COMMAND: runs the shell command under /usr/bin/time, the
# huffz in it last in its pipe, and prints its peak memory and wall time.
measure() {
  local label="$1" command="$2"
  local start end
  start=$(date +%s%N)
  bash -c "set -o pipefail; $command" >/dev/null
  end=$(date +%s%N)
  printf '  %-44s %9s KiB %8s s\n' "$label" "$(cat rss.out)" "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')"
}
timed() { echo "/usr/bin/time -f %M -o rss.out $HUFFZ"; }

echo "huffz peak memory; $(nproc) cores; text: $corpus_name"
for size_mb in "$@"; do
  bytes=$((size_mb * 1000 * 1000))
  free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt $((bytes / 1024 * 5)) ]; then
    echo "== $size_mb MB: skipped, $((free_kb / 1024)) MB free here"
    continue
  fi
  echo "== $size_mb MB"
  corpus_bytes=$(stat -c %s "$corpus")
  : >english.txt
  for _ in $(seq $(((bytes + corpus_bytes - 1) / corpus_bytes))); do cat "$corpus" >>english.txt; done
  truncate -s "$bytes" english.txt
  head -c "$bytes" /dev/urandom >random.bin
  "$PIECES" "$bytes" "$corpus" >pieces.txt
  for threads in 1 0; do
    shown=$([ "$threads" -eq 1 ] && echo "one thread" || echo "all threads")
    measure "English, file, $shown" "$(timed) -T$threads -c english.txt"
    measure "English, pipe, $shown" "cat english.txt | $(timed) -T$threads -c"
    measure "random bytes, file, $shown" "$(timed) -T$threads -c random.bin"
    measure "alternating 8 KiB pieces, file, $shown" "$(timed) -T$threads -c pieces.txt"
    measure "alternating 8 KiB pieces, pipe, $shown" "$PIECES $bytes $corpus | $(timed) -T$threads -c"
  done
  "$HUFFZ" -f -k english.txt
  "$HUFFZ" -f -k random.bin
  "$HUFFZ" -c pieces.txt >pieces.hz
  rm -f random.bin pieces.txt
  for threads in 1 0; do
    shown=$([ "$threads" -eq 1 ] && echo "one thread" || echo "all threads")
    measure "English, expand, $shown" "$(timed) -T$threads -dc english.txt.hz"
    measure "random bytes, expand, $shown" "$(timed) -T$threads -dc random.bin.hz"
    measure "alternating 8 KiB pieces, expand, $shown" "$(timed) -T$threads -dc pieces.hz"
  done
  rm -f english.txt english.txt.hz random.bin.hz pieces.hz
done
