#!/usr/bin/env bash
# The programs' speed beside their peers, in one table: whole processes timed
# in alternating pairs (A B A B ...) by bench/startup/pair_timer, each figure
# the median of PAIRS pairs, and of ROUNDS rounds of those the one with the
# median ratio, on an optimised build as scripts/demo makes it.
#   picshow, none output, on its own pseudo-terminal, the key typed once it
#     waits; beside pcxtoppm FILE >/dev/null. picshow decodes only what the
#     display type shows (of the 1600x1200 picture on O, 800x600 of it; README:
#     what each row times). True colour is timed beside the quantisers that
#     choose colours as picshow does, by bench/picture/quality.sh
#   picshow's usage line, picshow --help and setup --help beside /bin/true
#   picshow's sixel output beside img2sixel of the same picture
#   picshow --thumbnail 256 of a 1600 x 1200 picture beside ImageMagick's
#     convert PICTURE -thumbnail 256x256 (CONVERT names another convert)
#   songplay --picture 256 of the demo song beside picshow --thumbnail 256 of
#     the demo picture: the two thumbnailers a file manager runs
#   decoding alone in megapixels a second (in process), and for the true-colour
#     picture the choice of its 256 colours and the mapping of its pixels
#   picshow with a 1x1 picture: the cost of starting and ending
#   setup from its start to its first full screen
#   sounddrv's CPU while idle, its device open and resting (sounddrv/idle_cpu.sh)
# Usage: bench/speed.sh [PAIRS [ROUNDS]]   (20 pairs, 3 rounds)
# The programs load the shared C++ runtime, as packaged; FB_STATIC_RUNTIME=ON
# in the environment times them with the runtime linked in (build/bench-static).
set -euo pipefail
cd "$(dirname "$0")/.."
PAIRS=${1:-20}
ROUNDS=${2:-3}
STATIC_RUNTIME=${FB_STATIC_RUNTIME:-OFF}
BUILD=build/bench
[ "$STATIC_RUNTIME" = ON ] && BUILD=build/bench-static
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFB_TESTS=OFF -DFB_BENCH=ON \
  -DFB_STATIC_RUNTIME="$STATIC_RUNTIME" >/dev/null
ninja -C "$BUILD" picshow setup songplay sounddrv pcx_bench pair_timer fb_make_catalogue \
  fb_demo_content >/dev/null
for tool in pcxtoppm ppmtopcx convert img2sixel; do
  command -v "$tool" >/dev/null || {
    echo "speed.sh: $tool is missing (packages netpbm, imagemagick, libsixel-bin)" >&2
    exit 1
  }
done

CONVERT=${CONVERT:-convert}
TIMER=$BUILD/bench/startup/pair_timer
PICSHOW=$PWD/$BUILD/picshow/picshow
SONGPLAY=$PWD/$BUILD/songplay/songplay
EXAMPLES=$PWD/$BUILD/examples
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The pictures, made the same way every run.
convert -seed 7 -size 800x600 plasma:fractal +dither -colors 256 "$WORK/p800.ppm"
convert -seed 8 -size 1600x1200 plasma:fractal +dither -colors 256 "$WORK/p1600.ppm"
convert -seed 9 -size 640x480 plasma:fractal +dither -colors 16 "$WORK/p16.ppm"
convert -seed 10 -size 640x480 plasma:fractal "$WORK/p24.ppm"
convert -seed 11 -size 640x480 plasma:fractal +dither -colors 256 "$WORK/p640.ppm"
ppmtopcx -quiet "$WORK/p800.ppm" >"$WORK/vga800x600x8.pcx"
ppmtopcx -quiet "$WORK/p1600.ppm" >"$WORK/vga1600x1200x8.pcx"
ppmtopcx -quiet "$WORK/p16.ppm" >"$WORK/vga640x480x1x4.pcx"
ppmtopcx -quiet -24bit "$WORK/p24.ppm" >"$WORK/rgb640x480x24.pcx"
ppmtopcx -quiet "$WORK/p640.ppm" >"$WORK/vga640x480x8.pcx"
convert "$WORK/p640.ppm" "$WORK/vga640x480x8.png"
convert -size 1x1 xc:'#3a7bd5' "$WORK/p1.ppm"
ppmtopcx -quiet -24bit "$WORK/p1.ppm" >"$WORK/rgb1x1x24.pcx"

# A catalogue folder with setup beside its files, as it is installed.
mkdir -p "$WORK/catalogue"
cp "$BUILD/setup/setup" "$WORK/catalogue/"
FB_DEMO_BUILD=$BUILD scripts/make-demo-catalogue "$WORK/catalogue" >/dev/null

SHOW=(TERM=xterm-256color DISPLAY= WAYLAND_DISPLAY= FB_PICTURE_CAPTURE=)
mkdir -p "$WORK/rows"
# The table is run ROUNDS times over, every row once a round, so that a burst
# of load on the machine lands on one round of a row, not on all its pairs;
# a row shows the round whose ratio is the median of the rounds' ratios.
row() { # row MEASURE GOAL KIND -- pair_timer arguments; KIND faster|within
  local measure=$1 goal=$2 kind=$3
  shift 4
  ROW=$((ROW + 1))
  local results="$WORK/rows/$ROW"
  if [ "$MODE" = measure ]; then
    "$TIMER" "$PAIRS" "$@" >>"$results" 2>/dev/null || echo failed >>"$results"
    return
  fi
  if grep -q failed "$results"; then
    printf '| %s | – | – | – | %s | not measured (did not run) |\n' "$measure" "$goal"
    return
  fi
  local ours peer ratio verdict
  # The round whose ratio is the median (the lower middle one of an even
  # count), with its own times, so that the three figures agree.
  read -r ours peer ratio < <(sort -g -k3 "$results" |
    awk '{ l[NR] = $0 } END { print l[int((NR + 1) / 2)] }')
  if [ "$kind" = faster ]; then # ratio: peer / ours
    verdict=$(awk -v r="$ratio" -v g="${goal%%×*}" 'BEGIN { print (r >= g) ? "met" : "not met" }')
    ratio="${ratio}× faster"
  else # ours / peer
    ratio=$(awk -v r="$ratio" 'BEGIN { printf "%.2f", 1 / r }')
    verdict=$(awk -v r="$ratio" -v g="${goal%%×*}" 'BEGIN { print (r <= g) ? "met" : "not met" }')
    ratio="${ratio}× its time"
  fi
  printf '| %s | %s ms | %s ms | %s | %s | %s |\n' "$measure" "$ours" "$peer" "$ratio" "$goal" \
    "$verdict"
}

table() {
  ROW=0
  # pcxtoppm chooses no colours, so true colour is measured beside the
  # quantisers that do, by bench/picture/quality.sh.
  for case in "vga800x600x8 O" "vga1600x1200x8 O" "vga640x480x1x4 I"; do
    set -- $case
    row "picshow $1 (none output) vs pcxtoppm" "2× faster" faster -- \
      key "${SHOW[@]}" FB_PICTURE_OUTPUT=none "$PICSHOW" "$WORK/$1.pcx" "$2" :: \
      run pcxtoppm "$WORK/$1.pcx"
  done
  row "picshow usage line vs /bin/true" "2× its time" within -- \
    pty "${SHOW[@]}" "$PICSHOW" :: pty /bin/true
  row "picshow --help vs /bin/true" "2× its time" within -- \
    pty "${SHOW[@]}" "$PICSHOW" --help :: pty /bin/true
  row "setup --help vs /bin/true" "2× its time" within -- \
    pty "${SHOW[@]}" "$WORK/catalogue/setup" --help :: pty /bin/true
  row "picshow sixels 640x480x256 vs img2sixel" "1.5× faster" faster -- \
    key "${SHOW[@]}" FB_PICTURE_OUTPUT=sixels "$PICSHOW" "$WORK/vga640x480x8.pcx" N :: \
    run img2sixel "$WORK/vga640x480x8.png"
  row "picshow --thumbnail 256 vga1600x1200x8 vs convert -thumbnail" "5× faster" faster -- \
    run "$PICSHOW" --thumbnail 256 "$WORK/vga1600x1200x8.pcx" "$WORK/ours.png" :: \
    run "$CONVERT" "$WORK/vga1600x1200x8.pcx" -thumbnail 256x256 "$WORK/theirs.png"
  row "songplay --picture 256 demo.rol vs picshow --thumbnail 256 sunset.pcx" "2× its time" \
    within -- run "$SONGPLAY" --picture 256 "$EXAMPLES/demo.rol" "$WORK/song.png" :: \
    run "$PICSHOW" --thumbnail 256 "$EXAMPLES/sunset.pcx" "$WORK/picture.png"
}

for ((round = 1; round <= ROUNDS; round++)); do MODE=measure table; done
echo "Medians of $PAIRS alternating pairs, the median round of $ROUNDS; $(nproc) cores," \
  "load $(cut -d' ' -f1 /proc/loadavg)."
echo
echo "| measure | ours | peer | ratio | goal | |"
echo "|---|---|---|---|---|---|"
MODE=print table
echo
echo "| in process: decoding alone, and the true-colour steps | megapixels a second |"
echo "|---|---|"
"$BUILD/bench/picture/pcx_bench" --benchmark_filter='^(Decode|Reduce|MapToScreen)/' \
  --benchmark_min_time=0.2 --benchmark_format=csv "$WORK/vga800x600x8.pcx" \
  "$WORK/vga1600x1200x8.pcx" "$WORK/vga640x480x1x4.pcx" "$WORK/rgb640x480x24.pcx" 2>/dev/null |
  awk -F, '/^"(Decode|Reduce|MapToScreen)/ {
             gsub(/"/, "", $1); sub(/^Decode\//, "", $1)
             sub(/^Reduce\//, "256 colours chosen for ", $1)
             sub(/^MapToScreen\//, "each pixel mapped to them, ", $1)
             printf "| %s | %.0f |\n", $1, $7 / 1e6 }'

echo
# What any picture costs: starting, the terminal, the key and the way out.
tiny=$("$TIMER" "$PAIRS" key "${SHOW[@]}" FB_PICTURE_OUTPUT=none "$PICSHOW" "$WORK/rgb1x1x24.pcx" N)
echo "picshow with a 1x1 true-colour picture on N (none output), start to end: $tiny ms"
screen=$(cd "$WORK/catalogue" && "$OLDPWD/$TIMER" "$PAIRS" screen TERM=xterm-256color ./setup)
echo "setup, start to its first full screen (waiting for a key): $screen ms"
echo
bench/sounddrv/idle_cpu.sh "$BUILD"
