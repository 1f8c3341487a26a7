#!/usr/bin/env bash
# Frames against one tree: the size and the time of huffz's framed .hz files
# beside the one-tree (version-1) file, zlib's Huffman-only deflate and the
# order-0 entropy bound, on heterogeneous data made from files on this machine
# and on the English corpus.
#
#   bench/frames.sh [SIZE_MB] [RUNS]    defaults 32 and 3; the best run counts
#
# The heterogeneous file is built the same way on every run, from sorted lists
# of files: pieces of 200 to 600 KB taken in turn from the corpus, man pages,
# C headers, HTML and XML from /usr/share, base64 of programs from /usr/bin and
# the programs themselves, so that the statistics change every few hundred KB.
# It lives in the work folder only.  Environment as bench/programs.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SIZE_MB="${1:-32}"
RUNS="${2:-3}"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
source "$ROOT/bench/common.sh"
bench_prepare frames huffz zlib_huffman entropy_bound
huff_corpus "$BUILD_DIR" "$WORK_DIR" 10000000

# One stream of each kind, long enough for its share of the mix (head ends
# the pipes early, which is not a failure here).
set +o pipefail
share=$((SIZE_MB * 1000 * 1000 / 6 + 1000000))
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
text_bytes=$((SIZE_MB * 1000 * 1000))
: >mixed.bin
declare -a offset=(0 0 0 0 0 0)
state=12345
while [ "$(stat -c %s mixed.bin)" -lt "$text_bytes" ]; do
  state=$(((state * 1103515245 + 12345) % 2147483648))
  kind=$((state / 65536 % 6))
  state=$(((state * 1103515245 + 12345) % 2147483648))
  size=$((200000 + state / 65536 % 400000))
  [ $((offset[kind] + size)) -le "$(stat -c %s kind-$kind)" ] || continue
  tail -c +$((offset[kind] + 1)) "kind-$kind" | head -c "$size" >>mixed.bin
  offset[kind]=$((offset[kind] + size))
done
truncate -s "$text_bytes" mixed.bin
set -o pipefail
cat "$corpus" >english.txt

HUFFZ="$BUILD_DIR/huffz"
ZLIB="$BUILD_DIR/bench/zlib_huffman"
declare -A seconds
best_run() {
  local name="$1" best=""
  shift
  for _ in $(seq "$RUNS"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    if [ -z "$best" ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  seconds[$name]=$(awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }')
}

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
