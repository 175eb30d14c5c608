#!/usr/bin/env bash
# The demo song seeked to 16 s and 28 s against a play from the start, by the
# song kit's renderer (the GStreamer element's): how long and how much the
# sound differs after each seek. The figures are in the README.
# Usage: bench/song/seek_difference.sh [BUILD_DIR [SECONDS...]]  (default
# build/test; builds the demo song, its bank and the measure there)
set -euo pipefail
BUILD=${1:-build/test}
shift || true
seconds=("$@")
[ ${#seconds[@]} -gt 0 ] || seconds=(16 28)
cmake --build "$BUILD" --target bench_song_seek_difference fb_demo_content >/dev/null
"$BUILD/bench/song/bench_song_seek_difference" "$BUILD/examples/demo.rol" \
  "$BUILD/examples/standard.bnk" "${seconds[@]}"
