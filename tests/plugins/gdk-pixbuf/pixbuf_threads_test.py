#!/usr/bin/python3
"""The PCX loader module as thumbnailers' and file managers' thread pools use
it: pictures read through GdkPixbuf from eight threads at once, whole, in
pieces, for their size alone and damaged, each giving what a lone read gives.
Run against the loader's sanitized copy in a host with the sanitizer's
runtime preloaded, and declared thread-safe to GdkPixbuf, which otherwise
serializes every call into the module.

Usage: pixbuf_threads_test.py COPY MODULE GDK-PIXBUF-QUERY-LOADERS EXAMPLES_DIR
(COPY: the sanitized copy loaded; MODULE: the shipped module, whose own
description of itself makes the loader cache)
"""

import faulthandler
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

COPY, MODULE, QUERY, EXAMPLES = sys.argv[1:5]
del sys.argv[1:5]

faulthandler.dump_traceback_later(240, exit=True)

WORK = tempfile.mkdtemp(prefix="pixbuf-threads-")
# GdkPixbuf's flag for a module whose entry points may run in several threads.
FORMAT_THREADSAFE = 1 << 2


def make_cache():
    """The shipped module as the package's cache lists it, with the copy in
    its place (the query program, not sanitized, may not load the copy)."""
    listed = subprocess.run([QUERY, MODULE], capture_output=True, text=True, check=True,
                            env=dict(os.environ, LD_PRELOAD="")).stdout
    assert MODULE in listed, listed
    cache = os.path.join(WORK, "loaders.cache")
    with open(cache, "w") as f:
        f.write(listed.replace(MODULE, COPY))
    return cache, listed


CACHE, LISTED = make_cache()
os.environ["GDK_PIXBUF_MODULE_FILE"] = CACHE
os.environ["G_DEBUG"] = "fatal-warnings"
import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pictures():
    """The demo's pictures and a damaged one, by name: (path, bytes)."""
    found = {}
    for name in sorted(os.listdir(EXAMPLES)):
        if name.endswith(".pcx"):
            found[name] = os.path.join(EXAMPLES, name)
    cut = os.path.join(WORK, "cut.pcx")
    with open(cut, "wb") as f:
        f.write(read(found[sorted(found)[0]])[:300])
    found["cut.pcx"] = cut
    return {name: (path, read(path)) for name, path in found.items()}


def described(pixbuf):
    return (pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride(),
            bytes(pixbuf.get_pixels()))


def whole(path, _):
    return described(GdkPixbuf.Pixbuf.new_from_file(path))


def in_pieces(_, data):
    loader = GdkPixbuf.PixbufLoader.new_with_type("pcx")
    try:
        # Pieces of every size a reader hands on, from one byte up.
        at, sizes = 0, (1, 7, 128, 4096, 65536)
        while at < len(data):
            size = sizes[at % len(sizes)]
            loader.write(data[at:at + size])
            at += size
    finally:
        loader.close()
    return described(loader.get_pixbuf())


def size_alone(path, _):
    fmt, width, height = GdkPixbuf.Pixbuf.get_file_info(path)
    return (fmt.get_name(), width, height)


WAYS = {"whole": whole, "in pieces": in_pieces, "size alone": size_alone}


def outcome(way, picture):
    """What a read gives: its result, or the reason it failed."""
    try:
        return WAYS[way](*picture)
    except GLib.Error as e:
        return ("error", e.message)


class ThreadPool(unittest.TestCase):
    def test_the_loader_is_declared_thread_safe(self):
        # The format's line in the cache: name, flags, domain, description, licence.
        line = next(l for l in LISTED.splitlines() if l.startswith('"pcx" '))
        self.assertTrue(int(line.split()[1]) & FORMAT_THREADSAFE, line)

    def test_eight_threads_read_what_one_reads(self):
        files = pictures()
        cases = [(name, way) for name in files for way in WAYS]
        expected = {(name, way): outcome(way, files[name]) for name, way in cases}
        self.assertEqual(expected[("cut.pcx", "whole")][0], "error")
        self.assertEqual(expected[("cut.pcx", "in pieces")][0], "error")
        self.assertEqual(expected[("card.pcx", "whole")], expected[("card.pcx", "in pieces")])

        failures = []

        def reader(index):
            rng = random.Random(index)
            try:
                for _ in range(40):
                    name, way = rng.choice(cases)
                    if outcome(way, files[name]) != expected[(name, way)]:
                        failures.append((name, way))
            except Exception as e:  # noqa: BLE001  (reported below)
                failures.append(repr(e))

        threads = [threading.Thread(target=reader, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
