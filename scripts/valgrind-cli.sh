#!/usr/bin/env bash
# Runs a representative set of huff, huffdump and huffz commands under memcheck, on a
# small and on a larger input.  Fails on any memory error (exit 99 from
# valgrind), on an exit status other than the one expected, and on a leak that
# grows with the input: the lost bytes of each command must be the same for
# both sizes.  (Generate mode builds its linked tree once and never frees it,
# by design, and the byte dump exits without freeing its table; neither depends
# on the size of the text.)
#
#   bash scripts/valgrind-cli.sh [BUILD_FOLDER]     (default build-rel)
#
# The small input is the head of $HUFF_CORPUS, or of a generated English-like
# text without it (see scripts/corpus.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-rel}"
source "$root/scripts/corpus.sh"

cmake -S "$root" -B "$build" -DHUFF_WERROR=ON -DHUFF_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target huff huffdump huffz >/dev/null
huff="$build/huff"
huffdump="$build/huffdump"
huffz="$build/huffz"

work="$(mktemp -d /tmp/huff-valgrind.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
huff_corpus "$build" "$work" 3000
echo "text: the first 3000 bytes of $corpus_name"

# The large text is the small one 500 times over: the same byte counts, scaled,
# give the same tree, so any difference in lost bytes comes from the size alone.
head -c 3000 "$corpus" > small.txt
for _ in $(seq 500); do cat small.txt; done > large.txt
printf 'not a tree' > bad.tree

failures=0
declare -A lost

# check NAME SIZE EXPECTED_STATUS COMMAND...
check() {
  local name="$1" size="$2" expected="$3"; shift 3
  local log="$work/$name.$size.log" status=0
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=none \
    --log-file="$log" "$@" >/dev/null 2>&1 || status=$?
  local errors definite indirect
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)
  definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d , | tail -1)
  indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d , | tail -1)
  lost["$name.$size"]="${definite:-0}+${indirect:-0}"
  printf '%-22s %-6s status %3d  errors %s  lost %s bytes\n' "$name" "$size" "$status" "${errors:-?}" \
    "${definite:-0} definitely, ${indirect:-0} indirectly"
  if [ "$status" -eq 99 ] || [ "${errors:-1}" != 0 ]; then
    echo "!! memory errors in $name ($size):"; grep -A12 -m3 '^==[0-9]*== [A-Z].*' "$log" | head -40
    failures=$((failures + 1))
  elif [ "$status" -ne "$expected" ]; then
    echo "!! $name ($size) ended with status $status, expected $expected"
    failures=$((failures + 1))
  fi
}

for size in small large; do
  text="$size.txt"
  check compress "$size" 0 "$huff" "$text" "$size.huf"
  check expand "$size" 0 "$huff" "$size.back" "$size.huf" "" x
  cmp "$text" "$size.back"
  check generate "$size" 0 "$huff" "$text" "$size.g.huf" "$size.tree" g
  check expand-tree "$size" 0 "$huff" "$size.g.back" "$size.g.huf" "$size.tree" x
  cmp "$text" "$size.g.back"
  check compress-tree "$size" 0 "$huff" "$text" "$size.t.huf" "$size.tree"
  check missing-text "$size" 10 "$huff" "missing.txt" "$size.m.huf"
  check bad-tree "$size" 10 "$huff" "$text" "$size.b.huf" bad.tree
  check full-disk "$size" 10 "$huff" "$text" /dev/full
  check dump-tree "$size" 0 "$huffdump" tree "$size.tree"
  check dump-codes "$size" 0 "$huffdump" codes "$size.tree"
  check dump-freq "$size" 0 "$huffdump" freq "$text"
  check view-stat "$size" 0 "$huffdump" stat "$text" "$size.tree"
  check view-table "$size" 0 "$huffdump" table "$size.tree" "$text"
  check view-dot "$size" 0 "$huffdump" dot "$size.tree" "$text"
  check view-lengths "$size" 0 "$huffdump" lengths "$size.tree" "$text"
  check view-fitted-dot "$size" 0 "$huffdump" dot --top 12 --depth 6 "$text"
  check view-steps "$size" 0 "$huffdump" steps --all "$text"
  check view-split "$size" 0 "$huffdump" split "$size.t.huf" "$size.tree"
  check view-html "$size" 0 "$huffdump" html "$text"
  check huffz "$size" 0 "$huffz" -f "$text"
  check huffz-test "$size" 0 "$huffz" -t "$text.hz"
  check huffz-expand "$size" 0 "$huffz" -d -f -o "$size.z.back" "$text.hz"
  cmp "$text" "$size.z.back"
  check huffz-list "$size" 0 "$huffz" -l "$text.hz"
  check huffz-builtin "$size" 0 "$huffz" -f --builtin -o "$size.b.hz" "$text"
  check huffz-best "$size" 0 "$huffz" -9 -f -o "$size.9.hz" "$text"
  check huffz-named "$size" 0 "$huffz" -f --tree "$size.tree" -o "$size.n.hz" "$text"
  check huffz-named-expand "$size" 0 "$huffz" -dc --tree "$size.tree" "$size.n.hz"
  check huffz-named-refused "$size" 1 "$huffz" -t "$size.n.hz"
  check huffz-bench "$size" 0 "$huffz" -b1 -e2 -i0 "$text"
  cp "$text.hz" "$size.d.hz"
  printf 'x' | dd of="$size.d.hz" bs=1 seek=$(($(stat -c %s "$size.d.hz") / 2)) conv=notrunc status=none
  check huffz-damaged "$size" 1 "$huffz" -d -f -o "$size.d.back" "$size.d.hz"
done
check dump-builtin small 0 "$huffdump" builtin
check dump-bits small 0 "$huffdump" bits small.huf

for key in "${!lost[@]}"; do
  name="${key%.*}"
  if [ "${key##*.}" = small ] && [ -n "${lost[$name.large]:-}" ] && [ "${lost[$name.small]}" != "${lost[$name.large]}" ]; then
    echo "!! $name loses ${lost[$name.small]} bytes on the small input and ${lost[$name.large]} on the large one"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "valgrind: $failures problem(s)"
  exit 1
fi
echo "valgrind: no memory errors, no leak that grows with the input"
