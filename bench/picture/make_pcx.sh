#!/usr/bin/env bash
# picshow --make-pcx beside ImageMagick on photographs none of us made.
#
# Quality: each photograph at the type's own size, so that no resizing takes
# part, made with --no-dither and with
#   convert PHOTO -dither None -colors 256|16 OUT.pcx
# both shown the same way (picshow --png OUT.png OUT.pcx LETTER), the PSNR of
# what picshow shows against the photograph, on N (Tseng 640x480x256, 256
# colours), I (VGA 640x480x16) and G (EGA 640x350x16). For N and I the photo
# is a 640x480 PNG; for G a 640x350 24-bit PCX, whose pixels have the shape of
# a 640x350 screen, so that it fits G as it is.
#
# Speed: a 12-megapixel JPEG (the first photograph enlarged to 4000x3000 and
# saved at quality 90) to type N, whole processes, medians of PAIRS
# alternating pairs:
#   picshow --make-pcx out.pcx big.jpg N
#   convert big.jpg -resize 640x480 -dither None -colors 256 out.pcx
#
# The photographs are those of bench/picture/quality.sh (Debian's
# python3-skimage sample data, fetched with apt-get download unless PHOTOS
# names a folder of them).
# With BEFORE_AFTER=FILE.png it also writes the README's picture: the middle
# of the photograph "chelsea" (CC0) beside the middle of what picshow shows of
# it made for N, I, G, D and B (the defaults: diffusion on up to 16 colours),
# each screen brought to the monitor's 4:3 at 640x480 by repeating pixels,
# then cut to its middle 320x240 so that no pixel is averaged away.
# Needs: netpbm, imagemagick (scripts/install-deps installs them).
# Usage: bench/picture/make_pcx.sh [PAIRS]   (5 pairs)
set -euo pipefail
cd "$(dirname "$0")/../.."
PAIRS=${1:-5}
source bench/picture/common.sh
need_tools "netpbm, imagemagick" pngtopnm ppmtopcx convert
build_picshow

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
find_photos
for name in "${PHOTO_NAMES[@]}"; do
  source=$(find "$PHOTOS" -maxdepth 1 -name "$name.*" | head -1)
  convert "$source" -resize '640x480^' -gravity center -extent 640x480 -depth 8 \
    -type TrueColor "$WORK/$name.480.ppm" 2>/dev/null
  convert "$WORK/$name.480.ppm" "$WORK/$name.480.png"
  convert "$WORK/$name.480.ppm" -resize '640x350!' -depth 8 -type TrueColor "$WORK/$name.350.ppm"
  ppmtopcx -quiet -24bit "$WORK/$name.350.ppm" >"$WORK/$name.350.pcx"
done

# shown_psnr ORIGINAL.ppm PICTURE.pcx LETTER: what picshow shows of the
# picture on the type, against the original.
shown_psnr() {
  "$PICSHOW" --png "$WORK/shown.png" "$2" "$3"
  pngtopnm "$WORK/shown.png" >"$WORK/shown.ppm"
  "$PSNR" "$1" "$WORK/shown.ppm"
}

echo "PSNR in dB against the photograph of what picshow shows, --make-pcx --no-dither" \
  "beside convert -dither None -colors 256 (N) or 16 (I, G):"
echo
echo "| photograph | N make-pcx | N convert | I make-pcx | I convert | G make-pcx | G convert |"
echo "|---|---|---|---|---|---|---|"
for name in "${PHOTO_NAMES[@]}"; do
  row="| $name"
  for case in "N 256 480 png" "I 16 480 png" "G 16 350 pcx"; do
    read -r letter colours lines input <<<"$case"
    original=$WORK/$name.$lines.ppm
    "$PICSHOW" --make-pcx "$WORK/ours.pcx" "$WORK/$name.$lines.$input" "$letter" --no-dither
    convert "$original" -dither None -colors "$colours" "$WORK/theirs.pcx"
    row+=" | $(shown_psnr "$original" "$WORK/ours.pcx" "$letter")"
    row+=" | $(shown_psnr "$original" "$WORK/theirs.pcx" "$letter")"
  done
  echo "$row |"
done

first=${PHOTO_NAMES[0]}
convert "$WORK/$first.480.ppm" -resize '4000x3000!' -quality 90 "$WORK/big.jpg"
read -r a b ratio wa wb wratio < <(pair_times \
  "$PICSHOW --make-pcx $WORK/ours.pcx $WORK/big.jpg N" \
  "convert $WORK/big.jpg -resize 640x480 -dither None -colors 256 $WORK/theirs.pcx")
echo
echo "A 4000x3000 JPEG (quality 90) to type N, whole processes, medians of $PAIRS" \
  "alternating pairs; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg):"
echo
echo "| | processor time | wall time |"
echo "|---|---|---|"
echo "| picshow --make-pcx | $a ms | $wa ms |"
echo "| convert -resize 640x480 -colors 256 | $b ms | $wb ms |"
echo "| convert / picshow | ${ratio}× | ${wratio}× |"

if [ -n "${BEFORE_AFTER:-}" ]; then
  middle() { convert "$1" -filter point -resize '640x480!' -gravity center -crop 320x240+0+0 \
    +repage "$2"; }
  middle "$WORK/chelsea.480.ppm" "$WORK/panel0.png"
  panels=("$WORK/panel0.png")
  for letter in N I G D B; do
    "$PICSHOW" --make-pcx "$WORK/made.pcx" "$WORK/chelsea.480.png" "$letter"
    "$PICSHOW" --png "$WORK/made.png" "$WORK/made.pcx" "$letter"
    middle "$WORK/made.png" "$WORK/panel$letter.png"
    panels+=("$WORK/panel$letter.png")
  done
  montage "${panels[@]}" -tile 3x2 -geometry +2+2 -background white "$BEFORE_AFTER"
fi
