#!/usr/bin/env bash
# huffz in pipelines and at any offset, on the files named (default: the
# corpus, see scripts/corpus.sh): for each, the size of its .hz packed from
# the file and from a pipe (a member a window), with a seek table and
# without, and the default's choice; then when the first packed byte of a
# pipe that pauses 3 s after 2 MiB comes out, beside gzip and zstd where
# they are installed.
#
#   bench/pipes.sh [FILE]...
#
# Environment as bench/programs.sh (BUILD_DIR, WORK_DIR, HUFF_CORPUS).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
source "$ROOT/bench/common.sh"
files=("$@")
for file in "${files[@]}"; do files_abs+=("$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"); done
bench_prepare pipes huffz
huff_corpus "$BUILD_DIR" "$WORK_DIR" 10000000
[ "${#files[@]}" -gt 0 ] || files_abs=("$corpus")
HUFFZ="$BUILD_DIR/huffz"

bytes() { "$@" | wc -c; }
share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.4f%%", 100 * (a - b) / b }'; }

echo "file | packed | from a pipe | --index | --no-index | default"
for file in "${files_abs[@]}"; do
  whole=$(bytes "$HUFFZ" -c "$file")
  piped=$(bytes sh -c "cat '$file' | '$HUFFZ' -c")
  indexed=$(bytes "$HUFFZ" -c --index "$file")
  plain=$(bytes "$HUFFZ" -c --no-index "$file")
  default="no table"
  [ "$whole" -ne "$plain" ] && default="table"
  echo "$(basename "$file") | $whole | $piped ($(share "$piped" "$whole")) | $indexed ($(share "$indexed" "$plain")) | $plain | $default"
done

# The first byte of a pipe that pauses: 2 MiB, 3 s of nothing, the rest.
first_byte() {
  local start
  start=$(date +%s%N)
  (head -c 2097152 "$corpus"; sleep 3; tail -c +2097153 "$corpus") | "$@" | {
    head -c 1 >/dev/null
    awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f s", ns / 1e9 }'
    cat >/dev/null
  }
}
echo
echo "first packed byte of a pipe that pauses 3 s after 2 MiB:"
echo "  huffz -c: $(first_byte "$HUFFZ" -c)"
for peer in gzip zstd; do
  if command -v "$peer" >/dev/null; then echo "  $peer -c: $(first_byte "$peer" -c)"; fi
done
