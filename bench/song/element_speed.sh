#!/usr/bin/env bash
# The GStreamer element decoding a song in a pipeline (gst-launch-1.0, the
# decoder into fakesink) against fb-songplay --wav rendering the same song to
# a file, as whole processes in alternating pairs by farm-bench: CPU, wall
# time and peak memory, for the demo song and the songs of nine busy voices
# that bench/sounddrv uses, 30 seconds and 5 minutes long (memory must not
# grow with the song).
# Usage: bench/song/element_speed.sh [BUILD_DIR [RUNS]]  (a Release build with
# songplay, the plugin and the examples: scripts/package leaves one in
# build/package/build; the busy song's maker is taken from BUILD_DIR or
# build/test when either has it).
set -euo pipefail
BUILD=$(cd "${1:-build/package/build}" && pwd)
RUNS=${2:-9}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

mkdir "$dir/demo"
cp "$BUILD/examples/demo.rol" "$BUILD/examples/standard.bnk" "$dir/demo/"
songs=(demo/demo.rol)
for maker in "$BUILD/bench/sounddrv/sounddrv_bench_song" build/test/bench/sounddrv/sounddrv_bench_song; do
  if [ -x "$maker" ]; then
    mkdir "$dir/busy" "$dir/long"
    "$maker" "$dir/busy"
    "$maker" "$dir/long" 300
    songs+=(busy/song.rol long/song.rol)
    break
  fi
done

export GST_PLUGIN_PATH=$BUILD/gstreamer GST_REGISTRY=$dir/registry.bin
# The registry is made once, outside the timings, as a desktop has it.
gst-inspect-1.0 fbroldec >/dev/null
for song in "${songs[@]}"; do
  echo "== $song"
  farm-bench -n "$RUNS" --timeout 1200 \
    --vs "$BUILD/songplay/songplay --wav $dir/out.wav $dir/$song" \
    -- gst-launch-1.0 -q filesrc location="$dir/$song" ! fbroldec ! fakesink
done
