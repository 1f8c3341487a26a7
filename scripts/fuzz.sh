#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address and undefined
# sanitizers, then runs them all side by side, each for SECONDS (default 60)
# on a copy of its seed corpus, so that the committed corpus never grows in
# place.  Prints each target's final statistics (executions and executions
# per second among them) and exits non-zero when any target finds a crash, a
# leak or a timeout; the input that did it is kept in build-fuzz/artifacts/.
#
# The file-level targets run whole engines through files and threads; the
# in-memory ones (fuzz_treeimage, fuzz_fastdecode, fuzz_fastencode,
# fuzz_interleave, fuzz_streams, fuzz_context) run the parser, the kernels and the library's
# streams on buffers, many thousands of inputs a second; fuzz_hzface runs the
# public .hz calls, buffers and descriptors, on each input a dozen times.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
targets=(fuzz_treefile fuzz_packed fuzz_text fuzz_treeimage fuzz_fastdecode fuzz_fastencode fuzz_hz fuzz_split
         fuzz_interleave fuzz_streams fuzz_hzface fuzz_context fuzz_values)
# Inputs the mutator may make: a tree file and a little more; packed files and
# texts of a few thousand codes, which keeps every file-level run to a few
# milliseconds; for the in-memory kernels, a few hundred bytes, which hold
# codes of every length and keep them at thousands of inputs a second (a
# few kilobytes for fuzz_interleave, whose code lengths take 256 and whose
# seeds hold codes of up to 255 bits for every byte; the targets
# themselves skip anything above 64 KiB).
declare -A max_len=([fuzz_treefile]=3000 [fuzz_packed]=16384 [fuzz_text]=16384
                    [fuzz_treeimage]=3000 [fuzz_fastdecode]=512 [fuzz_fastencode]=512 [fuzz_hz]=16384
                    [fuzz_split]=16384 [fuzz_interleave]=4096 [fuzz_streams]=4096 [fuzz_hzface]=16384
                    [fuzz_context]=4096
                    [fuzz_values]=4096)

# The preset "fuzz" builds in build-fuzz.
cmake --preset fuzz -DHUFF_WERROR=ON >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]}"

work="$(mktemp -d /tmp/huff-fuzz-run.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

declare -A pids=()
for target in "${targets[@]}"; do
  corpus="$work/${target#fuzz_}"
  cp -r "fuzz/corpus/${target#fuzz_}" "$corpus"
  "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    >"$work/$target.log" 2>&1 &
  pids[$target]=$!
done
echo "== ${#targets[@]} targets side by side, ${seconds} s each"

failed=()
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  log="$work/$target.log"
  runs="$(grep -E '^stat::number_of_executed_units' "$log" | grep -oE '[0-9]+$' || echo 0)"
  echo "== $target: $runs inputs, $((runs / seconds)) a second"
  grep -E '^stat::peak_rss_mb|^stat::new_units_added' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "!! $target failed with status $status:"
    grep -E 'ERROR|fuzz check failed|runtime error|SUMMARY|Test unit written' "$log" | head -20 || true
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "fuzzing: no faults"
