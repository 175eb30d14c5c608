#!/usr/bin/python3
"""Writes the MIDI files songplay --make-rol is tested on, with mido (an
independent writer), and beside each NAME.mid the NAME.expected that the
test reads, so that the test needs no mido:

  length MS             where the file ends (its last event)
  note CH KEY START END one line a note, times in milliseconds, the end
                        where the key is let go or, while the sustain pedal
                        is down, where the pedal is let go

Run from this folder: ./make_fixtures.py
"""
import os
import sys

import mido

# The tempo map is the one the events lister beside the tests reads files with.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from midi_events import seconds_of  # noqa: E402


def expected(midi, path):
    seconds = seconds_of(midi.tracks, midi.ticks_per_beat)
    events = []
    end = 0
    for track in midi.tracks:
        tick = 0
        for order, msg in enumerate(track):
            tick += msg.time
            end = max(end, tick)
            events.append((tick, order, msg))
    events.sort(key=lambda e: (e[0], e[1]))
    sounding, held, pedal, notes = {}, {}, {}, []
    for tick, _, msg in events:
        if msg.type == "note_on" and msg.velocity > 0:
            sounding[(msg.channel, msg.note)] = tick
        elif msg.type in ("note_on", "note_off"):
            start = sounding.pop((msg.channel, msg.note))
            if pedal.get(msg.channel):
                held.setdefault(msg.channel, []).append((msg.note, start))
            else:
                notes.append((msg.channel, msg.note, start, tick))
        elif msg.type == "control_change" and msg.control == 64:
            pedal[msg.channel] = msg.value >= 64
            if msg.value < 64:
                for note, start in held.pop(msg.channel, []):
                    notes.append((msg.channel, note, start, tick))
    with open(path, "w") as out:
        out.write("length %.3f\n" % (seconds(end) * 1000))
        for channel, note, start, stop in sorted(notes, key=lambda n: (n[2], n[0], n[1])):
            out.write("note %d %d %.3f %.3f\n" % (channel, note, seconds(start) * 1000,
                                                   seconds(stop) * 1000))


def timed(messages):
    """Absolute-tick messages as a track with delta times."""
    track = mido.MidiTrack()
    now = 0
    for tick, msg in sorted(messages, key=lambda m: m[0]):
        track.append(msg.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    return track


def type0():
    """One track: a piano on the sustain pedal, a bass, drums, a viola, a
    square lead and a named flute; running status throughout (mido writes it
    between messages of one status), three tempo changes on a 96-tick beat."""
    q = 96
    m = [(0, mido.MetaMessage("set_tempo", tempo=500000)),
         (8 * q, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(90))),
         (16 * q, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(140))),
         (24 * q, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(75)))]
    m += [(0, mido.Message("program_change", channel=0, program=0)),
          (0, mido.Message("program_change", channel=1, program=33)),
          (0, mido.Message("program_change", channel=2, program=41)),
          (0, mido.Message("program_change", channel=3, program=80)),
          (0, mido.MetaMessage("channel_prefix", channel=4)),
          (0, mido.MetaMessage("instrument_name", name="FLUTE")),
          (0, mido.Message("program_change", channel=4, program=0))]
    # Piano: arpeggios held by the pedal for a bar at a time.
    for bar in range(8):
        at = bar * 4 * q
        m.append((at, mido.Message("control_change", channel=0, control=64, value=127)))
        for i, key in enumerate((60, 64, 67)):
            m.append((at + i * q, mido.Message("note_on", channel=0, note=key, velocity=90)))
            m.append((at + i * q + q // 2, mido.Message("note_off", channel=0, note=key)))
        m.append((at + 4 * q - q // 4, mido.Message("control_change", channel=0, control=64,
                                                    value=0)))
    for beat in range(32):
        key = 36 + (beat % 4) * 2
        m.append((beat * q, mido.Message("note_on", channel=1, note=key, velocity=100)))
        m.append((beat * q + q - 8, mido.Message("note_on", channel=1, note=key, velocity=0)))
    for eighth in range(64):
        at = eighth * q // 2
        m.append((at, mido.Message("note_on", channel=9, note=42, velocity=70)))
        m.append((at + 10, mido.Message("note_off", channel=9, note=42)))
        if eighth % 4 == 0:
            m.append((at, mido.Message("note_on", channel=9, note=36, velocity=120)))
            m.append((at + 20, mido.Message("note_off", channel=9, note=36)))
        if eighth % 4 == 2:
            m.append((at, mido.Message("note_on", channel=9, note=39, velocity=100)))
            m.append((at + 20, mido.Message("note_off", channel=9, note=39)))
    m.append((0, mido.Message("note_on", channel=9, note=49, velocity=110)))
    m.append((q, mido.Message("note_off", channel=9, note=49)))
    for i, key in enumerate((48, 50, 47, 45)):
        m.append((28 * q + i * q // 3, mido.Message("note_on", channel=9, note=key, velocity=90)))
        m.append((28 * q + i * q // 3 + 16, mido.Message("note_off", channel=9, note=key)))
    for half in range(16):
        for channel, key in ((2, 72 + half % 5), (3, 79 - half % 7), (4, 84 + half % 3)):
            if channel == 4 and half < 8:
                continue
            m.append((half * 2 * q + q // 3, mido.Message("note_on", channel=channel, note=key,
                                                            velocity=80)))
            m.append((half * 2 * q + q + q // 3, mido.Message("note_off", channel=channel,
                                                                note=key)))
    midi = mido.MidiFile(type=0, ticks_per_beat=q)
    midi.tracks.append(timed(m))
    return midi


def type1():
    """Sixteen channels on tracks of their own: chords of more notes than the
    six melodic voices of a percussive song, pitch bends after a bend range
    of 12 half-tones set by RPN 0, expression and volume, drums, tempo
    changes on a tempo track, on a 480-tick beat with triplets."""
    q = 480
    tempo = [(0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(100))),
             (0, mido.MetaMessage("track_name", name="Tempo")),
             (6 * q, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(128))),
             (12 * q, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(64)))]
    midi = mido.MidiFile(type=1, ticks_per_beat=q)
    midi.tracks.append(timed(tempo))
    for channel in range(16):
        m = [(0, mido.MetaMessage("track_name", name="Channel %d" % (channel + 1)))]
        if channel == 9:
            for beat in range(16):
                for third in range(3):
                    at = beat * q + third * q // 3
                    m.append((at, mido.Message("note_on", channel=9, note=42, velocity=60)))
                    m.append((at + 30, mido.Message("note_off", channel=9, note=42)))
                key = 36 if beat % 2 == 0 else 38
                m.append((beat * q, mido.Message("note_on", channel=9, note=key, velocity=110)))
                m.append((beat * q + 60, mido.Message("note_off", channel=9, note=key)))
            midi.tracks.append(timed(m))
            continue
        m.append((0, mido.Message("program_change", channel=channel, program=(channel * 8) % 112)))
        m.append((0, mido.Message("control_change", channel=channel, control=7, value=100)))
        if channel == 0:
            m += [(0, mido.Message("control_change", channel=0, control=101, value=0)),
                  (0, mido.Message("control_change", channel=0, control=100, value=0)),
                  (0, mido.Message("control_change", channel=0, control=6, value=12)),
                  (0, mido.Message("control_change", channel=0, control=38, value=0))]
            for step in range(24):
                m.append((8 * q + step * 20, mido.Message("pitchwheel", channel=0,
                                                            pitch=step * 300)))
            m.append((10 * q, mido.Message("pitchwheel", channel=0, pitch=0)))
            for step in range(8):
                m.append((2 * q + step * q // 4, mido.Message("control_change", channel=0,
                                                                control=11, value=127 - step * 10)))
        # Every channel plays on the same beats: far more notes than voices.
        for beat in range(0, 16, 2):
            key = 48 + channel * 2 + (beat // 2) % 3
            start = beat * q + (q // 3 if channel % 3 == 1 else 0)
            m.append((start, mido.Message("note_on", channel=channel, note=key, velocity=96)))
            m.append((start + 2 * q - q // 3, mido.Message("note_off", channel=channel, note=key)))
        midi.tracks.append(timed(m))
    return midi


def main():
    for name, make in (("type0", type0), ("type1", type1)):
        midi = make()
        midi.save(name + ".mid")
        expected(mido.MidiFile(name + ".mid"), name + ".expected")


if __name__ == "__main__":
    main()
