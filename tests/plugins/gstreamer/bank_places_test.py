#!/usr/bin/python3
"""Where a song's instrument bank comes from, through fb-songplay and through
the GStreamer element alike: standard.bnk beside the song (in any letter case)
unless what lies there is not a readable regular file, then the bank
FLICKBINDER_BANK names, else the package's; when none serves, the error names
each place and why. Nothing found beside a song may make either wait: a FIFO
there once hung both for good, so every run here is bounded in time.

Usage: bank_places_test.py PLUGIN_DIR SONGPLAY EXAMPLES_DIR PACKAGED_BANK
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PLUGIN_DIR, SONGPLAY, EXAMPLES, PLUGIN_PACKAGED = sys.argv[1:5]
del sys.argv[1:5]

WORK = tempfile.mkdtemp(prefix="bank-places-")
TIMEOUT = 30
PLAYS = None

# A copy of songplay in a prefix of its own, whose package bank a case may plant.
PREFIX = os.path.join(WORK, "prefix")
os.makedirs(os.path.join(PREFIX, "bin"))
PROGRAM = os.path.join(PREFIX, "bin", "songplay")
shutil.copy(SONGPLAY, PROGRAM)
SONGPLAY_PACKAGED = os.path.join(PREFIX, "share", "flickbinder", "standard.bnk")

GST_ENV = dict(os.environ, GST_PLUGIN_PATH=PLUGIN_DIR,
               GST_PLUGIN_SYSTEM_PATH="/usr/lib/x86_64-linux-gnu/gstreamer-1.0",
               GST_REGISTRY=os.path.join(WORK, "registry.bin"))
GST_ENV.pop("FLICKBINDER_BANK", None)


# filesrc ! fbroldec ! fakesink, as gst-launch-1.0 runs it, in a child whose
# time is bounded: a streaming thread blocked for good would hold it up when
# the pipeline is stopped. (gst-launch-1.0 itself now and then waits on after
# an element fails while prerolling, whatever the failure, so it is not used.)
PLAY_IN_GSTREAMER = """
import sys
import gi
gi.require_version("Gst", "1.0")
from gi.repository import Gst
Gst.init(None)
pipeline = Gst.parse_launch("filesrc name=src ! fbroldec ! fakesink")
pipeline.get_by_name("src").set_property("location", sys.argv[1])
pipeline.set_state(Gst.State.PLAYING)
msg = pipeline.get_bus().timed_pop_filtered(
    %d * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
pipeline.set_state(Gst.State.NULL)
if msg is None:
    sys.exit("neither the end nor an error came")
if msg.type == Gst.MessageType.ERROR:
    sys.exit(msg.parse_error()[0].message)
""" % (TIMEOUT // 2)


def make(path, kind):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind in ("bank", "unreadable"):
        shutil.copy(os.path.join(EXAMPLES, "standard.bnk"), path)
        if kind == "unreadable":
            os.chmod(path, 0)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "folder":
        os.mkdir(path)


class Case:
    def __init__(self, what, beside=None, named=None, packaged=False, expect=PLAYS,
                 songplay_only=False, needs_permissions=False):
        self.what = what
        self.beside = beside  # (name, kind) of what lies beside the song
        self.named = named  # kind of what FLICKBINDER_BANK names; None: unset
        self.packaged = packaged  # the package's bank is there (songplay's copy only)
        self.expect = expect  # PLAYS, or what the error says, {folder} {named} {packaged}
        self.songplay_only = songplay_only
        self.needs_permissions = needs_permissions


NOT_REGULAR = "not a regular file"
CASES = [
    Case("a bank beside the song", ("standard.bnk", "bank")),
    Case("a bank beside in another letter case", ("Standard.BNK", "bank")),
    Case("a bank beside comes before FLICKBINDER_BANK's", ("standard.bnk", "bank"), "missing"),
    Case("a FIFO beside: FLICKBINDER_BANK's bank", ("standard.bnk", "fifo"), "bank"),
    Case("a FIFO beside in another letter case: FLICKBINDER_BANK's bank",
         ("STANDARD.BNK", "fifo"), "bank"),
    Case("a folder beside: FLICKBINDER_BANK's bank", ("standard.bnk", "folder"), "bank"),
    Case("an unreadable bank beside: FLICKBINDER_BANK's bank", ("standard.bnk", "unreadable"),
         "bank", needs_permissions=True),
    Case("a FIFO beside: the package's bank", ("STANDARD.BNK", "fifo"), packaged=True,
         songplay_only=True),
    Case("a FIFO beside and no other bank", ("STANDARD.BNK", "fifo"),
         expect=["{folder}/STANDARD.BNK (%s)" % NOT_REGULAR, "{packaged} (not found)"]),
    Case("a folder beside and no other bank", ("standard.bnk", "folder"),
         expect=["{folder}/standard.bnk (a folder)", "{packaged} (not found)"]),
    Case("an unreadable bank beside and no other bank", ("standard.bnk", "unreadable"),
         expect=["{folder}/standard.bnk (cannot be read: Permission denied)"],
         needs_permissions=True),
    Case("FLICKBINDER_BANK names nothing, though the package has a bank", named="missing",
         packaged=True,
         expect=["{folder}/standard.bnk (not found)",
                 "{named}, named by FLICKBINDER_BANK (not found)"]),
    Case("FLICKBINDER_BANK names a FIFO", named="fifo",
         expect=["{named}, named by FLICKBINDER_BANK (%s)" % NOT_REGULAR]),
    Case("FLICKBINDER_BANK names a folder", named="folder",
         expect=["{named}, named by FLICKBINDER_BANK (a folder)"]),
    Case("no bank anywhere",
         expect=["{folder}/standard.bnk (not found)", "{packaged} (not found)"]),
]


def lay_out(case, n):
    """The case's files; gives the song's path and the environment's value."""
    root = os.path.join(WORK, "case%d" % n)
    folder = os.path.join(root, "songs")
    os.makedirs(folder)
    os.makedirs(os.path.join(root, "cwd"))
    song = os.path.join(folder, "song.rol")
    shutil.copy(os.path.join(EXAMPLES, "demo.rol"), song)
    if case.beside:
        make(os.path.join(folder, case.beside[0]), case.beside[1])
    named = None
    if case.named:
        named = os.path.join(root, "named.bnk")
        make(named, case.named)
    if os.path.lexists(SONGPLAY_PACKAGED):
        os.remove(SONGPLAY_PACKAGED)
    if case.packaged:
        make(SONGPLAY_PACKAGED, "bank")
    return root, folder, song, named


def run(command, env, cwd):
    try:
        done = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "it did not end in %d s" % TIMEOUT
    return done.returncode, done.stdout + done.stderr


class BankPlaces(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.path.lexists(PLUGIN_PACKAGED):
            raise unittest.SkipTest(PLUGIN_PACKAGED + " is installed on this machine")

    def check_each(self, player):
        for n, case in enumerate(CASES):
            if case.needs_permissions and os.geteuid() == 0:
                continue  # root reads a file whatever its mode
            root, folder, song, named = lay_out(case, n)
            with self.subTest(case.what):
                status, said = player(case, root, song, named)
                self.assertIsNotNone(status, said)
                if case.expect is PLAYS:
                    self.assertEqual(status, 0, said)
                else:
                    self.assertNotEqual(status, 0, said)
                    for fragment in case.expect:
                        self.assertIn(fragment.format(folder=folder, named=named,
                                                      packaged=self.packaged), said)
            shutil.rmtree(root, ignore_errors=True)

    def test_songplay(self):
        self.packaged = SONGPLAY_PACKAGED

        def songplay(case, root, song, named):
            env = dict(os.environ)
            env.pop("FLICKBINDER_BANK", None)
            if named:
                env["FLICKBINDER_BANK"] = named
            # --midi chooses the bank as playing and rendering do, in a moment.
            status, said = run([PROGRAM, "--midi", os.path.join(root, "out.mid"), song], env,
                               os.path.join(root, "cwd"))
            if status not in (None, 0):
                self.assertIn("songplay: no instrument bank: looked for standard.bnk in the "
                              "current folder (not found), ", said)
            return status, said

        self.check_each(songplay)

    def test_gstreamer_element(self):
        self.packaged = PLUGIN_PACKAGED

        def element(case, root, song, named):
            if case.songplay_only:
                return 0, "the plugin's package bank cannot be planted"
            env = dict(GST_ENV)
            if named:
                env["FLICKBINDER_BANK"] = named
            status, said = run([sys.executable, "-c", PLAY_IN_GSTREAMER, song], env, root)
            if status not in (None, 0):
                self.assertIn("No instrument bank for the song: looked for ", said)
            return status, said

        self.check_each(element)


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
