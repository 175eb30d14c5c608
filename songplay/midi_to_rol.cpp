#include "songplay/midi_to_rol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "songplay/midi_instruments.h"
#include "songplay/midi_timing.h"
#include "songplay/song_to_midi.h"

namespace songplay {

namespace {

constexpr int kChannels = 16;
constexpr int kKeys = 128;
constexpr int kDrumChannel = 9;  // channel 10 as musicians count
constexpr int kMelodicVoices = 9;
constexpr int kPercussiveMelodicVoices = 6;

// Counted tracks: events × size + 15 must stay below 65536.
constexpr int kTrackLimit = 65536 - 15;
constexpr int kMaxValueEvents = (kTrackLimit - 1) / song::kValueEventSize;
constexpr int kMaxInstrumentEvents = (kTrackLimit - 1) / song::kInstrumentEventSize;

constexpr double kDefaultMicrosecondsPerQuarter = 500000;
constexpr int kWheelCentre = 8192;
constexpr int kFullControl = 127;
constexpr int kPedalDown = 64;
constexpr int kFixedOne = 128;  // the driver's scale of volumes and pitches
constexpr int kBendHundredths = 100;

std::string Ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
  return text;
}

// ---------------------------------------------------------------- the MIDI

struct Note {
  int64_t on = 0;
  int64_t off = -1;  // -1 while it sounds
  uint8_t channel = 0;
  uint8_t key = 0;
  uint8_t velocity = 0;
  int want = 0;           // index into the instruments asked for
  int64_t want_tick = 0;  // since when the channel asks for it
  // In ROL ticks, once a time base is chosen.
  int64_t rol_on = 0;
  int64_t rol_off = 0;
  double seconds = 0;  // of the onset
  size_t segment = 0;  // tempo segment of the onset
};

struct Change {
  int64_t tick;
  double value;
  int64_t rol = 0;
};

struct ChannelState {
  int program = 0;
  int64_t program_tick = -1;
  int volume = kFullControl;  // before any CC 7 the voice plays at its full volume
  int expression = kFullControl;
  bool pedal = false;
  int rpn_coarse = 127;
  int rpn_fine = 127;
  int range_semitones = 2;
  int range_cents = 0;
  int wheel = kWheelCentre;
  std::vector<int> held;  // notes released while the pedal was down

  double Loudness() const {
    return static_cast<double>(volume) * expression / (kFullControl * kFullControl);
  }
  double Bend() const {
    return static_cast<double>(wheel - kWheelCentre) / kWheelCentre *
           (range_semitones + range_cents / 100.0);
  }
};

struct NameMark {
  std::string text;
  int64_t tick = -1;
};

struct Gathered {
  std::vector<Note> notes;
  std::vector<Want> wants;
  std::array<std::vector<Change>, kChannels> loudness;
  std::array<std::vector<Change>, kChannels> bends;
  std::vector<TempoSegment> tempo;
  int64_t end_tick = 0;
};

class Gatherer {
 public:
  explicit Gatherer(const MidiSong& midi) : midi_(midi) {
    out_.tempo.push_back({0, kDefaultMicrosecondsPerQuarter, 0});
  }

  Gathered Run() {
    for (const MidiMessage& m : midi_.messages) Take(m);
    out_.end_tick = midi_.end_tick;
    for (Note& n : out_.notes) {
      if (n.off < 0) n.off = out_.end_tick;
    }
    return std::move(out_);
  }

 private:
  void Take(const MidiMessage& m) {
    switch (m.kind) {
      case MidiKind::kTempo:
        Tempo(m.tick, m.value);
        return;
      case MidiKind::kInstrumentName: {
        const uint32_t slot =
            m.track * (kChannels + 1u) + (m.channel == kNoChannel ? kChannels : m.channel);
        names_[slot] = {midi_.texts[m.value], m.tick};
        return;
      }
      case MidiKind::kTrackName:
        return;
      default:
        break;
    }
    ChannelState& c = channels_[m.channel];
    switch (m.kind) {
      case MidiKind::kNoteOn:
        NoteOn(m);
        break;
      case MidiKind::kNoteOff:
        NoteOff(m.channel, m.data1, m.tick);
        break;
      case MidiKind::kProgram:
        c.program = m.data1;
        c.program_tick = m.tick;
        break;
      case MidiKind::kPitchWheel:
        c.wheel = static_cast<int>(m.value);
        out_.bends[m.channel].push_back({m.tick, c.Bend()});
        break;
      case MidiKind::kControl:
        Control(m.channel, m.data1, m.data2, m.tick);
        break;
      default:
        break;
    }
  }

  void Tempo(int64_t tick, uint32_t microseconds) {
    TempoSegment& last = out_.tempo.back();
    if (tick == last.tick) {
      last.microseconds = microseconds;
      return;
    }
    const double seconds =
        last.seconds + (tick - last.tick) * last.microseconds / (1e6 * midi_.ticks_per_quarter);
    out_.tempo.push_back({tick, static_cast<double>(microseconds), seconds});
  }

  // The name the file gives the note's instrument: the track's latest
  // instrument name for its channel (or for all its channels), unless the
  // channel's program changed after it.
  const NameMark* NameFor(const MidiMessage& m) const {
    const NameMark* best = nullptr;
    for (uint32_t slot :
         {m.track * (kChannels + 1u) + m.channel, m.track * (kChannels + 1u) + kChannels}) {
      const auto found = names_.find(slot);
      if (found != names_.end() && (best == nullptr || found->second.tick > best->tick)) {
        best = &found->second;
      }
    }
    if (best == nullptr || best->tick < channels_[m.channel].program_tick) return nullptr;
    return best;
  }

  int WantOf(const MidiMessage& m, int64_t* since) {
    Want want;
    want.program = m.channel == kDrumChannel ? -1 : channels_[m.channel].program;
    *since = std::max<int64_t>(0, channels_[m.channel].program_tick);
    if (const NameMark* name = NameFor(m)) {
      want.name = name->text;
      *since = std::max(*since, name->tick);
    }
    const auto [at, added] = want_index_.try_emplace(want, static_cast<int>(out_.wants.size()));
    if (added) out_.wants.push_back(want);
    return at->second;
  }

  void NoteOn(const MidiMessage& m) {
    // The same key struck again ends the note it still sounds, also one the
    // pedal holds.
    std::vector<int>& open = sounding_[m.channel * kKeys + m.data1];
    for (int i : open) End(i, m.tick);
    open.clear();
    std::vector<int>& held = channels_[m.channel].held;
    std::erase_if(held, [&](int i) {
      if (out_.notes[i].key != m.data1) return false;
      End(i, m.tick);
      return true;
    });
    Note n;
    n.on = m.tick;
    n.channel = m.channel;
    n.key = m.data1;
    n.velocity = m.data2;
    n.want = WantOf(m, &n.want_tick);
    open.push_back(static_cast<int>(out_.notes.size()));
    out_.notes.push_back(n);
  }

  void End(int note, int64_t tick) {
    Note& n = out_.notes[note];
    if (n.off < 0) n.off = tick;
  }

  void NoteOff(int channel, int key, int64_t tick) {
    std::vector<int>& open = sounding_[channel * kKeys + key];
    if (open.empty()) return;
    const int note = open.front();
    open.erase(open.begin());
    if (channels_[channel].pedal) {
      channels_[channel].held.push_back(note);
    } else {
      End(note, tick);
    }
  }

  void ReleasePedal(int channel, int64_t tick) {
    ChannelState& c = channels_[channel];
    c.pedal = false;
    for (int note : c.held) End(note, tick);
    c.held.clear();
  }

  void Control(int channel, int number, int value, int64_t tick) {
    ChannelState& c = channels_[channel];
    const bool range_selected = c.rpn_coarse == 0 && c.rpn_fine == 0;
    switch (number) {
      case 7:
        c.volume = value;
        out_.loudness[channel].push_back({tick, c.Loudness()});
        break;
      case 11:
        c.expression = value;
        out_.loudness[channel].push_back({tick, c.Loudness()});
        break;
      case 64:
        if (value >= kPedalDown) {
          c.pedal = true;
        } else {
          ReleasePedal(channel, tick);
        }
        break;
      case 101:
        c.rpn_coarse = value;
        break;
      case 100:
        c.rpn_fine = value;
        break;
      case 6:
      case 38:
        if (!range_selected) break;
        (number == 6 ? c.range_semitones : c.range_cents) = value;
        out_.bends[channel].push_back({tick, c.Bend()});
        break;
      case 120:  // all sound off
        ReleasePedal(channel, tick);
        [[fallthrough]];
      case 123:  // all notes off: as if every key were let go
        for (int key = 0; key < kKeys; ++key) {
          while (!sounding_[channel * kKeys + key].empty()) NoteOff(channel, key, tick);
        }
        break;
      case 121:  // reset all controllers
        c.expression = kFullControl;
        c.wheel = kWheelCentre;
        c.rpn_coarse = c.rpn_fine = 127;
        ReleasePedal(channel, tick);
        out_.loudness[channel].push_back({tick, c.Loudness()});
        out_.bends[channel].push_back({tick, c.Bend()});
        break;
      default:
        break;
    }
  }

  const MidiSong& midi_;
  Gathered out_;
  std::array<ChannelState, kChannels> channels_;
  std::array<std::vector<int>, kChannels * kKeys> sounding_;
  std::unordered_map<uint32_t, NameMark> names_;
  std::map<Want, int> want_index_;
};

// ---------------------------------------------------------------- voices

struct VoiceState {
  int note = -1;        // the note it sounds, -1 when free
  int64_t free_at = 0;  // where its last note ends
  int last_channel = -1;
  std::string instrument;
  bool used = false;
};

class Allocator {
 public:
  Allocator(std::vector<Note>& notes, int voices, const std::array<bool, kChannels>& in_use,
            const std::vector<std::string>& instrument_of_note)
      : notes_(notes), voices_(voices), in_use_(in_use), instrument_(instrument_of_note) {}

  // Gives each melodic note (by index, in onset order) a voice; -1 for the
  // ones left out.
  std::vector<int> Run(const std::vector<int>& order, int* dropped, int* cut) {
    std::vector<int> voice_of(notes_.size(), -1);
    std::vector<int64_t> started(notes_.size(), 0);
    for (size_t step = 0; step < order.size(); ++step) {
      const int i = order[step];
      Note& n = notes_[i];
      started[i] = static_cast<int64_t>(step);
      for (VoiceState& v : voices_) {
        if (v.note >= 0 && notes_[v.note].rol_off <= n.rol_on) v.note = -1;
      }
      int voice = FreeVoice(n, instrument_[i]);
      if (voice < 0) {
        voice = MakeRoom(i, started, voice_of, dropped, cut);
        if (voice < 0) continue;
      }
      VoiceState& v = voices_[voice];
      v.note = i;
      v.free_at = n.rol_off;
      v.last_channel = n.channel;
      v.instrument = instrument_[i];
      v.used = true;
      voice_of[i] = voice;
    }
    return voice_of;
  }

 private:
  int FreeVoice(const Note& n, const std::string& instrument) const {
    const int count = static_cast<int>(voices_.size());
    auto free = [&](int v) { return voices_[v].note < 0; };
    // The channel's own voice keeps the channel together, as a song written
    // out voice by voice had it.
    if (n.channel < count && free(n.channel) &&
        (voices_[n.channel].last_channel < 0 || voices_[n.channel].last_channel == n.channel)) {
      return n.channel;
    }
    for (int v = 0; v < count; ++v) {
      if (free(v) && voices_[v].last_channel == n.channel && voices_[v].instrument == instrument) {
        return v;
      }
    }
    for (int v = 0; v < count; ++v) {
      if (free(v) && voices_[v].used && voices_[v].instrument == instrument) return v;
    }
    // A voice no channel calls its own, then any unused one.
    for (bool others_too : {false, true}) {
      for (int v = 0; v < count; ++v) {
        if (free(v) && !voices_[v].used && (others_too || v >= kChannels || !in_use_[v])) return v;
      }
    }
    int longest = -1;
    for (int v = 0; v < count; ++v) {
      if (free(v) && (longest < 0 || voices_[v].free_at < voices_[longest].free_at)) longest = v;
    }
    return longest;
  }

  // Every voice is busy: the highest and the lowest notes stay, and of the
  // notes between them the one that started last gives way.
  int MakeRoom(int incoming, const std::vector<int64_t>& started, std::vector<int>& voice_of,
               int* dropped, int* cut) {
    std::vector<int> sounding;
    for (const VoiceState& v : voices_) sounding.push_back(v.note);
    sounding.push_back(incoming);
    auto key = [&](int i) { return notes_[i].key; };
    const int highest = *std::max_element(sounding.begin(), sounding.end(),
                                          [&](int a, int b) { return key(a) < key(b); });
    const int lowest = *std::min_element(sounding.begin(), sounding.end(),
                                         [&](int a, int b) { return key(a) < key(b); });
    int latest = -1;
    for (int i : sounding) {
      if (i == highest || i == lowest) continue;
      if (latest < 0 || started[i] > started[latest]) latest = i;
    }
    if (latest < 0 || latest == incoming) {
      ++*dropped;
      return -1;
    }
    const int voice = voice_of[latest];
    Note& gone = notes_[latest];
    if (gone.rol_on >= notes_[incoming].rol_on) {
      voice_of[latest] = -1;
      ++*dropped;
    } else {
      gone.rol_off = notes_[incoming].rol_on;
      ++*cut;
    }
    voices_[voice].note = -1;
    return voice;
  }

  std::vector<Note>& notes_;
  std::vector<VoiceState> voices_;
  std::array<bool, kChannels> in_use_;
  const std::vector<std::string>& instrument_;
};

// ---------------------------------------------------------------- events

// Volume as the driver's scale holds it.
double VolumeValue(double loudness) {
  return std::round(std::clamp(loudness, 0.0, 1.0) * kFixedOne) / kFixedOne;
}

// A bend in half-tones as the pitch value the player turns back into it: one
// more than the half-tones, in steps of a hundredth, never below one down.
double PitchValue(double half_tones) {
  // A pitch value above 100 is more than readers take as sensible.
  const long hundredths = std::clamp<long>(std::lround(half_tones * kBendHundredths),
                                           -kBendHundredths, 99 * kBendHundredths - 1);
  const long fixed =
      ((hundredths + kBendHundredths) * kFixedOne + kBendHundredths - 1) / kBendHundredths;
  return static_cast<double>(fixed) / kFixedOne;
}

double ValueAt(const std::vector<Change>& changes, int64_t rol, double start) {
  auto after = std::upper_bound(changes.begin(), changes.end(), rol,
                                [](int64_t t, const Change& c) { return t < c.rol; });
  return after == changes.begin() ? start : (after - 1)->value;
}

// Adds an event unless it changes nothing; one value a tick, the last one.
void Put(std::vector<song::RolValue>& events, double* now, int64_t tick, double value) {
  if (!events.empty() && events.back().time == tick) {
    events.back().value = static_cast<float>(value);
    *now = value;
    if (events.size() >= 2 && events[events.size() - 2].value == events.back().value) {
      events.pop_back();
    }
    return;
  }
  if (value == *now) return;
  events.push_back({static_cast<int16_t>(tick), static_cast<float>(value)});
  *now = value;
}

// Fewer events for a track over the limit: changes smaller than a growing
// step are left out, but the value a run of changes settles on (for a
// growing while) is kept, so slides become coarser and nothing ends away from
// where the file put it. Once the step passes the whole range and the while
// the whole song, only the first and the last change are left.
std::vector<song::RolValue> Thin(const std::vector<song::RolValue>& events, double first_step) {
  std::vector<song::RolValue> kept = events;
  for (int round = 0; static_cast<int>(kept.size()) > kMaxValueEvents; ++round) {
    const double step = std::ldexp(first_step, round);
    const int64_t settle = int64_t{1} << std::min(round, 16);
    kept.clear();
    double last = NAN;
    for (size_t i = 0; i < events.size(); ++i) {
      const bool settles = i + 1 == events.size() || events[i + 1].time - events[i].time > settle;
      if (std::isnan(last) || std::abs(events[i].value - last) >= step || settles) {
        if (!kept.empty() && kept.back().value == events[i].value) continue;
        kept.push_back(events[i]);
        last = events[i].value;
      }
    }
  }
  return kept;
}

}  // namespace

bool ConvertMidiToRol(const MidiSong& midi, const BankView& bank, RolConversion* out,
                      std::string* error) {
  *out = RolConversion{};
  Gathered g = Gatherer(midi).Run();
  if (g.notes.empty()) {
    *error = "it has no notes";
    return false;
  }
  const int division = midi.ticks_per_quarter;
  double end_seconds = SecondsAt(g.tempo, SegmentOf(g.tempo, g.end_tick), g.end_tick, division);
  std::vector<TimePoint> points;
  auto point = [&](int64_t tick) {
    const size_t segment = SegmentOf(g.tempo, tick);
    points.push_back({SecondsAt(g.tempo, segment, tick, division), segment});
  };
  for (Note& n : g.notes) {
    n.segment = SegmentOf(g.tempo, n.on);
    n.seconds = SecondsAt(g.tempo, n.segment, n.on, division);
    points.push_back({n.seconds, n.segment});
  }
  for (const Note& n : g.notes) point(n.off);
  for (const Note& n : g.notes) point(n.want_tick);
  for (int c = 0; c < kChannels; ++c) {
    for (const Change& ch : g.loudness[c]) point(ch.tick);
    for (const Change& ch : g.bends[c]) point(ch.tick);
  }

  Timing timing = ChooseTiming(g.tempo, g.end_tick, points, division, end_seconds);
  int64_t last_off = 0;
  for (const Note& n : g.notes) last_off = std::max(last_off, n.off);
  if (!timing.map && last_off < g.end_tick) {
    // Silence after the last note that does not fit (a late end of track)
    // is left out, and what happens in it.
    g.end_tick = last_off;
    end_seconds = SecondsAt(g.tempo, SegmentOf(g.tempo, g.end_tick), g.end_tick, division);
    std::erase_if(points, [&](const TimePoint& p) { return p.seconds > end_seconds; });
    timing = ChooseTiming(g.tempo, g.end_tick, points, division, end_seconds);
  }
  if (!timing.map) {
    char minutes[32];
    std::snprintf(minutes, sizeof minutes, "%.1f", end_seconds / 60);
    *error = std::string("it is too long for a ROL song (") + minutes +
             " minutes): a song must end before tick 32768, and even a tick a quarter note "
             "does not reach its end";
    return false;
  }
  const TimeMap& map = *timing.map;
  auto rol_of = [&](int64_t tick) {
    const size_t segment = SegmentOf(g.tempo, tick);
    return map.TickOf(SecondsAt(g.tempo, segment, tick, division), segment);
  };
  for (Note& n : g.notes) {
    n.rol_on = map.TickOf(n.seconds, n.segment);
    n.rol_off = std::max(rol_of(n.off), n.rol_on + 1);
  }
  for (int c = 0; c < kChannels; ++c) {
    for (Change& ch : g.loudness[c]) ch.rol = rol_of(ch.tick);
    for (Change& ch : g.bends[c]) ch.rol = rol_of(ch.tick);
  }

  out->percussive = std::any_of(g.notes.begin(), g.notes.end(),
                                [](const Note& n) { return n.channel == kDrumChannel; });
  const int melodic_voices = out->percussive ? kPercussiveMelodicVoices : kMelodicVoices;
  out->notes = static_cast<int>(g.notes.size());

  InstrumentChooser chooser(bank);
  std::map<int, Choice> melodic_choice;  // by want
  std::vector<std::string> instrument_of(g.notes.size());
  std::array<bool, kChannels> in_use{};
  std::vector<int> melodic;
  int unplayable = 0;  // drum keys no drum stands for, and note 0
  std::array<std::vector<int>, song::kVoiceCount> drum_notes;
  for (size_t i = 0; i < g.notes.size(); ++i) {
    Note& n = g.notes[i];
    if (out->percussive && n.channel == kDrumChannel) {
      const int voice = DrumVoiceOf(n.key);
      if (voice < 0) {
        ++out->dropped;
        ++unplayable;
        continue;
      }
      drum_notes[voice].push_back(static_cast<int>(i));
      continue;
    }
    if (n.key == 0) {  // note number 0 is a rest in a ROL song
      ++out->dropped;
      ++unplayable;
      continue;
    }
    auto [at, added] = melodic_choice.try_emplace(n.want);
    if (added) at->second = chooser.Melodic(g.wants[n.want]);
    instrument_of[i] = at->second.name;
    in_use[n.channel] = true;
    melodic.push_back(static_cast<int>(i));
  }
  auto by_onset = [&](int a, int b) {
    return g.notes[a].rol_on != g.notes[b].rol_on ? g.notes[a].rol_on < g.notes[b].rol_on : a < b;
  };
  std::stable_sort(melodic.begin(), melodic.end(), by_onset);
  Allocator allocator(g.notes, melodic_voices, in_use, instrument_of);
  const std::vector<int> voice_of = allocator.Run(melodic, &out->dropped, &out->cut);

  // Each voice's notes in time order, with the note number each sounds.
  struct Placed {
    int note;
    int number;
    std::string instrument;
  };
  std::array<std::vector<Placed>, song::kVoiceCount> placed;
  for (int i : melodic) {
    if (voice_of[i] >= 0) placed[voice_of[i]].push_back({i, g.notes[i].key, instrument_of[i]});
  }
  std::map<int, std::string> drum_lines;
  for (int voice = kFirstDrumVoice; voice < song::kVoiceCount; ++voice) {
    std::vector<int>& hits = drum_notes[voice];
    std::stable_sort(hits.begin(), hits.end(), by_onset);
    std::map<int, Choice> choices;
    for (int i : hits) {
      Note& n = g.notes[i];
      auto [at, added] = choices.try_emplace(n.want);
      if (added) {
        at->second = chooser.Drum(g.wants[n.want], voice);
        std::string& line = drum_lines[voice];
        const std::string said =
            at->second.name.empty() ? "" : at->second.name + " (" + at->second.why + ")";
        line += (line.empty() ? "" : ", ") + (said.empty() ? at->second.why : said);
      }
      std::vector<Placed>& p = placed[voice];
      // One drum sounds one stroke at a time: a new one ends the last.
      if (!p.empty()) {
        Note& last = g.notes[p.back().note];
        if (last.rol_on == n.rol_on) {
          ++out->dropped;
          continue;
        }
        last.rol_off = std::min(last.rol_off, n.rol_on);
      }
      p.push_back({i, DrumNoteOf(voice, n.key), at->second.name});
    }
  }

  // The tracks.
  song::RolSong& rol = out->song;
  rol.time_base = static_cast<int16_t>(map.PerBeat());
  rol.voice_mode = out->percussive ? 0 : 1;
  const std::vector<RolSegment>& segments = map.Segments();
  int base = segments.front().bpm;
  // A tempo event gives the base tempo times a multiple in steps of 1/128:
  // from a base above 128 some tempos cannot be reached, and a multiple stays
  // within what readers take as sensible. A base of 128 reaches them all.
  auto reachable = [&](int from, int bpm) {
    const long m = (static_cast<long>(bpm) * kFixedOne + from - 1) / from;
    return m <= kMaxTempoMultiple * kFixedOne && (static_cast<long>(from) * m) / kFixedOne == bpm;
  };
  bool all_reachable = base <= kMaxBaseTempo;
  for (const RolSegment& s : segments) all_reachable = all_reachable && reachable(base, s.bpm);
  if (!all_reachable) base = kFixedOne;
  rol.base_tempo = static_cast<float>(base);
  int tempo_now = base;
  for (size_t i = 0; i < segments.size(); ++i) {
    const RolSegment& s = segments[i];
    const bool superseded = i + 1 < segments.size() && segments[i + 1].start == s.start;
    if (superseded || s.bpm == tempo_now || (i > 0 && s.start >= map.End())) continue;
    const long m = (static_cast<long>(s.bpm) * kFixedOne + base - 1) / base;
    rol.tempo.push_back({static_cast<int16_t>(s.start), static_cast<float>(m) / kFixedOne});
    tempo_now = s.bpm;
  }
  if (static_cast<int>(rol.tempo.size()) > kMaxValueEvents) {
    *error = "it changes tempo " + std::to_string(rol.tempo.size()) +
             " times, more than a ROL song's tempo track holds";
    return false;
  }
  out->ticks_per_beat = map.PerBeat();
  out->beats_per_minute = segments.front().bpm;

  int64_t last_end = 0;
  int last_voice = -1;
  for (int voice = 0; voice < song::kVoiceCount; ++voice) {
    song::RolVoice& v = rol.voices[voice];
    const bool drum = out->percussive && voice >= kFirstDrumVoice;
    int64_t cursor = 0;
    int64_t last_on = -1;
    int last_channel = -1;
    std::string instrument;
    double volume = 1.0;
    double pitch = 1.0;
    for (const Placed& p : placed[voice]) {
      const Note& n = g.notes[p.note];
      const int64_t span_start = cursor;
      if (n.rol_on > cursor) v.notes.push_back({0, static_cast<int16_t>(n.rol_on - cursor)});
      v.notes.push_back(
          {static_cast<int16_t>(p.number), static_cast<int16_t>(n.rol_off - n.rol_on)});
      cursor = n.rol_off;
      if (!p.instrument.empty() && p.instrument != instrument) {
        // Where the file changed it: after the voice's last note, or during
        // it when that note was of the same channel (the driver changes a
        // sounding note's timbre, as a song written voice by voice meant).
        const int64_t earliest = last_channel == n.channel ? last_on + 1 : span_start;
        const int64_t at = std::clamp(rol_of(n.want_tick), std::min(earliest, n.rol_on), n.rol_on);
        v.instruments.push_back({static_cast<int16_t>(at), p.instrument});
        instrument = p.instrument;
      }
      last_on = n.rol_on;
      last_channel = n.channel;
      // From the end of the voice's last note the voice follows this note's
      // channel: its loudness (times the note's velocity) and its bends.
      const double velocity =
          drum ? n.velocity / 127.0
               : std::min(1.0, n.velocity / static_cast<double>(kMelodicVelocity));
      const std::vector<Change>& loud = g.loudness[n.channel];
      Put(v.volumes, &volume, span_start, VolumeValue(ValueAt(loud, span_start, 1.0) * velocity));
      for (auto c = std::upper_bound(loud.begin(), loud.end(), span_start,
                                     [](int64_t t, const Change&ch) { return t < ch.rol; });
           c != loud.end() && c->rol < n.rol_off; ++c) {
        Put(v.volumes, &volume, c->rol, VolumeValue(c->value * velocity));
      }
      if (drum) continue;
      const std::vector<Change>& bends = g.bends[n.channel];
      Put(v.pitches, &pitch, span_start, PitchValue(ValueAt(bends, span_start, 0.0)));
      for (auto c = std::upper_bound(bends.begin(), bends.end(), span_start,
                                     [](int64_t t, const Change&ch) { return t < ch.rol; });
           c != bends.end() && c->rol < n.rol_off; ++c) {
        Put(v.pitches, &pitch, c->rol, PitchValue(c->value));
      }
    }
    if (cursor > last_end) {
      last_end = cursor;
      last_voice = voice;
    }
    v.volumes = Thin(v.volumes, 1.0 / kFixedOne);
    v.pitches = Thin(v.pitches, 1.0 / kFixedOne);
    if (static_cast<int>(v.instruments.size()) > kMaxInstrumentEvents) {
      *error = "voice " + std::to_string(voice) + " would change instrument " +
               std::to_string(v.instruments.size()) + " times, more than a ROL track holds";
      return false;
    }
  }
  // The song lasts as long as the file: silence at its end stays.
  if (last_voice >= 0 && map.End() > last_end) {
    rol.voices[last_voice].notes.push_back({0, static_cast<int16_t>(map.End() - last_end)});
  }

  out->largest_error_ms = timing.error * 1000;
  out->report.push_back("time base " + std::to_string(map.PerBeat()) + " ticks a beat at " +
                        std::to_string(out->beats_per_minute) +
                        " beats a minute; largest timing error " + Ms(timing.error) + " ms");
  out->report.push_back(out->percussive
                            ? "percussive: 6 melodic voices and the five drums of channel 10"
                            : "melodic: 9 voices");
  std::string notes = std::to_string(out->notes) + " notes, " + std::to_string(out->dropped) +
                      " dropped and " + std::to_string(out->cut) +
                      " cut short for want of a free voice";
  if (unplayable > 0) {
    notes += " (" + std::to_string(unplayable) +
             " of the dropped are drum keys no drum stands for, or note 0)";
  }
  out->report.push_back(notes);
  for (const auto& [want, choice] : melodic_choice) {
    const Want& w = g.wants[want];
    std::string line = "program " + std::to_string(w.program);
    if (!w.name.empty()) line += " \"" + w.name + "\"";
    line += ": " + (choice.name.empty() ? choice.why : choice.name + " (" + choice.why + ")");
    out->report.push_back(line);
  }
  for (const auto& [voice, line] : drum_lines) {
    out->report.push_back(std::string(DrumName(voice)) + ": " + line);
  }
  return true;
}

}  // namespace songplay
