#!/usr/bin/python3
"""The ROL song element under a player's threads: queries while the pipeline
stops and starts, flushing seeks while the song arrives and while it plays,
seeks during NULL/PLAYING cycles, each in three pipelines at once. Run against
the element's sanitized copy in a host with the sanitizer's runtime preloaded:
a use after free, a race on freed memory or undefined behaviour ends the
process with the sanitizer's report. Every scenario is bounded in count, and
a watchdog ends the process with every thread's stack if one hangs.

Usage: gst_threads_test.py PLUGIN_DIR EXAMPLES_DIR
"""

import faulthandler
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import unittest

PLUGIN_DIR, EXAMPLES = sys.argv[1:3]
del sys.argv[1:3]

# Far above what the scenarios take under the sanitizers, far below ctest's
# limit: a hang shows where every thread stood.
faulthandler.dump_traceback_later(240, exit=True)

WORK = tempfile.mkdtemp(prefix="gst-threads-")
os.environ["GST_PLUGIN_PATH"] = PLUGIN_DIR
os.environ["GST_PLUGIN_SYSTEM_PATH"] = "/usr/lib/x86_64-linux-gnu/gstreamer-1.0"
os.environ["GST_REGISTRY"] = os.path.join(WORK, "registry.bin")
os.environ["FLICKBINDER_BANK"] = os.path.join(WORK, "no-such-folder", "standard.bnk")

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

Gst.init(None)

FOLDER = os.path.join(WORK, "songs")
os.makedirs(FOLDER)
SONG = os.path.join(FOLDER, "demo.rol")
shutil.copy(os.path.join(EXAMPLES, "demo.rol"), SONG)
shutil.copy(os.path.join(EXAMPLES, "standard.bnk"), os.path.join(FOLDER, "standard.bnk"))

WAIT = 30 * Gst.SECOND  # for one preroll or one end, under the sanitizers


class Pipeline:
    """filesrc ! [queue !] fbroldec ! fakesink, its errors gathered from
    whichever thread posts them."""

    def __init__(self, queue=False, sync=False):
        between = "queue ! " if queue else ""
        self.pipeline = Gst.parse_launch(
            f"filesrc location={SONG} ! {between}fbroldec name=dec ! "
            f"fakesink name=out sync={'true' if sync else 'false'}")
        self.dec = self.pipeline.get_by_name("dec")
        self.src = self.dec.get_static_pad("src")
        self.errors = []
        bus = self.pipeline.get_bus()
        bus.enable_sync_message_emission()
        bus.connect("sync-message::error",
                    lambda _, msg: self.errors.append(msg.parse_error()[0].message))

    def settle(self, state):
        """Sets a state and waits for it; the result of the change."""
        self.pipeline.set_state(state)
        return self.pipeline.get_state(WAIT)[0]

    def seek_event(self, seconds):
        return Gst.Event.new_seek(1.0, Gst.Format.TIME, Gst.SeekFlags.FLUSH, Gst.SeekType.SET,
                                  int(seconds * Gst.SECOND), Gst.SeekType.NONE, -1)

    def wait_end(self, seqnum):
        """The end of the stream a seek started (earlier seeks' ends are
        passed over), or an error."""
        while True:
            msg = self.pipeline.get_bus().timed_pop_filtered(
                WAIT, Gst.MessageType.EOS | Gst.MessageType.ERROR)
            if msg is None or msg.type == Gst.MessageType.ERROR or msg.get_seqnum() == seqnum:
                return None if msg is None else msg.type

    def close(self):
        self.pipeline.set_state(Gst.State.NULL)


class Hammer(threading.Thread):
    """Runs `work` over and over from a thread of its own until stopped;
    an exception it raises is kept for the test to report."""

    def __init__(self, work):
        super().__init__(daemon=True)
        self.work = work
        self.stopped = threading.Event()
        self.calls = 0
        self.failure = None

    def run(self):
        try:
            while not self.stopped.is_set():
                self.work()
                self.calls += 1
        except Exception as e:  # noqa: BLE001  (reported by the test)
            self.failure = e

    def finish(self):
        self.stopped.set()
        self.join(WAIT / Gst.SECOND)
        assert not self.is_alive(), "a hammering thread hangs"
        if self.failure is not None:
            raise self.failure
        return self.calls


def in_three_pipelines(scenario):
    """The scenario in three pipelines at once, each from its own thread."""
    failures = []

    def run(index):
        try:
            scenario(index)
        except Exception as e:  # noqa: BLE001
            failures.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]


def song_length():
    p = Pipeline()
    assert p.settle(Gst.State.PAUSED) == Gst.StateChangeReturn.SUCCESS, p.errors
    ok, length = p.dec.query_duration(Gst.Format.TIME)
    p.close()
    assert ok and length > 0
    return length


class Threads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The sanitized copy, not a plugin of the same name installed on the system.
        plugin = Gst.Registry.get().find_plugin("flickbinder")
        assert os.path.realpath(os.path.dirname(plugin.get_filename())) == \
            os.path.realpath(PLUGIN_DIR), \
            plugin.get_filename()
        cls.length = song_length()

    def check_answers(self, dec):
        """A position and a length, when the element answers, are the song's."""
        ok, position = dec.query_position(Gst.Format.TIME)
        if ok:
            self.assertGreaterEqual(position, 0)
            self.assertLessEqual(position, self.length)
        ok, length = dec.query_duration(Gst.Format.TIME)
        if ok:
            self.assertEqual(length, self.length)
        query = Gst.Query.new_seeking(Gst.Format.TIME)
        if dec.query(query):
            _, seekable, start, end = query.parse_seeking()
            self.assertTrue(seekable)
            self.assertIn(end, (-1, self.length))

    def test_queries_while_the_pipeline_stops_and_starts(self):
        def scenario(index):
            p = Pipeline(queue=index == 1)
            # Two players' worth of polling: the position and the length, as
            # a player's progress bar asks for them.
            askers = [Hammer(lambda: self.check_answers(p.dec)) for _ in range(2)]
            for asker in askers:
                asker.start()
            try:
                for cycle in range(300):
                    # Mostly back down at once, the song still arriving or
                    # just in; now and then after a whole preroll.
                    if cycle % 10 == 0:
                        self.assertEqual(p.settle(Gst.State.PAUSED),
                                         Gst.StateChangeReturn.SUCCESS, p.errors)
                    else:
                        self.assertNotEqual(p.pipeline.set_state(Gst.State.PAUSED),
                                            Gst.StateChangeReturn.FAILURE)
                    self.assertEqual(p.settle(Gst.State.READY), Gst.StateChangeReturn.SUCCESS)
            finally:
                asked = [asker.finish() for asker in askers]
                p.close()
            self.assertGreater(min(asked), 0)
            self.assertEqual(p.errors, [])
        in_three_pipelines(scenario)

    def test_flushing_seeks_while_the_song_arrives(self):
        def scenario(index):
            p = Pipeline(queue=index == 1)
            rng = random.Random(index)
            # Alternately through the pipeline, as a player seeks, and at the
            # element's pad, as a streaming thread downstream would.
            turn = [0]

            def seek():
                turn[0] += 1
                at = rng.uniform(0, self.length / Gst.SECOND)
                if turn[0] % 2:
                    p.pipeline.seek_simple(Gst.Format.TIME, Gst.SeekFlags.FLUSH,
                                           int(at * Gst.SECOND))
                else:
                    p.src.send_event(p.seek_event(at))
                self.check_answers(p.dec)
            seeker = Hammer(seek)
            seeker.start()
            try:
                for _ in range(40):
                    self.assertEqual(p.settle(Gst.State.PAUSED),
                                     Gst.StateChangeReturn.SUCCESS, p.errors)
                    self.assertEqual(p.settle(Gst.State.NULL), Gst.StateChangeReturn.SUCCESS)
            finally:
                seeker.finish()
                p.close()
            self.assertEqual(p.errors, [])
        in_three_pipelines(scenario)

    def test_flushing_seeks_while_playing_then_the_song_ends(self):
        def scenario(index):
            p = Pipeline()
            rng = random.Random(10 + index)
            self.assertEqual(p.settle(Gst.State.PLAYING), Gst.StateChangeReturn.SUCCESS)
            asker = Hammer(lambda: self.check_answers(p.dec))
            asker.start()
            try:
                for turn in range(60):
                    at = rng.uniform(0, self.length / Gst.SECOND - 1)
                    if turn % 2:
                        self.assertTrue(p.src.send_event(p.seek_event(at)))
                    else:
                        self.assertTrue(p.pipeline.seek_simple(
                            Gst.Format.TIME, Gst.SeekFlags.FLUSH, int(at * Gst.SECOND)))
                # Still whole: from a second before the end, it plays to the end.
                last = p.seek_event((self.length - Gst.SECOND) / Gst.SECOND)
                seqnum = last.get_seqnum()
                self.assertTrue(p.pipeline.send_event(last))
                self.assertEqual(p.wait_end(seqnum), Gst.MessageType.EOS, p.errors)
                ok, position = p.dec.query_position(Gst.Format.TIME)
                self.assertTrue(ok)
                self.assertEqual(position, self.length)
            finally:
                asker.finish()
                p.close()
            self.assertEqual(p.errors, [])
        in_three_pipelines(scenario)

    def test_seeks_while_the_pipeline_starts_and_stops(self):
        def scenario(index):
            p = Pipeline(queue=index == 1, sync=index == 2)
            rng = random.Random(20 + index)
            seeker = Hammer(lambda: p.src.send_event(
                p.seek_event(rng.uniform(0, self.length / Gst.SECOND))))
            seeker.start()
            try:
                for _ in range(40):
                    self.assertNotEqual(p.pipeline.set_state(Gst.State.PLAYING),
                                        Gst.StateChangeReturn.FAILURE)
                    time.sleep(rng.uniform(0, 0.02))
                    self.assertEqual(p.settle(Gst.State.NULL), Gst.StateChangeReturn.SUCCESS)
            finally:
                seeker.finish()
                p.close()
            self.assertEqual(p.errors, [])
        in_three_pipelines(scenario)


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
