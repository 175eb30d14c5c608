#!/usr/bin/env bash
# The pictures picshow --make-pcx makes for each display type of 16 colours
# or fewer, as the eye sees them, beside the best plain Floyd-Steinberg
# picture of the same photograph (bench/picture/photo_measure.h).
#
#   bench/picture/make_pcx_measure.sh [PHOTO...]
#
# Photographs: the ones the tests use (tests/picture/photos) unless named.
# Prints a Markdown table: the seen error (mean squared error in linear
# light, times 1000) of picshow's picture and of the reference, per type.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFB_TESTS=OFF \
  -DFB_BENCH=ON >/dev/null
ninja -C "$build" picshow make_pcx_measure >/dev/null
picshow=$PWD/$build/picshow/picshow
measure=$PWD/$build/bench/picture/make_pcx_measure

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ $# -gt 0 ] || set -- tests/picture/photos/*.png tests/picture/photos/*.jpg
letters=(B C D E G I L P T)

printf '| photograph | type | picshow | reference | ratio | reference colours |\n'
printf '|---|---|---|---|---|---|\n'
for photo in "$@"; do
  for letter in "${letters[@]}"; do
    "$picshow" --make-pcx "$WORK/made.pcx" "$photo" "$letter"
    "$picshow" --png "$WORK/shown.png" "$WORK/made.pcx" "$letter"
    read -r ours reference colours < <("$measure" "$photo" "$letter" "$WORK/shown.png")
    awk -v p="$(basename "$photo")" -v l="$letter" -v o="$ours" -v r="$reference" -v c="$colours" \
      'BEGIN { printf "| %s | %s | %.3f | %.3f | %.2f | %s |\n", p, l, o * 1000, r * 1000, o / r, c }'
  done
done
