# The text that the benchmarks and check scripts run on; sourced by them.
#
#   huff_corpus BUILD_FOLDER WORK_FOLDER BYTES
#
# Sets corpus to the file to use and corpus_name to what it is, for the
# output:
#   - $HUFF_CORPUS when it is set (it must be readable);
#   - else the Brown corpus beside the project (../shared/corpus/brown.txt),
#     when it is there;
#   - else BYTES of the tests' generated English-like text (seed 1), written
#     into WORK_FOLDER by english_like_text from BUILD_FOLDER (a build
#     configured with the benchmarks), and the run says so.
huff_corpus() {
  local build="$1" work="$2" bytes="$3"
  local root beside
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  beside="$(cd "$root/.." && pwd)/shared/corpus/brown.txt"
  if [ -n "${HUFF_CORPUS:-}" ]; then
    if [ ! -f "$HUFF_CORPUS" ] || [ ! -r "$HUFF_CORPUS" ]; then
      echo "HUFF_CORPUS=$HUFF_CORPUS is not a readable file" >&2
      return 1
    fi
    corpus="$HUFF_CORPUS"
    corpus_name="$(basename "$corpus")"
  elif [ -r "$beside" ]; then
    corpus="$beside"
    corpus_name="$(basename "$corpus")"
  else
    cmake --build "$build" -j"$(nproc)" --target english_like_text >/dev/null
    corpus="$work/english-like.txt"
    "$build/bench/english_like_text" "$bytes" "$corpus"
    corpus_name="generated English-like text"
    echo "text: no corpus ($beside is missing and HUFF_CORPUS is unset);" \
      "using $bytes bytes of generated English-like text (seed 1)"
  fi
}
