#!/usr/bin/env bash
# Short messages as a service codes them, one at a time: huff's trees beside
# zlib with a preset dictionary and zstd with a trained one (message_coders:
# bytes saved, encode and decode ns per message), then what trees fitted to a
# sample pack held-out messages and bytes the sample never held into
# (limited_trees).  The messages are generated from fixed seeds, so the sizes
# are the same on every machine; the times are this machine's.
#
#   bench/messages.sh [SAMPLE_MESSAGES [TEST_MESSAGES]]    defaults 2000 and 2000
#
# Environment: BUILD_DIR as bench/programs.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS=1
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
source "$ROOT/bench/common.sh"
bench_prepare messages message_coders limited_trees
"$BUILD_DIR/bench/message_coders" "$@"
echo
"$BUILD_DIR/bench/limited_trees" "$@"
