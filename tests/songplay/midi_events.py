#!/usr/bin/python3
"""Lists a MIDI file's events as read by mido, an independent reader, one a
line: track, absolute tick, time in milliseconds from the file's tempo map,
the kind and its values. The first line is the header: type, tracks, ticks
per beat."""
import sys

import mido


def seconds_of(tracks, ticks_per_beat):
    """The file's tempo map, as a function from an absolute tick to seconds."""
    tempo_map = []
    for track in tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                tempo_map.append((tick, msg.tempo))
    tempo_map.sort(key=lambda t: t[0])

    def seconds(tick):
        total, at, tempo = 0.0, 0, 500000
        for change_tick, change_tempo in tempo_map:
            if change_tick > tick:
                break
            total += mido.tick2second(change_tick - at, ticks_per_beat, tempo)
            at, tempo = change_tick, change_tempo
        return total + mido.tick2second(tick - at, ticks_per_beat, tempo)

    return seconds


def main(path):
    midi = mido.MidiFile(path)
    print("header", midi.type, len(midi.tracks), midi.ticks_per_beat)
    seconds = seconds_of(midi.tracks, midi.ticks_per_beat)

    for index, track in enumerate(midi.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            where = "%d %d %.3f" % (index, tick, seconds(tick) * 1000)
            if msg.type in ("note_on", "note_off"):
                print(where, msg.type, msg.channel, msg.note, msg.velocity)
            elif msg.type == "control_change":
                print(where, "cc", msg.channel, msg.control, msg.value)
            elif msg.type == "program_change":
                print(where, "program", msg.channel, msg.program)
            elif msg.type == "pitchwheel":
                print(where, "bend", msg.channel, msg.pitch)
            elif msg.type == "set_tempo":
                print(where, "tempo", msg.tempo)
            elif msg.type in ("track_name", "instrument_name"):
                print(where, msg.type, msg.name)
            elif msg.type == "end_of_track":
                print(where, "end")


if __name__ == "__main__":
    main(sys.argv[1])
