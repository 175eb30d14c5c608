#!/usr/bin/python3
"""The PCX loader module read through GdkPixbuf itself, as GTK programs read
images, with a loader cache of its own (our module alone; PNG is built into
GdkPixbuf) and every GLib warning fatal: the picture's own size, the colours
the viewer shows, incremental loading in pieces of any size, the size alone
from the header, and damaged or oversized files as errors rather than crashes,
also under the memory limit of a thumbnailer.

usage: pixbuf_loader_test.py MODULE PICSHOW GDK-PIXBUF-QUERY-LOADERS"""

import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

MODULE, PICSHOW, QUERY = sys.argv[1], sys.argv[2], sys.argv[3]
WORK = tempfile.mkdtemp(prefix="pixbuf-loader-")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_cache():
    cache = os.path.join(WORK, "loaders.cache")
    with open(cache, "w") as f:
        subprocess.run([QUERY, MODULE], stdout=f, check=True)
    return cache


os.environ["GDK_PIXBUF_MODULE_FILE"] = make_cache()
# A warning from GLib (a loader failing without a reason, a reason set twice)
# ends the program.
os.environ["G_DEBUG"] = "fatal-warnings"
import gi  # noqa: E402  (the cache must be named before GdkPixbuf starts)

gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402


def pattern_pcx(name, width, height, colours):
    """A PCX of width x height in `colours` distinct colours, by ppmtopcx."""
    palette = [((i * 97) % 256, (i * 53 + 40) % 256, (i * 191 + 7) % 256) for i in range(colours)]
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(palette[(x // 3 + y // 2 * 5) % colours])
    ppm = os.path.join(WORK, name + ".ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
    pcx = os.path.join(WORK, name + ".pcx")
    with open(pcx, "wb") as f:
        subprocess.run(["ppmtopcx", "-quiet"] + (["-8bit"] if colours > 16 else []) + [ppm],
                       stdout=f, check=True)
    return pcx


def big_pcx(name, width, height):
    """A 256-colour PCX of width x height in runs of one colour: a file of a
    few megabytes whose pixels would take hundreds."""
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    header[8:12] = struct.pack("<HH", width - 1, height - 1)
    header[65] = 1
    header[66:70] = struct.pack("<HH", width, 1)
    runs, rest = divmod(width, 63)
    row = bytes([0xFF, 7]) * runs + (bytes([0xC0 | rest, 7]) if rest else b"")
    path = os.path.join(WORK, name + ".pcx")
    with open(path, "wb") as f:
        f.write(bytes(header) + row * height + b"\x0c" + bytes(range(256)) * 3)
    return path


def run_limited(args, kib=300000):
    """A program run as under `ulimit -v KIB`. A host reports a picture it
    cannot read with a GLib warning of its own: warnings are not fatal here."""
    def limit_memory():
        limit = kib * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    env = {k: v for k, v in os.environ.items() if k != "G_DEBUG"}
    return subprocess.run(args, capture_output=True, text=True, preexec_fn=limit_memory,
                          stdin=subprocess.DEVNULL, env=env)


# Run in a child of its own: the size of a picture asked in the two ways a
# host asks for it alone, each with the growth of the child's peak resident
# size (KiB) while it is answered. A small picture read first loads what
# every load needs (the module, the type guessing).
SIZE_ONLY_CHILD = """
import resource, sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf

def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

GdkPixbuf.Pixbuf.get_file_info(sys.argv[2])
GdkPixbuf.Pixbuf.new_from_file(sys.argv[2])
with open(sys.argv[1], "rb") as f:
    data = f.read()
before = peak()
fmt, width, height = GdkPixbuf.Pixbuf.get_file_info(sys.argv[1])
print("info", fmt.get_name(), width, height, peak() - before)

told = []
def size_prepared(loader, width, height):
    told.append((width, height))
    loader.set_size(0, 0)
before = peak()
loader = GdkPixbuf.PixbufLoader.new_with_type("pcx")
loader.connect("size-prepared", size_prepared)
for i in range(0, len(data), 4096):
    loader.write(data[i:i + 4096])
loader.close()
print("loader", *["%dx%d" % size for size in told], loader.get_pixbuf(), peak() - before)
"""


def rows(pixbuf):
    """The pixels as RGB rows, without the row padding."""
    data, stride, n = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    return [b"".join(data[y * stride + x * n: y * stride + x * n + 3]
                     for x in range(pixbuf.get_width()))
            for y in range(pixbuf.get_height())]


class PixbufLoader(unittest.TestCase):
    def test_size_and_colours_are_the_viewers(self):
        for name, width, height, colours in [("ega", 320, 200, 16), ("vga", 640, 480, 256),
                                              ("cga", 320, 200, 4)]:
            with self.subTest(name):
                pcx = pattern_pcx(name, width, height, colours)
                png = os.path.join(WORK, name + ".png")
                subprocess.run([PICSHOW, "--png", png, pcx, "A"], check=True,
                               stdin=subprocess.DEVNULL, start_new_session=True)
                pixbuf = GdkPixbuf.Pixbuf.new_from_file(pcx)
                self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (width, height))
                self.assertFalse(pixbuf.get_has_alpha())
                self.assertEqual(rows(pixbuf), rows(GdkPixbuf.Pixbuf.new_from_file(png)))

    def test_own_pixel_size_not_the_screen(self):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(pattern_pcx("part", 100, 60, 16))
        self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (100, 60))
        # Larger than every display type: whole, not cut to a screen.
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(pattern_pcx("wide", 1000, 300, 4))
        self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (1000, 300))

    def test_incremental_load_matches_the_whole(self):
        pcx = pattern_pcx("steps", 320, 200, 256)
        whole = GdkPixbuf.Pixbuf.new_from_file(pcx)
        data = read(pcx)
        for piece in (777, 1):
            with self.subTest(piece=piece):
                loader = GdkPixbuf.PixbufLoader()
                for i in range(0, len(data), piece):
                    loader.write(data[i:i + piece])
                loader.close()
                self.assertEqual(loader.get_format().get_name(), "pcx")
                self.assertEqual(rows(loader.get_pixbuf()), rows(whole))
        # Asked by type, not by looking at the bytes.
        loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-pcx")
        loader.write(data)
        loader.close()
        self.assertEqual(rows(loader.get_pixbuf()), rows(whole))

    def test_found_by_its_bytes_and_its_types(self):
        pcx = pattern_pcx("named", 64, 40, 16)
        unnamed = os.path.join(WORK, "picture.dat")
        with open(unnamed, "wb") as f:
            f.write(read(pcx))
        fmt, width, height = GdkPixbuf.Pixbuf.get_file_info(unnamed)
        self.assertEqual((fmt.get_name(), width, height), ("pcx", 64, 40))
        # The type the desktop's MIME database gives a .pcx file, and its alias.
        desktop_type, _ = Gio.content_type_guess("picture.pcx", None)
        self.assertEqual(sorted(fmt.get_mime_types()), sorted([desktop_type, "image/x-pcx"]))
        self.assertEqual(fmt.get_extensions(), ["pcx"])

    def test_size_alone_is_read_from_the_header(self):
        # Larger than the loader takes whole: its size is still told.
        big = big_pcx("size", 8000, 8000)
        fmt, width, height = GdkPixbuf.Pixbuf.get_file_info(big)
        self.assertEqual((fmt.get_name(), width, height), ("pcx", 8000, 8000))
        # The size is told once the header is there, and a caller that wants
        # nothing more is given nothing more, in a load that ends well.
        data = read(pattern_pcx("header", 320, 200, 256))
        loader = GdkPixbuf.PixbufLoader.new_with_type("pcx")
        told = []

        def size_prepared(loader, width, height):
            told.append((width, height))
            loader.set_size(0, 0)
        loader.connect("size-prepared", size_prepared)
        loader.write(data[:127])
        self.assertEqual(told, [])
        loader.write(data[127:128])
        self.assertEqual(told, [(320, 200)])
        loader.write(data[128:])
        loader.close()
        self.assertIsNone(loader.get_pixbuf())
        # Asked in a process of its own under a thumbnailer's memory limit:
        # the answer comes from the header, and nothing is taken for the 64
        # million pixels (a few hundred megabytes) nor for the 2 MB file.
        small = pattern_pcx("small", 64, 40, 256)
        asked = run_limited([sys.executable, "-c", SIZE_ONLY_CHILD, big, small])
        self.assertEqual(asked.returncode, 0, asked.stderr)
        info, loaded = asked.stdout.splitlines()
        name, width, height, grown = info.split()[1:]
        self.assertEqual((name, width, height), ("pcx", "8000", "8000"))
        self.assertLess(int(grown), 1024)
        told, grown = loaded.rsplit(" ", 1)
        self.assertEqual(told, "loader 8000x8000 None")
        self.assertLess(int(grown), 1024)

    def test_too_large_is_an_error_in_a_thumbnailer_under_a_memory_limit(self):
        big = big_pcx("big", 8000, 8000)
        out = os.path.join(WORK, "big.png")
        made = run_limited(["gdk-pixbuf-thumbnailer", "-s", "128", big, out])
        self.assertEqual(made.returncode, 1, made.stderr)
        self.assertIn("PCX picture: too large: 8000 x 8000 pixels", made.stderr)
        self.assertFalse(os.path.exists(out))
        with self.assertRaises(GLib.Error) as raised:
            GdkPixbuf.Pixbuf.new_from_file(big)
        self.assertTrue(raised.exception.matches(GdkPixbuf.PixbufError.quark(),
                                                 GdkPixbuf.PixbufError.INSUFFICIENT_MEMORY))
        # The largest picture taken is thumbnailed under the same limit.
        largest = big_pcx("largest", 4096, 4096)
        made = run_limited(["gdk-pixbuf-thumbnailer", "-s", "128", largest, out])
        self.assertEqual(made.returncode, 0, made.stderr)
        thumbnail = GdkPixbuf.Pixbuf.new_from_file(out)
        self.assertEqual((thumbnail.get_width(), thumbnail.get_height()), (128, 128))
        # Under a limit too small for its pixels, memory running out is the
        # host's error, not the end of the host.
        os.remove(out)
        made = run_limited(["gdk-pixbuf-thumbnailer", "-s", "128", largest, out], kib=40000)
        self.assertEqual(made.returncode, 1, made.stderr)
        self.assertIn("PCX picture: not enough memory for the picture", made.stderr)
        self.assertFalse(os.path.exists(out))

    def test_damaged_files_are_errors(self):
        good = read(pattern_pcx("good", 320, 200, 16))
        cases = {
            "cut": (good[:300], "damaged: the picture data ends early"),
            "header only": (good[:128], "damaged: the picture data ends early"),
            "cut after its marks": (good[:3], "cut short: the file ends inside its header"),
            "cut in the header": (good[:100], "cut short: the file ends inside its header"),
            "cut a byte early": (good[:127], "cut short: the file ends inside its header"),
            "sizes": (good[:66] + b"\x01\x00" + good[68:], "damaged"),
            "version": (good[:1] + b"\x09" + good[2:], "a PCX variant"),
            "huge": (good[:8] + b"\xff\xff\xff\xff" + good[12:], "damaged"),
        }
        for what, (data, says) in cases.items():
            with self.subTest(what):
                path = os.path.join(WORK, "bad.pcx")
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(GLib.Error) as raised:
                    GdkPixbuf.Pixbuf.new_from_file(path)
                self.assertEqual(raised.exception.domain, "gdk-pixbuf-error-quark")
                self.assertIn("PCX picture: " + says, raised.exception.message)
                for piece in (len(data), 1):
                    loader = GdkPixbuf.PixbufLoader.new_with_type("pcx")
                    with self.assertRaises(GLib.Error) as raised:
                        for i in range(0, len(data), piece):
                            loader.write(data[i:i + piece])
                        loader.close()
                    self.assertIn("PCX picture: " + says, raised.exception.message)


if __name__ == "__main__":
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
