#!/usr/bin/env bash
# huffz beside the everyday compressors on the same files: gzip -6, zstd -3 and
# xz -6 at their default (one thread), and huffz on every core and on one.
# For each file and tool: the packed size, its share of the original, and the
# best wall time to pack and to expand; every output is checked to expand to
# its file.
#
#   bench/compare.sh [RUNS]     default 3; the best run counts
#
# The files, made in the work folder:
#   include.tar  a tar of /usr/include (names sorted, times and owners fixed):
#                C headers, text that repeats itself;
#   acgt.txt     32 MB of random DNA (A, C, G and T, uniform, seed 1):
#                memoryless, two bits a byte at best;
#   the corpus   $HUFF_CORPUS, else a generated English-like text (see
#                scripts/corpus.sh);
#   mixed.bin    32 MB of heterogeneous data (mixed_text of bench/common.sh).
# Environment as bench/programs.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-3}"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
for tool in gzip zstd xz; do
  command -v "$tool" >/dev/null || { echo "compare: $tool is missing (Debian packages gzip, zstd, xz-utils)" >&2; exit 1; }
done
source "$ROOT/bench/common.sh"
bench_prepare compare huffz generated_text
huff_corpus "$BUILD_DIR" "$WORK_DIR" 10000000

tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf include.tar -C /usr include 2>/dev/null
"$BUILD_DIR/bench/generated_text" --uniform ACGT 32000000 acgt.txt 1
cp "$corpus" corpus.txt
mixed_text 32 mixed.bin

HUFFZ="$BUILD_DIR/huffz"
echo "$(nproc) cores; best of $RUNS runs; $(gzip --version | head -n 1), zstd $(zstd -q -V | sed 's/.*v//; s/,.*//'),"\
  "$(xz --version | head -n 1)"
for text in include.tar acgt.txt corpus.txt mixed.bin; do
  bytes=$(stat -c %s "$text")
  label=$text
  [ "$text" != corpus.txt ] || label="$corpus_name"
  echo
  echo "$label: $bytes bytes"
  printf '  %-12s %12s %7s %10s %8s %10s\n' tool bytes share "pack s" "MB/s" "expand s"
  # tool NAME SUFFIX PACK EXPAND: PACK and EXPAND are shell commands that
  # write to standard output, {in} standing for their input (the file, or
  # its packed form named with SUFFIX).
  tool() {
    local name="$1" suffix="$2" pack="$3" expand="$4"
    local packed="$text.$suffix"
    best_run pack sh -c "${pack//\{in\}/$text} > $packed"
    best_run expand sh -c "${expand//\{in\}/$packed}"
    sh -c "${expand//\{in\}/$packed}" | cmp -s - "$text" || { echo "$name: $packed does not expand to $text" >&2; exit 1; }
    local size
    size=$(stat -c %s "$packed")
    printf '  %-12s %12s %6s%% %10s %8s %10s\n' "$name" "$size" \
      "$(awk -v a="$size" -v b="$bytes" 'BEGIN { printf "%.1f", 100 * a / b }')" "${seconds[pack]}" \
      "$(awk -v b="$bytes" -v s="${seconds[pack]}" 'BEGIN { printf "%.0f", b / 1e6 / s }')" "${seconds[expand]}"
    rm -f "$packed"
  }
  tool "huffz" hz "'$HUFFZ' -c {in}" "'$HUFFZ' -d -c {in}"
  tool "huffz -T1" hz1 "'$HUFFZ' -T1 -c {in}" "'$HUFFZ' -T1 -d -c {in}"
  tool "gzip -6" gz "gzip -6 -c {in}" "gzip -d -c {in}"
  tool "zstd -3" zst "zstd -3 -q -c {in}" "zstd -d -q -c {in}"
  tool "xz -6" xz "xz -6 -c {in}" "xz -d -c {in}"
done
