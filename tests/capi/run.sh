#!/usr/bin/env bash
# The C interface's own test program in a scratch folder, then its .hz data
# held against huffz's for the same text at the same level, byte for byte.
#
#   run.sh CAPI_TEST HUFFZ
set -euo pipefail
capi_test=$1
huffz=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$capi_test" "$scratch"
"$huffz" -6 -c "$scratch/text" >"$scratch/text.huffz.hz"
cmp "$scratch/text.c.hz" "$scratch/text.huffz.hz"
echo "the C interface's .hz data is huffz's"
