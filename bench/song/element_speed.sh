#!/usr/bin/env bash
# The GStreamer element decoding a song in a pipeline (gst-launch-1.0, the
# decoder into fakesink) against fb-songplay --wav rendering the same song to
# a file, as whole processes in alternating pairs (element, songplay, element,
# ...) timed by GNU time: the medians of CPU, wall time and peak memory, and
# the median of the pairs' ratios, for the demo song and the songs of nine busy voices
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
# One run: CPU seconds (user + system), wall seconds, peak kilobytes.
measure() {
  /usr/bin/time -f '%U %S %e %M' -o "$dir/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f %d\n", $1 + $2, $3, $4 }' "$dir/time"
}
for song in "${songs[@]}"; do
  echo "== $song"
  : >"$dir/pairs"
  measure gst-launch-1.0 -q filesrc location="$dir/$song" ! fbroldec ! fakesink >/dev/null
  for ((i = 0; i < RUNS; i++)); do
    a=$(measure gst-launch-1.0 -q filesrc location="$dir/$song" ! fbroldec ! fakesink)
    b=$(measure "$BUILD/songplay/songplay" --wav "$dir/out.wav" "$dir/$song")
    echo "$a $b" >>"$dir/pairs"
  done
  python3 - "$dir/pairs" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
med = lambda k: statistics.median(r[k] for r in rows)
ratio = lambda k: statistics.median(r[k] / r[k + 3] for r in rows if r[k + 3] > 0)
print(f"element   CPU {med(0):.3f} s  wall {med(1):.3f} s  peak {med(2) / 1024:.1f} MB")
print(f"--wav     CPU {med(3):.3f} s  wall {med(4):.3f} s  peak {med(5) / 1024:.1f} MB")
print(f"element / --wav  CPU {ratio(0):.2f}  wall {ratio(1):.2f}  peak {ratio(2):.2f}")
PY
done
