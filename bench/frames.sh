#!/usr/bin/env bash
# Frames against one tree: the size and the time of huffz's framed .hz files
# beside the one-tree (version-1) file, zlib's Huffman-only deflate and the
# order-0 entropy bound, on heterogeneous data made from files on this machine
# and on the English corpus.
#
#   bench/frames.sh [SIZE_MB] [RUNS]    defaults 32 and 3; the best run counts
#
# The heterogeneous file is mixed_text of bench/common.sh, built the same way
# on every run from files on this machine; it lives in the work folder only.
# Environment as bench/programs.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SIZE_MB="${1:-32}"
RUNS="${2:-3}"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
source "$ROOT/bench/common.sh"
bench_prepare frames huffz zlib_huffman entropy_bound
huff_corpus "$BUILD_DIR" "$WORK_DIR" 10000000

mixed_text "$SIZE_MB" mixed.bin
cat "$corpus" >english.txt

HUFFZ="$BUILD_DIR/huffz"
ZLIB="$BUILD_DIR/bench/zlib_huffman"
for text in mixed.bin english.txt; do
  bytes=$(stat -c %s "$text")
  read -r bound _ < <("$BUILD_DIR/bench/entropy_bound" "$text")
  best_run one "$HUFFZ" -f --one-tree -o "$text.one.hz" "$text"
  best_run framed "$HUFFZ" -f -o "$text.hz" "$text"
  best_run framed1 "$HUFFZ" -f -T1 -o "$text.t1.hz" "$text"
  best_run zlib "$ZLIB" c "$text" "$text.deflate"
  best_run xone "$HUFFZ" -d -c "$text.one.hz"
  best_run xframed "$HUFFZ" -d -c "$text.hz"
  best_run xframed1 "$HUFFZ" -d -c -T1 "$text.hz"
  cmp -s "$text.hz" "$text.t1.hz" || { echo "one thread and all threads packed differently" >&2; exit 1; }
  "$HUFFZ" -d -c "$text.hz" | cmp -s - "$text" || { echo "the framed file did not expand to $text" >&2; exit 1; }
  one=$(stat -c %s "$text.one.hz")
  framed=$(stat -c %s "$text.hz")
  zlib=$(stat -c %s "$text.deflate")
  echo "$text: $bytes bytes; order-0 bound $bound bytes; best of $RUNS runs, $(nproc) cores"
  printf '  %-26s %10s %9s %9s %10s\n' file bytes "x bound" "vs zlib" seconds
  row() {
    printf '  %-26s %10s %9s %8s%% %10s\n' "$1" "$2" "$(awk -v a="$2" -v b="$bound" 'BEGIN { printf "%.4f", a / b }')" \
      "$(awk -v a="$2" -v b="$zlib" 'BEGIN { printf "%+.2f", 100 * (a - b) / b }')" "$3"
  }
  row "huffz --one-tree" "$one" "${seconds[one]}"
  row "huffz (frames)" "$framed" "${seconds[framed]}"
  row "huffz -T1 (frames)" "$framed" "${seconds[framed1]}"
  row "zlib deflate (huff. only)" "$zlib" "${seconds[zlib]}"
  echo "  frames vs one tree: $(awk -v a="$framed" -v b="$one" 'BEGIN { printf "%+.3f%%", 100 * (a - b) / b }') in size," \
    "$(awk -v a="${seconds[framed]}" -v b="${seconds[one]}" 'BEGIN { printf "%.2fx", a / b }') the time to pack" \
    "($(awk -v a="${seconds[framed1]}" -v b="${seconds[one]}" 'BEGIN { printf "%.2fx", a / b }') on one thread)"
  echo "  expand: one tree ${seconds[xone]} s, frames ${seconds[xframed]} s, frames on one thread ${seconds[xframed1]} s"
done
