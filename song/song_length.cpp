/*
 * Measures how long a song plays without playing it: opens the file, reads its layout, drains
 * voice 0's tempo track into tempo changes, then converts the longest played note track from ticks
 * to seconds through a tempo map. The file is closed once it has opened, whether or not its layout
 * read.
 */
#include "song/song_length.h"

#include <algorithm>
#include <vector>

#include "song/scheduler.h"
#include "song/song_file.h"
#include "song/tempo_map.h"

namespace song {

namespace {

// The tempo the driver is given for a tempo event, as the player computes it.
int TempoOf(int base, float multiple) {
  return static_cast<int16_t>((base * FloatToFixed(multiple)) >> 7);
}

}  // namespace

SongMeasure MeasureSong(platform::Dos& dos, const std::string& path) {
  SongMeasure m;
  SongReader reader(dos);
  SongFile song;
  song.name = path;
  m.dos_error = dos.Open(path, platform::OpenMode::kRead, &song.handle);
  if (m.dos_error != platform::dos_error::kOk) return m;
  m.readable = reader.ReadSongLayout(song);
  if (m.readable) {
    const int base = FloatToFixed(song.header.BaseTempo()) >> 7;
    std::vector<TempoChange> changes;
    int16_t time = 0;
    while (reader.PeekEventTime(0, EventKind::kTempo, &time)) {
      const EventRecord record = reader.TakeEvent(0, EventKind::kTempo);
      // Only voice 0 carries tempo events; a failed refill ends the loop here.
      if (record == nullptr) break;
      changes.push_back({EventTime(record), TempoOf(base, EventValue(record))});
    }
    // A tempo refill that failed mid-loop marks the song unreadable even though its layout read.
    m.readable = !reader.TrackGivenUp();
    // A nine-voice song drops voices 9 and 10 unplayed.
    const int voices = song.header.VoiceMode() == 0 ? kVoiceCount : 9;
    int total = 0;
    // The song's length in ticks is that of its longest note track among the voices that play.
    for (int v = 0; v < voices; ++v) total = std::max<int>(total, reader.Voice(v).note_total);
    m.seconds = TempoMap(std::move(changes)).Seconds(total, song.header.TimeBase(), base);
  }
  dos.Close(song.handle);
  return m;
}

}  // namespace song
