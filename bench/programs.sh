#!/usr/bin/env bash
# Times the whole programs on a large text: huff compress, huff expand and huff
# generate (mode g, counting and tree building included), on all threads and
# on one (HUFF_THREADS=1), beside zlib's Huffman-only deflate and inflate, cat
# and cp, all on the same file in the same run.  Then huffz compress and
# expand (its frames, on all threads and on one) beside cp to a new file: each output
# removed before its run, the two run in turn, the page cache warm (the text
# was just written and read), and the ratio of the medians.  Prints MB/s, the ratio to
# zlib, the packed sizes against the order-0 entropy bound of the text, and
# the peak memory of every program.  Then expansion with the 255-deep chain
# tree (generate mode's tree of an empty text) beside zlib inflate on a tenth
# of the text, and 200 runs of a 1 KB file against 200 runs of cp.
#
#   bench/programs.sh [SIZE_MB] [RUNS]    defaults 100 and 3; the best run counts
#
# Environment: BUILD_DIR (default build-bench under the project: a release
# build of its own, tests off, so that what is timed is never a debug or
# sanitizer build), WORK_DIR (default a new folder under /tmp, removed at the
# end), HUFF_CORPUS (the text to repeat; without it, a generated English-like
# text, see scripts/corpus.sh).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SIZE_MB="${1:-100}"
RUNS="${2:-3}"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
source "$ROOT/bench/common.sh"
bench_prepare programs huff huffz zlib_huffman entropy_bound

# The corpus, repeated and cut to the size asked for.
huff_corpus "$BUILD_DIR" "$WORK_DIR" 10000000
text_bytes=$((SIZE_MB * 1000 * 1000))
corpus_bytes=$(stat -c %s "$corpus")
copies=$(((text_bytes + corpus_bytes - 1) / corpus_bytes))
: >text.txt
for _ in $(seq "$copies"); do cat "$corpus" >>text.txt; done
truncate -s "$text_bytes" text.txt

HUFF="$BUILD_DIR/huff"
ZLIB="$BUILD_DIR/bench/zlib_huffman"

best_run cat sh -c 'exec cat text.txt >copy.txt'
best_run cp cp text.txt copy.txt
best_run generate "$HUFF" text.txt g.huf tree.bin g
best_run compress "$HUFF" text.txt packed.huf tree.bin
best_run expand "$HUFF" out.txt packed.huf tree.bin x
HUFF_THREADS=1 best_run compress1 "$HUFF" text.txt packed1.huf tree.bin
HUFF_THREADS=1 best_run expand1 "$HUFF" out1.txt packed.huf tree.bin x
best_run deflate "$ZLIB" c text.txt text.deflate
best_run inflate "$ZLIB" d text.deflate out.zlib.txt

cmp -s text.txt out.txt || { echo "huff expand did not give the text back" >&2; exit 1; }
cmp -s text.txt out.zlib.txt || { echo "zlib inflate did not give the text back" >&2; exit 1; }
cmp -s g.huf packed.huf || { echo "generate mode and compression packed differently" >&2; exit 1; }
cmp -s packed1.huf packed.huf || { echo "one thread and all threads packed differently" >&2; exit 1; }
cmp -s text.txt out1.txt || { echo "huff expand on one thread did not give the text back" >&2; exit 1; }

rate() { awk -v b="$text_bytes" -v s="${seconds[$1]}" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }
ratio() { awk -v a="${seconds[$2]}" -v b="${seconds[$1]}" 'BEGIN { printf "%.2f", a / b }'; }

read -r bound_bytes bound_bits < <("$BUILD_DIR/bench/entropy_bound" text.txt)
huff_bytes=$(stat -c %s packed.huf)
zlib_bytes=$(stat -c %s text.deflate)

echo "text: $text_bytes bytes ($SIZE_MB MB of $corpus_name), best of $RUNS runs"
printf '%-22s %10s %10s %12s %14s\n' program seconds MB/s "vs zlib" "peak memory"
row() { printf '%-22s %10s %10s %12s %11s KB\n' "$1" "${seconds[$2]}" "$(rate "$2")" "$3" "${peak_kb[$2]}"; }
row "cat (floor)" cat "-"
row "cp" cp "-"
row "huff compress" compress "$(ratio compress deflate)x"
row "huff compress, 1 thr." compress1 "$(ratio compress1 deflate)x"
row "huff generate (g)" generate "$(ratio generate deflate)x"
row "zlib deflate (huff.)" deflate "1.00x"
row "huff expand" expand "$(ratio expand inflate)x"
row "huff expand, 1 thr." expand1 "$(ratio expand1 inflate)x"
row "zlib inflate" inflate "1.00x"
echo "huff compress / cp time: $(ratio cp compress)"
echo "generate / compress time: $(awk -v g="${seconds[generate]}" -v c="${seconds[compress]}" 'BEGIN { printf "%.2f", g / c }')"
echo "order-0 entropy bound: $bound_bytes bytes ($bound_bits bits per byte)"
echo "huff packed:  $huff_bytes bytes, $(awk -v a="$huff_bytes" -v b="$bound_bytes" 'BEGIN { printf "%.4f", a / b }') x the bound"
echo "zlib deflate: $zlib_bytes bytes, $(awk -v a="$zlib_bytes" -v b="$bound_bytes" 'BEGIN { printf "%.4f", a / b }') x the bound"

# The deepest tree there is: every code one bit longer than the one before,
# up to 255 bits.  A tenth of the text, since it packs to 11 times its size.
head -c $((text_bytes / 10)) text.txt >tenth.txt
: >empty.txt
"$HUFF" empty.txt empty.huf chain.bin g >/dev/null
"$HUFF" tenth.txt chain.huf chain.bin >/dev/null
"$ZLIB" c tenth.txt tenth.deflate
best_run chain_expand "$HUFF" chain.txt chain.huf chain.bin x
HUFF_THREADS=1 best_run chain_expand1 "$HUFF" chain1.txt chain.huf chain.bin x
best_run tenth_inflate "$ZLIB" d tenth.deflate tenth.zlib.txt
cmp -s tenth.txt chain.txt || { echo "chain-tree expansion did not give the text back" >&2; exit 1; }
echo
echo "chain tree ($(stat -c %s chain.huf) packed bytes): expand ${seconds[chain_expand]} s," \
  "1 thread ${seconds[chain_expand1]} s; zlib inflate ${seconds[tenth_inflate]} s;" \
  "huff at $(ratio chain_expand tenth_inflate) x zlib's speed, 1 thread $(ratio chain_expand1 tenth_inflate) x"

# huffz beside cp to a new file, in turn: every output is removed before its
# run (a file written over costs otherwise), and the median of each is kept.
HUFFZ="$BUILD_DIR/huffz"
declare -A runs_of
in_turn_run() {
  local name="$1" output="$2"
  shift 2
  rm -f "$output"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o time.out "$@" >/dev/null
  end=$(date +%s%N)
  runs_of[$name]+="$((end - start)) "
  local rss
  rss=$(tail -n 1 time.out)
  if [ "$rss" -gt "${peak_kb[$name]:-0}" ]; then peak_kb[$name]=$rss; fi
}
median_of() {
  tr ' ' '\n' <<<"${runs_of[$1]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%.4f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1e9 }'
}
for _ in $(seq $((RUNS < 5 ? 5 : RUNS))); do
  in_turn_run cp_new copy.txt cp text.txt copy.txt
  in_turn_run huffz text.txt.hz "$HUFFZ" -k -q text.txt
  in_turn_run cp_new copy.txt cp text.txt copy.txt
  in_turn_run huffz1 text1.hz "$HUFFZ" -k -q -T1 -o text1.hz text.txt
done
cmp -s text.txt.hz text1.hz || { echo "huffz on one thread and on all packed differently" >&2; exit 1; }
"$HUFFZ" -t text.txt.hz || { echo "huffz -t refused what huffz packed" >&2; exit 1; }
# And back, in the same way: the expansion beside cp of the text it gives.
for _ in $(seq $((RUNS < 5 ? 5 : RUNS))); do
  in_turn_run cp_back copy.txt cp text.txt copy.txt
  in_turn_run huffz_d back.txt "$HUFFZ" -d -q -o back.txt text.txt.hz
  in_turn_run cp_back copy.txt cp text.txt copy.txt
  in_turn_run huffz1_d back.txt "$HUFFZ" -d -q -T1 -o back.txt text.txt.hz
done
cmp -s text.txt back.txt || { echo "huffz -d did not give back the text" >&2; exit 1; }
for name in cp_new huffz huffz1 cp_back huffz_d huffz1_d; do seconds[$name]=$(median_of "$name"); done
echo
echo "huffz beside cp to a new file (outputs removed before each run, in turn, page cache warm; medians):"
printf '%-22s %10s %10s %12s %14s\n' program seconds MB/s "vs cp" "peak memory"
row_cp() { printf '%-22s %10s %10s %12s %11s KB\n' "$1" "${seconds[$2]}" "$(rate "$2")" "$(ratio cp_new "$2")x" "${peak_kb[$2]}"; }
row_cp "cp to a new file" cp_new
row_cp "huffz" huffz
row_cp "huffz -T1" huffz1
row_cp_back() { printf '%-22s %10s %10s %12s %11s KB\n' "$1" "${seconds[$2]}" "$(rate "$2")" "$(ratio cp_back "$2")x" "${peak_kb[$2]}"; }
row_cp_back "huffz -d" huffz_d
row_cp_back "huffz -d -T1" huffz1_d
echo "huffz packed: $(stat -c %s text.txt.hz) bytes"

# A small file, 200 times: what a run costs beside the coding.
head -c 1000 text.txt >small.txt
"$HUFF" small.txt small.huf tree.bin >/dev/null
best_run small_compress sh -c 'for i in $(seq 200); do "$0" small.txt small2.huf tree.bin >/dev/null; done' "$HUFF"
best_run small_expand sh -c 'for i in $(seq 200); do "$0" small2.txt small.huf tree.bin x >/dev/null; done' "$HUFF"
best_run small_cp sh -c 'for i in $(seq 200); do cp small.txt small3.txt; done'
echo "1 KB file, 200 runs: compress ${seconds[small_compress]} s, expand ${seconds[small_expand]} s," \
  "cp ${seconds[small_cp]} s; $(ratio small_cp small_compress) and $(ratio small_cp small_expand) x cp's time"

# The per-bit engine beside the fast one, in memory of the same text (the
# per-bit engine on its first megabyte only).
if cmake --build "$BUILD_DIR" -j"$(nproc)" --target huff_bench >/dev/null 2>&1; then
  echo
  "$BUILD_DIR/bench/huff_bench" --benchmark_filter='engineRun' text.txt 2>/dev/null | grep -E '^(Benchmark|engineRun)'
fi
