# What the picture benchmarks share: the tools they need, the build, the
# photographs and the pair timer. Sourced by quality.sh and make_pcx.sh, which
# set WORK (a scratch folder) and PAIRS first.

# need_tools "PACKAGES" TOOL...: ends the script naming the packages when a
# tool is missing.
need_tools() {
  local packages=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "$(basename "$0"): $tool is missing (packages $packages)" >&2
      exit 1
    }
  done
}

# A release build of picshow and the PSNR tool in build/bench; sets PICSHOW
# and PSNR.
build_picshow() {
  local build=build/bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFB_TESTS=OFF \
    -DFB_BENCH=ON >/dev/null
  ninja -C "$build" picshow picture_psnr >/dev/null
  PICSHOW=$PWD/$build/picshow/picshow
  PSNR=$PWD/$build/bench/picture/picture_psnr
}

# The colour photographs of Debian's python3-skimage sample data, fetched as a
# package (apt-get download, unpacked, not installed) unless PHOTOS names a
# folder of them; sets PHOTOS.
PHOTO_NAMES=(astronaut chelsea coffee hubble_deep_field ihc motorcycle_left retina rocket)
find_photos() {
  if [ -z "${PHOTOS:-}" ]; then
    (cd "$WORK" && apt-get download python3-skimage >/dev/null 2>&1) || {
      echo "$(basename "$0"): cannot fetch python3-skimage; set PHOTOS to a folder of photographs" >&2
      exit 1
    }
    dpkg -x "$WORK"/python3-skimage_*.deb "$WORK/pkg"
    PHOTOS=$(dirname "$(find "$WORK/pkg" -path '*/skimage/data/astronaut.png' | head -1)")
  fi
}

# pair_times A B: shell commands A and B run in turn PAIRS times after one
# of each unmeasured; prints the medians in ms of A's and B's processor time,
# B/A of it pair by pair, and the same three of wall time.
pair_times() {
  local TIMEFORMAT='%R %U %S' i
  for ((i = 0; i <= PAIRS; i++)); do
    { time sh -c "$1" >/dev/null 2>&1; } 2>&1 | sed "s/^/$i A /"
    { time sh -c "$2" >/dev/null 2>&1; } 2>&1 | sed "s/^/$i B /"
  done | awk -v pairs="$PAIRS" '
    $1 > 0 { wall[$1, $2] = $3 * 1000; cpu[$1, $2] = ($4 + $5) * 1000 }
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      for (i = 1; i <= pairs; i++) {
        ca[i] = cpu[i, "A"]; cb[i] = cpu[i, "B"]; cr[i] = cpu[i, "B"] / cpu[i, "A"]
        wa[i] = wall[i, "A"]; wb[i] = wall[i, "B"]; wr[i] = wall[i, "B"] / wall[i, "A"]
      }
      printf "%.0f %.0f %.1f %.0f %.0f %.1f\n", median(ca, pairs), median(cb, pairs),
        median(cr, pairs), median(wa, pairs), median(wb, pairs), median(wr, pairs)
    }'
}
