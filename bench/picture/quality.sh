#!/usr/bin/env bash
# True colour on a 256-colour display type, beside the quantisers a user would
# reach for, on real photographs: for each photograph the PSNR against the
# original and the whole-process time of
#   picshow --png OUT.png PHOTO.pcx N   (Tseng 640x480x256: what the screen shows)
#   pcxtoppm PHOTO.pcx | pnmtopng | pngquant --nofs 256
#   convert PHOTO.pcx -dither None -colors 256 OUT.png
#   pcxtoppm PHOTO.pcx | pnmquant 256
# The peers' PSNR is given as they write it and "through the DAC": each level
# put through a 6-bit DAC (v >> 2, shown as (v << 2) | (v >> 4)), as a VGA
# would show their palettes. Times are medians of PAIRS alternating pairs
# (picshow, peer, picshow, peer ...): processor time (user and system, of
# every process of a pipeline), which a busy machine disturbs little, and
# wall time; the ratio is the peer's time over picshow's, pair by pair. A
# second table gives picshow's PSNR on the types of 16 and 4 colours that
# reduce true colour.
#
# The photographs are the colour photographs of Debian's python3-skimage
# sample data, fetched as a package (apt-get download, unpacked, not
# installed) unless PHOTOS names a folder of them, each cut to 640x480 and
# written as a 24-bit PCX by ImageMagick and netpbm.
# Needs: netpbm, imagemagick, pngquant (scripts/install-deps installs them).
# Usage: bench/picture/quality.sh [PAIRS]   (5 pairs)
set -euo pipefail
cd "$(dirname "$0")/../.."
PAIRS=${1:-5}
source bench/picture/common.sh
need_tools "netpbm, imagemagick, pngquant" pcxtoppm ppmtopcx pnmtopng pngtopnm pnmquant pngquant convert
build_picshow

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
NAMES=("${PHOTO_NAMES[@]}")
find_photos
for name in "${NAMES[@]}"; do
  source=$(find "$PHOTOS" -maxdepth 1 -name "$name.*" | head -1)
  convert "$source" -resize '640x480^' -gravity center -extent 640x480 -depth 8 \
    -type TrueColor "$WORK/$name.ppm"
  ppmtopcx -quiet -24bit "$WORK/$name.ppm" >"$WORK/$name.pcx"
done

# psnr ORIGINAL SHOWN [--dac]: SHOWN (PNG or PPM) against ORIGINAL (PPM).
psnr() {
  local shown=$2
  case $shown in *.png) pngtopnm "$shown" >"$shown.ppm" 2>/dev/null && shown=$shown.ppm ;; esac
  "$PSNR" ${3:+"$3"} "$1" "$shown"
}

# The peers as commands for the timer, each reading the PCX and writing its
# picture where psnr finds it.
peer_command() { # peer_command PEER NAME
  local in=$WORK/$2.pcx out=$WORK/$2.$1
  case $1 in
    pngquant) echo "pcxtoppm $in | pnmtopng | pngquant --nofs 256 - >$out.png" ;;
    convert) echo "convert $in -dither None -colors 256 $out.png 2>/dev/null" ;;
    pnmquant) echo "pcxtoppm $in | pnmquant 256 >$out.ppm 2>/dev/null" ;;
  esac
}

echo "Whole processes, medians of $PAIRS alternating pairs, processor time (wall time);" \
  "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg). PSNR in dB against the original," \
  "and for the peers also through the 6-bit DAC."
echo
echo "| photograph | picshow N | pngquant | (DAC) | convert | (DAC) | pnmquant | (DAC) |"
echo "|---|---|---|---|---|---|---|---|"
TIMES=()
for name in "${NAMES[@]}"; do
  original=$WORK/$name.ppm
  "$PICSHOW" --png "$WORK/$name.N.png" "$WORK/$name.pcx" N
  row="| $name | $(psnr "$original" "$WORK/$name.N.png")"
  times="| $name"
  ours=()
  for peer in pngquant convert pnmquant; do
    command=$(peer_command "$peer" "$name")
    sh -c "$command"
    shown=$WORK/$name.$peer.png
    [ "$peer" = pnmquant ] && shown=$WORK/$name.$peer.ppm
    row+=" | $(psnr "$original" "$shown") | $(psnr "$original" "$shown" --dac)"
    read -r a b ratio wa wb wratio < <(pair_times \
      "$PICSHOW --png $WORK/$name.t.png $WORK/$name.pcx N" "$command")
    ours+=("$a ms ($wa ms)")
    times+=" | $b ms ($wb ms) | ${ratio}× (${wratio}×)"
  done
  echo "$row |"
  # picshow's own time as measured beside the first peer.
  TIMES+=("| $name | ${ours[0]}${times#"| $name"} |")
done
echo
echo "| photograph | picshow N | pngquant | ratio | convert | ratio | pnmquant | ratio |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${TIMES[@]}"

echo
echo "picshow on the types that reduce true colour to 16 or 4 colours (PSNR in dB):"
echo
LETTERS=(B C D E G I)
echo "| photograph | B CGA 320x200x4 | C CGA 640x200x2 | D EGA 320x200x16 |" \
  "E EGA 640x200x16 | G EGA 640x350x16 | I VGA 640x480x16 |"
echo "|---|---|---|---|---|---|---|"
for name in "${NAMES[@]}"; do
  row="| $name"
  for letter in "${LETTERS[@]}"; do
    "$PICSHOW" --png "$WORK/$name.$letter.png" "$WORK/$name.pcx" "$letter"
    row+=" | $(psnr "$WORK/$name.ppm" "$WORK/$name.$letter.png")"
  done
  echo "$row |"
done
