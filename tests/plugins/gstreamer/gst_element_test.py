#!/usr/bin/python3
"""The ROL song plugin as media players meet it: found by GStreamer, the song's
type recognised, decoded through decodebin or directly to the samples
fb-songplay --wav writes, its length told before playing, seeks chased, bank
errors reported as GStreamer errors, several pipelines at once.

Usage: gst_element_test.py PLUGIN_DIR SONGPLAY EXAMPLES_DIR MIME_XML
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import wave
import xml.etree.ElementTree as ElementTree

PLUGIN_DIR, SONGPLAY, EXAMPLES, MIME_XML = sys.argv[1:5]
del sys.argv[1:5]

WORK = tempfile.mkdtemp(prefix="gst-rol-")
os.environ["GST_PLUGIN_PATH"] = PLUGIN_DIR
os.environ["GST_PLUGIN_SYSTEM_PATH"] = "/usr/lib/x86_64-linux-gnu/gstreamer-1.0"
os.environ["GST_REGISTRY"] = os.path.join(WORK, "registry.bin")
# The packaged bank, where the build's plugin looks when the song has none beside it.
os.environ["FLICKBINDER_BANK"] = os.path.join(WORK, "no-such-folder", "standard.bnk")

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
from gi.repository import Gst, GstApp  # noqa: E402,F401

Gst.init(None)

RATE = 44100


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        data = w.readframes(w.getnframes())
    return list(struct.unpack("<%dh" % (len(data) // 2), data))


def songplay_wav(song, bank):
    out = os.path.join(WORK, "songplay.wav")
    subprocess.run([SONGPLAY, "--bank", bank, "--wav", out, song], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_wav(out)


def run_pipeline(description, seek_to=None, timeout=60):
    """Runs a pipeline ending in an appsink named out; gives (samples, first pts,
    error text)."""
    pipeline = Gst.parse_launch(description)
    sink = pipeline.get_by_name("out")
    samples = bytearray()
    first_pts = [None]

    def on_sample(appsink):
        sample = appsink.emit("pull-sample")
        buf = sample.get_buffer()
        if first_pts[0] is None:
            first_pts[0] = buf.pts
        samples.extend(buf.extract_dup(0, buf.get_size()))
        return Gst.FlowReturn.OK

    if sink is not None:
        sink.set_property("emit-signals", True)
        sink.set_property("sync", False)
        sink.connect("new-sample", on_sample)
    bus = pipeline.get_bus()
    error = None
    if seek_to is not None:
        pipeline.set_state(Gst.State.PAUSED)
        msg = bus.timed_pop_filtered(timeout * Gst.SECOND,
                                     Gst.MessageType.ASYNC_DONE | Gst.MessageType.ERROR)
        if msg.type == Gst.MessageType.ERROR:
            error = msg.parse_error()[0].message
        else:
            samples.clear()
            first_pts[0] = None
            assert pipeline.seek_simple(Gst.Format.TIME,
                                        Gst.SeekFlags.FLUSH | Gst.SeekFlags.ACCURATE,
                                        int(seek_to * Gst.SECOND))
    if error is None:
        pipeline.set_state(Gst.State.PLAYING)
        msg = bus.timed_pop_filtered(timeout * Gst.SECOND,
                                     Gst.MessageType.EOS | Gst.MessageType.ERROR)
        assert msg is not None, "the pipeline neither ended nor failed"
        if msg.type == Gst.MessageType.ERROR:
            error = msg.parse_error()[0].message
    pipeline.set_state(Gst.State.NULL)
    values = list(struct.unpack("<%dh" % (len(samples) // 2), bytes(samples)))
    return values, first_pts[0], error


def typefind(path):
    return subprocess.run(["gst-typefind-1.0", path], capture_output=True, text=True).stdout


def with_base_tempo(song, tempo):
    body = bytearray(song)
    struct.pack_into("<f", body, 197, tempo)
    return bytes(body)


def voice_zero(song):
    """Where the first tempo event, the first voice's first note and its first
    instrument event lie."""
    tempo_count = struct.unpack_from("<h", song, 201)[0]
    tempo_events = 203
    notes = tempo_events + 6 * max(tempo_count, 1) + 15 + 2
    total, p = struct.unpack_from("<h", song, notes - 2)[0], notes
    while total > 0:
        total -= struct.unpack_from("<h", song, p + 2)[0]
        p += 4
    return tempo_events, notes, p + 15 + 2


CAPS = "audio/x-raw,format=S16LE,rate=44100,channels=1"


class Element(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(WORK, "songs")
        os.makedirs(cls.folder, exist_ok=True)
        cls.song = os.path.join(cls.folder, "demo.rol")
        shutil.copy(os.path.join(EXAMPLES, "demo.rol"), cls.song)
        cls.bank = os.path.join(cls.folder, "standard.bnk")
        shutil.copy(os.path.join(EXAMPLES, "standard.bnk"), cls.bank)
        cls.reference = songplay_wav(cls.song, cls.bank)
        cls.whole, _, error = run_pipeline(
            f"filesrc location={cls.song} ! decodebin ! {CAPS} ! appsink name=out")
        assert error is None, error

    def test_inspect_lists_the_decoder_and_type(self):
        out = subprocess.run(["gst-inspect-1.0", "flickbinder"], capture_output=True,
                             text=True).stdout
        self.assertIn("fbroldec", out)
        self.assertIn("audio/x-rol", out)

    def test_the_desktop_names_the_type_the_plugin_gives(self):
        names = [t.get("type") for t in ElementTree.parse(MIME_XML).getroot()]
        self.assertEqual(names, ["audio/x-rol"])
        self.assertIn(self.song + " - audio/x-rol", typefind(self.song))

    def test_songs_of_any_base_tempo_are_found_and_play_as_songplay_plays_them(self):
        # songplay takes the header's tempo as it comes; so must the type finder,
        # or players say they cannot tell what the file is.
        with open(self.song, "rb") as f:
            data = f.read()
        for tempo in (0.0, -132.0, float("nan"), 1e-6, 1e-45, float("inf"), 1e30):
            with self.subTest(tempo=tempo):
                path = os.path.join(self.folder, "tempo.rol")
                with open(path, "wb") as f:
                    f.write(with_base_tempo(data, tempo))
                self.assertIn(path + " - audio/x-rol", typefind(path))
                got, _, error = run_pipeline(
                    f"filesrc location={path} ! decodebin ! {CAPS} ! appsink name=out")
                self.assertIsNone(error)
                reference = songplay_wav(path, self.bank)
                self.assertGreater(len(reference), RATE)
                self.assertEqual(got, reference)

    def test_files_that_are_not_songs_are_never_taken(self):
        with open(self.song, "rb") as f:
            data = f.read()
        # Each breaks one of the limits the structure keeps, with a base tempo
        # that no longer counts against it.
        song = bytearray(with_base_tempo(data, 0.0))
        tempo_events, notes, instruments = voice_zero(song)

        def changed(offset, packed):
            body = bytearray(song)
            body[offset:offset + len(packed)] = packed
            return body

        nan = struct.pack("<f", float("nan"))
        cases = {
            "cut.rol": song[:-300],  # the tracks run past the end
            "longer.rol": song + bytes(100),  # the file goes on after them
            "no-time-base.rol": changed(44, struct.pack("<h", 0)),
            "slow-time-base.rol": changed(44, struct.pack("<h", 1001)),
            "voice-mode.rol": changed(53, b"\2"),
            "tempo-event.rol": changed(tempo_events + 2, nan),
            "high-note.rol": changed(notes, struct.pack("<h", 128)),
            "no-duration.rol": changed(notes + 2, struct.pack("<h", 0)),
            "instrument.rol": changed(instruments + 2, b"\x01"),
            "zeros.rol": bytes(len(song)),
            "noise.rol": bytes((i * 37 + 11) % 251 for i in range(len(song))),
            "empty.rol": b"",
        }
        with open(os.path.join(WORK, "songplay.wav"), "rb") as f:
            cases["sound.wav"] = f.read()
        for name, body in cases.items():
            path = os.path.join(WORK, name)
            with open(path, "wb") as f:
                f.write(body)
            self.assertNotIn("audio/x-rol", typefind(path), name)

    def test_decodebin_gives_the_samples_songplay_writes(self):
        # The whole file, ring-out and end included.
        self.assertGreater(len(self.reference), RATE)
        self.assertEqual(len(self.whole), len(self.reference))
        self.assertEqual(self.whole, self.reference)

    def test_gst_launch_writes_the_file_songplay_writes(self):
        out = os.path.join(WORK, "launched.wav")
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={self.song}", "!",
                        "decodebin", "!", "audioconvert", "!", "wavenc", "!", "filesink",
                        f"location={out}"], check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(read_wav(out), self.reference)

    def test_a_queue_before_the_decoder_gives_the_same(self):
        pushed, _, error = run_pipeline(
            f"filesrc location={self.song} ! queue ! fbroldec ! {CAPS} ! appsink name=out")
        self.assertIsNone(error)
        self.assertEqual(pushed, self.whole)

    def test_a_stream_without_location_takes_the_packaged_bank(self):
        env = dict(os.environ, FLICKBINDER_BANK=self.bank)
        out = os.path.join(WORK, "fd.wav")
        with open(self.song, "rb") as song:
            subprocess.run(["gst-launch-1.0", "-q", "fdsrc", "fd=0", "!", "fbroldec", "!",
                            "wavenc", "!", "filesink", f"location={out}"], stdin=song,
                           env=env, check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(read_wav(out), self.whole)

    def test_discoverer_reports_the_length_of_the_stream(self):
        out = subprocess.run(["gst-discoverer-1.0", self.song], capture_output=True,
                             text=True).stdout
        line = next(l for l in out.splitlines() if "Duration" in l)
        h, m, s = line.split(": ", 1)[1].strip().split(":")
        told = int(h) * 3600 + int(m) * 60 + float(s)
        self.assertAlmostEqual(told, len(self.whole) / RATE, delta=0.010)
        self.assertIn("Seekable: yes", out)

    def test_a_seek_starts_where_asked_and_later_matches_a_render_from_the_start(self):
        for seconds in (3.0, 7.25):
            got, pts, error = run_pipeline(
                f"filesrc location={self.song} ! decodebin ! {CAPS} ! appsink name=out",
                seek_to=seconds)
            self.assertIsNone(error)
            self.assertEqual(pts, int(seconds * Gst.SECOND), seconds)
            start = round(seconds * RATE)
            self.assertEqual(len(got), len(self.whole) - start)
            # Once the notes that were sounding at the seek have ended, the
            # render is the one from the start, sample for sample.
            later = 3 * RATE
            self.assertEqual(got[later:later + 2 * RATE],
                             self.whole[start + later:start + later + 2 * RATE], seconds)
            # And the first second is music, not silence: the notes that were
            # sounding start at the seek point.
            self.assertGreater(max(abs(v) for v in got[:RATE]), 1000)
            first = [a - b for a, b in zip(got[:RATE], self.whole[start:start + RATE])]
            print("seek to %.2f s: first second against a render from the start: "
                  "max |difference| %d, RMS difference %.1f (RMS of the music %.1f)" % (
                      seconds, max(abs(d) for d in first),
                      (sum(d * d for d in first) / RATE) ** 0.5,
                      (sum(v * v for v in self.whole[start:start + RATE]) / RATE) ** 0.5),
                  file=sys.stderr)

    def test_several_pipelines_play_at_once(self):
        results = [None] * 3

        def play(i):
            results[i] = run_pipeline(
                f"filesrc location={self.song} ! decodebin ! {CAPS} ! appsink name=out")

        threads = [threading.Thread(target=play, args=(i,)) for i in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for samples, _, error in results:
            self.assertIsNone(error)
            self.assertEqual(samples, self.whole)

    def test_bank_and_song_errors_are_gstreamer_errors(self):
        lonely = os.path.join(WORK, "lonely")
        os.makedirs(lonely, exist_ok=True)
        song = os.path.join(lonely, "demo.rol")
        shutil.copy(self.song, song)
        _, _, error = run_pipeline(
            f"filesrc location={song} ! fbroldec ! fakesink")
        self.assertIn(os.path.join(lonely, "standard.bnk"), error)
        self.assertIn(os.environ["FLICKBINDER_BANK"], error)

        with open(os.path.join(lonely, "STANDARD.BNK"), "wb") as f:
            f.write(b"not a bank at all, just words")
        _, _, error = run_pipeline(f"filesrc location={song} ! fbroldec ! fakesink")
        self.assertIn("not an instrument bank", error)

        broken = os.path.join(self.folder, "broken.rol")
        with open(broken, "wb") as f:
            f.write(b"\0" * 100)  # shorter than a header
        _, _, error = run_pipeline(f"filesrc location={broken} ! fbroldec ! fakesink")
        self.assertIn("not a ROL song", error)


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
