#!/usr/bin/env bash
# The scale run: a text of more than 4 GiB in which one byte occurs more than
# 2^31 times, through every mode of huff, with the time and peak memory of each
# step.  Checks that both round trips give the text back byte for byte, that
# huffdump's counts are exact (64-bit), and that the tree generate mode saved
# is optimal for those counts: the sum of count times code length equals the
# cost of an independent Huffman merge over the same counts.
#
#   bash bench/scale.sh [WORK_FOLDER]      (default /tmp/huff-scale; needs ~16 GB free)
#
# The English text is $HUFF_CORPUS, or a generated English-like text of 10 MB
# without it (see scripts/corpus.sh).
#
# Not part of the ordinary test run: it takes several minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-/tmp/huff-scale}"
build="$root/build-rel"
copies=220                    # about 2.2 GB of English text
run_bytes=$(( (1 << 31) + 12345 ))   # then this many letters a: a count above 2^31
source "$root/scripts/corpus.sh"

mkdir -p "$work"
need_kb=$(( 16 * 1024 * 1024 ))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "scale: $work has $((free_kb / 1024 / 1024)) GB free, needs 16" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DHUFF_WERROR=ON -DHUFF_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target huff huffdump >/dev/null
huff="$build/huff"
huffdump="$build/huffdump"

cd "$work"
trap 'rm -f "$work"/big* "$work"/.big* "$work"/step.out "$work"/step.err "$work"/english-like.txt' EXIT

echo "== making the text"
huff_corpus "$build" "$work" 10000000
echo "$copies copies of $corpus_name, then $run_bytes letters a"
{
  for _ in $(seq "$copies"); do cat "$corpus"; done
  head -c "$run_bytes" /dev/zero | tr '\0' a
} > big
size=$(stat -c %s big)
echo "text: $size bytes ($(awk -v s="$size" 'BEGIN { printf "%.2f", s / 2^30 }') GiB)"
[ "$size" -gt $(( 4 << 30 )) ] || { echo "scale: the text is not above 4 GiB" >&2; exit 1; }

# Runs a step under /usr/bin/time and prints its wall time and peak memory.
step() {
  local name="$1"; shift
  /usr/bin/time -v "$@" > "$work/step.out" 2> "$work/step.err" || {
    echo "scale: $name failed:" >&2; cat "$work/step.err" >&2; exit 1; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/step.err")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/step.err")
  printf '%-34s %10s  peak %7d KiB\n' "$name" "$wall" "$rss"
}

echo "== runs"
step "compress, built-in tree" "$huff" big big.huf
step "expand, built-in tree" "$huff" big.back big.huf "" x
cmp big big.back
rm -f big.back
step "generate and compress" "$huff" big big.g.huf big.tree g
step "expand, generated tree" "$huff" big.back big.g.huf big.tree x
cmp big big.back
rm -f big.back
step "huffdump freq" "$huffdump" freq big
cp step.out big.freq
"$huffdump" codes big.tree > big.codes

echo "== checks"
python3 - "$corpus" "$copies" "$run_bytes" big.freq big.codes "$(stat -c %s big.g.huf)" <<'PY'
import heapq, re, sys
corpus, copies, run_bytes, freq_name, codes_name, packed_size = sys.argv[1:]
data = open(corpus, 'rb').read()
counts = [data.count(bytes([b])) * int(copies) for b in range(256)]
counts[ord('a')] += int(run_bytes)
printed = [None] * 256
for line in open(freq_name):
    m = re.match(r'myfrqtable\[(\d+)\] = (-?\d+) ; $', line.rstrip('\n'))
    if m: printed[int(m.group(1))] = int(m.group(2))
assert printed == counts, 'huffdump freq counts are wrong'
lengths = [None] * 256
for line in open(codes_name):
    m = re.match(r'enctable\[(\d+)\] = ([01]*)$', line.rstrip('\n'))
    if m: lengths[int(m.group(1))] = len(m.group(2))
assert None not in lengths, 'a byte has no code in the generated tree'
bits = sum(c * l for c, l in zip(counts, lengths))
heap = list(counts); heapq.heapify(heap); optimum = 0
while len(heap) > 1:
    a = heapq.heappop(heap); b = heapq.heappop(heap); optimum += a + b; heapq.heappush(heap, a + b)
assert bits == optimum, f'generated codes take {bits} bits, the optimum is {optimum}'
assert int(packed_size) == (bits + 7) // 8 + 1, 'the packed file is not its bits and a trailer'
print(f"counts exact (largest {max(counts)}, above 2^31: {max(counts) > 2**31}); "
      f"generated tree optimal: {bits} bits; packed {packed_size} bytes")
PY
echo "scale: all checks passed"
