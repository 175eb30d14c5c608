#!/usr/bin/env bash
# loader_peak.sh [MODULE]: the peak resident memory of GdkPixbuf hosts reading
# the largest PCX pictures the loader module takes (4096 x 4096 pixels), and
# one just above the limit, which is refused from its header. MODULE is the
# loader module (default: the one in build/test). Hosts: gdk-pixbuf-thumbnailer
# -s 128 (as file managers run it), and a Python program that reads the
# picture whole at its own size (as an image viewer does), run by the system's
# Python, the one python3-gi belongs to. Peak: the maximum resident set size
# GNU time reports. Needs time, libgdk-pixbuf2.0-bin, python3-gi and
# gir1.2-gdkpixbuf-2.0.
set -euo pipefail
cd "$(dirname "$0")/../.."
MODULE=$(realpath "${1:-build/test/plugins/gdk-pixbuf/libpixbufloader-flickbinder-pcx.so}")
[ -f "$MODULE" ] || { echo "loader_peak.sh: no loader module $MODULE (build fb_pixbuf_loader)" >&2; exit 1; }
QUERY=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$QUERY" "$MODULE" >"$WORK/loaders.cache"
export GDK_PIXBUF_MODULE_FILE=$WORK/loaders.cache

# The pictures: 256 colours in long runs (a file of half a megabyte); 256
# colours and true colour (three planes) with every byte in a run of one,
# the largest files such pictures can be (32 and 96 MiB); and 4097 x 4096.
python3 - "$WORK" <<'EOF'
import struct, sys

def header(width, height, planes):
    h = bytearray(128)
    h[0:4] = bytes([10, 5, 1, 8])
    h[8:12] = struct.pack("<HH", width - 1, height - 1)
    h[65] = planes
    h[66:70] = struct.pack("<HH", width, 1)
    return bytes(h)

def write(name, width, height, planes, row_of):
    with open(f"{sys.argv[1]}/{name}.pcx", "wb") as f:
        f.write(header(width, height, planes))
        for y in range(height):
            f.write(row_of(y))
        if planes == 1:
            f.write(b"\x0c" + bytes(range(256)) * 3)

def runs(y):
    return bytes([0xFF, y & 0xFF]) * 65 + bytes([0xC1, y & 0xFF])

# Bytes of 0xC0 and above are written as a run of one: two bytes each.
singles = [b"".join(bytes([0xC1, 0xC0 | ((x * 7 + shift) & 0x3F)]) for x in range(4096))
           for shift in range(64)]
write("runs", 4096, 4096, 1, runs)
write("singles", 4096, 4096, 1, lambda y: singles[y % 64])
write("true_colour", 4096, 4096, 3,
      lambda y: singles[y % 64] + singles[(y * 5 + 1) % 64] + singles[(y * 11 + 2) % 64])
write("over", 4097, 4096, 1, lambda y: runs(y) + bytes([0xC1, 0]))
EOF

peak() {  # the peak of a command in MiB, and its exit status
  local status=0
  /usr/bin/time -f '%M' -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || status=$?
  echo "$(($(tail -1 "$WORK/time") / 1024)) MiB (exit $status)"
}

echo "| picture | file | gdk-pixbuf-thumbnailer -s 128 | Python, read whole |"
echo "|---|---|---|---|"
for name in runs singles true_colour over; do
  file=$WORK/$name.pcx
  size=$(( $(stat -c %s "$file") / 1024 / 1024 ))
  thumb=$(peak gdk-pixbuf-thumbnailer -s 128 "$file" "$WORK/out.png")
  whole=$(peak /usr/bin/python3 -c '
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])' "$file")
  echo "| $name | $size MiB | $thumb | $whole |"
done
