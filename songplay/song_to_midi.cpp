#include "songplay/song_to_midi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/host/replace_file.h"
#include "platform/path_names.h"
#include "song/song_file.h"
#include "songplay/bank_search.h"
#include "songplay/general_midi.h"
#include "songplay/midi_file.h"
#include "songplay/output_checks.h"
#include "songplay/player.h"

namespace songplay {

namespace {

using sounddrv::Beats;

constexpr int kDrumChannel = 9;  // channel 10 as musicians count
constexpr int kFirstDrumVoice = 6;
constexpr double kMicrosecondsPerMinute = 60e6;
constexpr int kDefaultTempo = sounddrv::kDefaultTempo;
// The slowest tempo, in beats a minute, whose beat a tempo event can hold
// (at most 16.7 s). A song with a slower one is written with four ticks of
// the file to each tick of the song, and tempos four times as fast.
constexpr int kSlowestTempoEvent = 4;
constexpr int kSlowTickScale = 4;

// At one tick a note ends before anything else happens, and a note starts
// after the instrument, volume and bend of that tick, as the player gives
// them. The driver counts a note's start by adding up lengths in beats that
// are not exact on a grid such as three ticks a beat, so a note may come a
// hair before a change of its own tick: in the file both are at that tick.
constexpr int kRankNoteOff = 0;
constexpr int kRankEvent = 1;
constexpr int kRankNoteOn = 2;

constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kPitchWheel = 0xE0;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kChannelVolume = 7;
constexpr uint8_t kDataEntry = 6;
constexpr uint8_t kDataEntryFine = 38;
constexpr uint8_t kRpnFine = 100;
constexpr uint8_t kRpnCoarse = 101;
constexpr uint8_t kRpnNone = 127;
constexpr int kWheelCentre = 8192;
constexpr int kWheelTop = 16383;

const char* DrumName(int voice) {
  static const char* const kNames[] = {"bass drum", "snare drum", "tom-tom", "cymbal", "hi-hat"};
  return kNames[voice - kFirstDrumVoice];
}

uint8_t Data(long v) {
  return static_cast<uint8_t>(std::clamp<long>(v, 0, 127));
}

class TickScale {
 public:
  TickScale(int ticks_per_beat, int scale) : ticks_per_beat_(ticks_per_beat), scale_(scale) {}
  int64_t operator()(Beats beats) const {
    __extension__ typedef __int128 Wide;
    const Wide ticks = (static_cast<Wide>(beats) * ticks_per_beat_ +
                        (Wide{1} << (sounddrv::kBeatFractionBits - 1))) >>
                       sounddrv::kBeatFractionBits;
    return static_cast<int64_t>(ticks) * scale_;
  }

 private:
  int ticks_per_beat_;
  int scale_;
};

Beats NoteEnd(const NotatedEvent& note) {
  Beats end = 0;
  if (__builtin_add_overflow(note.time, note.length, &end))
    return std::numeric_limits<Beats>::max();
  return end;
}

MidiTrack TempoTrack(std::vector<NotatedTempo> tempo, const std::string& title,
                     const TickScale& tick, int scale) {
  MidiTrack track;
  track.AddText(0, kRankEvent, kMetaTrackName, title);
  std::stable_sort(tempo.begin(), tempo.end(),
                   [](const NotatedTempo& a, const NotatedTempo& b) { return a.time < b.time; });
  // Until the song's first tempo, the driver keeps its own.
  if (tempo.empty() || tempo.front().time > 0) tempo.insert(tempo.begin(), {0, kDefaultTempo});
  for (const NotatedTempo& t : tempo) {
    track.AddTempo(tick(t.time), kRankEvent,
                   static_cast<uint32_t>(std::lround(kMicrosecondsPerMinute / (t.bpm * scale))));
  }
  return track;
}

std::string VoiceTrackName(int voice, bool drum, const std::vector<NotatedEvent>& events) {
  std::string name = "Voice " + std::to_string(voice);
  if (drum) name += std::string(" (") + DrumName(voice) + ")";
  std::vector<std::string> instruments;
  for (const NotatedEvent& e : events) {
    if (e.kind != NotatedKind::kInstrument || e.instrument.empty()) continue;
    if (std::find(instruments.begin(), instruments.end(), e.instrument) == instruments.end()) {
      instruments.push_back(e.instrument);
    }
  }
  for (size_t i = 0; i < instruments.size(); ++i) name += (i == 0 ? ": " : ", ") + instruments[i];
  return name;
}

// Half-tones the pitch wheel reaches either way: enough for every bend of
// the voice, whole half-tones, at least the one the wheel has by default.
int BendRange(const std::vector<NotatedEvent>& events) {
  double widest = 0;
  for (const NotatedEvent& e : events) {
    if (e.kind == NotatedKind::kBend) widest = std::max(widest, std::abs(e.bend));
  }
  return std::max(2, static_cast<int>(std::ceil(widest)));
}

bool HasBends(const std::vector<NotatedEvent>& events) {
  return std::any_of(events.begin(), events.end(),
                     [](const NotatedEvent& e) { return e.kind == NotatedKind::kBend; });
}

MidiTrack VoiceTrack(int voice, bool drum, std::vector<NotatedEvent> events,
                     const TickScale& tick) {
  // The driver sounds a voice's events in time order, those of one time in
  // the order it was given them.
  std::stable_sort(events.begin(), events.end(),
                   [](const NotatedEvent& a, const NotatedEvent& b) { return a.time < b.time; });
  const uint8_t channel = drum ? kDrumChannel : static_cast<uint8_t>(voice);
  auto control = [&](std::vector<uint8_t>& out, uint8_t number, long value) {
    out.insert(out.end(), {static_cast<uint8_t>(kControlChange | channel), number, Data(value)});
  };
  MidiTrack track;
  track.AddText(0, kRankEvent, kMetaTrackName, VoiceTrackName(voice, drum, events));
  // Drums share their channel: their volume goes into each note's velocity,
  // and the channel's controls stay as the synthesiser has them.
  const int range = BendRange(events);
  if (!drum) {
    std::vector<uint8_t> start;
    control(start, kChannelVolume, 127);  // the driver starts every voice at full volume
    if (HasBends(events)) {
      control(start, kRpnCoarse, 0);
      control(start, kRpnFine, 0);
      control(start, kDataEntry, range);
      control(start, kDataEntryFine, 0);
      control(start, kRpnCoarse, kRpnNone);
      control(start, kRpnFine, kRpnNone);
    }
    // Each message a MIDI event of its own.
    for (size_t i = 0; i < start.size(); i += 3) {
      track.Add(0, kRankEvent, {start[i], start[i + 1], start[i + 2]});
    }
  }
  double volume = 1.0;
  for (const NotatedEvent& e : events) {
    const int64_t at = tick(e.time);
    switch (e.kind) {
      case NotatedKind::kInstrument:
        if (e.instrument.empty()) break;
        track.AddText(at, kRankEvent, kMetaInstrumentName, e.instrument);
        if (!drum) {
          track.Add(at, kRankEvent,
                    {static_cast<uint8_t>(kProgramChange | channel),
                     static_cast<uint8_t>(GeneralMidiProgram(e.instrument))});
        }
        break;
      case NotatedKind::kVolume:
        volume = e.volume;
        if (!drum) {
          std::vector<uint8_t> bytes;
          control(bytes, kChannelVolume, std::lround(127 * e.volume));
          track.Add(at, kRankEvent, std::move(bytes));
        }
        break;
      case NotatedKind::kBend:
        if (!drum) {
          const int wheel = std::clamp<int>(
              kWheelCentre + static_cast<int>(std::lround(e.bend / range * kWheelCentre)), 0,
              kWheelTop);
          track.Add(at, kRankEvent,
                    {static_cast<uint8_t>(kPitchWheel | channel),
                     static_cast<uint8_t>(wheel & 0x7F), static_cast<uint8_t>(wheel >> 7)});
        }
        break;
      case NotatedKind::kNote: {
        const long velocity = drum ? std::lround(127 * volume) : kMelodicVelocity;
        if (velocity <= 0) break;  // silent: a velocity of 0 would be a note-off
        const uint8_t note =
            drum ? static_cast<uint8_t>(GeneralMidiDrumNote(voice)) : Data(60L + e.pitch);
        track.Add(at, kRankNoteOn, {static_cast<uint8_t>(kNoteOn | channel), note, Data(velocity)});
        track.Add(tick(NoteEnd(e)), kRankNoteOff,
                  {static_cast<uint8_t>(kNoteOff | channel), note, 64});
        break;
      }
    }
  }
  return track;
}

}  // namespace

std::vector<uint8_t> NotationToMidi(const SongNotation& notation, const std::string& title) {
  int scale = 1;
  for (const NotatedTempo& t : notation.tempo) {
    if (t.bpm < kSlowestTempoEvent) scale = kSlowTickScale;
  }
  const TickScale tick(notation.ticks_per_beat, scale);
  std::vector<MidiTrack> tracks = {TempoTrack(notation.tempo, title, tick, scale)};
  for (int voice = 0; voice < sounddrv::kVoiceCount; ++voice) {
    const std::vector<NotatedEvent>& events = notation.voices[voice];
    const bool has_notes = std::any_of(events.begin(), events.end(), [](const NotatedEvent& e) {
      return e.kind == NotatedKind::kNote;
    });
    if (!has_notes) continue;
    const bool drum = notation.percussive && voice >= kFirstDrumVoice;
    tracks.push_back(VoiceTrack(voice, drum, events, tick));
  }
  return WriteMidiFile(static_cast<uint16_t>(notation.ticks_per_beat), tracks);
}

int WriteSongAsMidi(const CommandLine& line, platform::Dos& dos, std::FILE* err) {
  const std::string& song = line.songs[0];
  const BankChoice bank = ChooseBank(dos, line.bank, song);
  double seconds = 0;
  if (!CheckOutputInputs(line, line.midi, dos, err, bank, &seconds)) return 1;

  NotatingDriver notating;
  InitPlayer(dos, 0, notating);
  const int loaded = LoadSong(song, bank.path);
  if (loaded == song::kSongReady) {
    while (FeedEvents() == 1 && !DriverLost()) {
    }
  }
  EndSong();
  const bool lost = DriverLost();
  if (loaded != song::kSongReady) {
    return Fail(err, "cannot load " + song + " (error " + std::to_string(loaded) + ")");
  }
  if (lost || TrackGivenUp()) {
    return Fail(err, song + " is not a ROL song, or it is damaged: it could not be read to its " +
                         "end; " + line.midi + " was not written");
  }
  const std::vector<uint8_t> bytes = NotationToMidi(notating.Notation(), platform::BaseName(song));
  std::string error;
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!platform::host::ReplaceFileWith(line.midi, file, ".part", &error)) return Fail(err, error);
  return 0;
}

}  // namespace songplay
