# The text that the benchmarks and check scripts run on; sourced by them.
#
#   huff_corpus BUILD_FOLDER WORK_FOLDER BYTES
#
# Sets corpus to the file to use and corpus_name to what it is, and says which
# on standard output:
#   - $HUFF_CORPUS when it is set: any text file (it must be readable); the
#     figures in docs/performance.md were taken on the Brown corpus, 10 MB of
#     English;
#   - else BYTES of the tests' generated English-like text (seed 1), written
#     into WORK_FOLDER by generated_text from BUILD_FOLDER (a build
#     configured with the tests or the benchmarks).
huff_corpus() {
  local build="$1" work="$2" bytes="$3"
  if [ -n "${HUFF_CORPUS:-}" ]; then
    if [ ! -f "$HUFF_CORPUS" ] || [ ! -r "$HUFF_CORPUS" ]; then
      echo "HUFF_CORPUS=$HUFF_CORPUS is not a readable file" >&2
      return 1
    fi
    corpus="$HUFF_CORPUS"
    corpus_name="$(basename "$corpus")"
    echo "text: $corpus (HUFF_CORPUS, $(stat -c %s "$corpus") bytes)"
  else
    cmake --build "$build" -j"$(nproc)" --target generated_text >/dev/null
    corpus="$work/english-like.txt"
    "$build/bench/generated_text" "$bytes" "$corpus"
    corpus_name="generated English-like text"
    echo "text: HUFF_CORPUS is unset, so $bytes bytes of generated English-like text (seed 1);" \
      "set HUFF_CORPUS to a text file to run on it"
  fi
}
