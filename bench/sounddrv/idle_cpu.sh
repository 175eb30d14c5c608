#!/usr/bin/env bash
# CPU of a live sounddrv with nothing to play and nobody connected, in clock
# ticks (utime + stime from /proc/PID/stat) over 10 s: first while its audio
# device is still open (how the driver idled for ever before it learnt to
# rest), then once it has closed the device (after 10 s of quiet). With SDL's
# dummy audio driver and with its disk driver, which both take samples at the
# device's pace. Usage: bench/sounddrv/idle_cpu.sh [BUILD_DIR]  (a Release
# build with the target sounddrv).
set -euo pipefail
BUILD=$(cd "${1:-build/release}" && pwd)
WINDOW=10
dir=$(mktemp -d)
drv=
cleanup() {
  if [ -n "$drv" ]; then kill "$drv" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
window() { # window PID: ticks used over WINDOW seconds
  local before
  before=$(ticks "$1")
  sleep "$WINDOW"
  echo $(($(ticks "$1") - before))
}

echo "| sounddrv with nothing to play: CPU over ${WINDOW} s, in ticks of 1/$(getconf CLK_TCK) s | device open | resting |"
echo "|---|---|---|"
for backend in dummy disk; do
  export SOUNDDRV_SOCKET="$dir/$backend.sock" SDL_AUDIODRIVER=$backend
  export SDL_DISKAUDIOFILE="$dir/$backend.raw"
  "$BUILD/sounddrv/sounddrv" --foreground --log "$dir/$backend.log" >/dev/null &
  drv=$!
  for _ in $(seq 100); do [ -S "$SOUNDDRV_SOCKET" ] && break; sleep 0.05; done
  open=$(window "$drv")
  for _ in $(seq 100); do grep -q 'device closed' "$dir/$backend.log" && break; sleep 0.1; done
  resting=$(window "$drv")
  echo "| SDL's $backend audio driver | $open | $resting |"
  kill "$drv"
  wait "$drv" || true
  drv=
done
