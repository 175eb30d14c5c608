#include "demo/demo_song.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace demo {

using tools::RolNote;
using tools::RolSong;
using tools::RolVoice;

namespace {

std::optional<int> NoteNumber(std::string_view name) {
  static constexpr std::string_view kLetters = "C D EF G A B";
  if (name.empty()) return std::nullopt;
  const size_t letter = kLetters.find(name[0]);
  if (letter == std::string_view::npos || name[0] == ' ') return std::nullopt;
  int pitch = static_cast<int>(letter);
  name.remove_prefix(1);
  if (!name.empty() && (name[0] == '#' || name[0] == 'b')) {
    pitch += name[0] == '#' ? 1 : -1;
    name.remove_prefix(1);
  }
  int octave = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), octave);
  if (ec != std::errc() || end != name.data() + name.size() || octave < 0 || octave > 8) {
    return std::nullopt;
  }
  return 12 * (octave + 1) + pitch;
}

// The song is written here, so a wrong note is a mistake in this file.
std::vector<RolNote> Notes(std::string_view text) {
  std::string error;
  auto notes = ParseNotes(text, &error);
  if (!notes) throw std::logic_error("demo song: " + error);
  return *notes;
}

std::vector<RolNote> Repeat(std::string_view bar, int times) {
  std::vector<RolNote> notes;
  for (int i = 0; i < times; ++i) {
    for (const RolNote& n : Notes(bar)) notes.push_back(n);
  }
  return notes;
}

void Append(std::vector<RolNote>& to, const std::vector<RolNote>& notes) {
  to.insert(to.end(), notes.begin(), notes.end());
}

int16_t Bar(int bar) {
  return static_cast<int16_t>((bar - 1) * kTicksPerBar);
}

// Harmony, one bar a letter: D major, A major, or half a bar of each.
constexpr std::string_view kHarmony = "DADADADxADAyDADxD";  // x: A then D; y: D then A

std::string_view BassBar(char chord, int bar) {
  if (bar == 17) return "D2:16";
  switch (chord) {
    case 'D':
      return "D3:4 A2:4 D3:4 A2:4";
    case 'A':
      return "A2:4 E2:4 A2:4 E2:4";
    case 'y':
      return "D3:4 D3:4 A2:8";
    default:
      return "A2:4 E2:4 D3:4 A2:4";
  }
}

// One line of the string chords: the chord's low, middle or high note.
std::vector<RolNote> StringLine(int part) {
  static constexpr std::string_view kD[] = {"A3", "D4", "F#4"};
  static constexpr std::string_view kA[] = {"A3", "C#4", "E4"};
  std::string text;
  for (size_t i = 0; i < kHarmony.size(); ++i) {
    const std::string d(kD[part]), a(kA[part]);
    const char chord = kHarmony[i];
    if (chord == 'D') text += d + ":16 ";
    if (chord == 'A') text += a + ":16 ";
    if (chord == 'x') text += a + ":8 " + d + ":8 ";
    if (chord == 'y') text += d + ":8 " + a + ":8 ";
  }
  return Notes(text);
}

constexpr std::string_view kPhraseA =
    "F#5:4 F#5:4 G5:4 A5:4 | A5:4 G5:4 F#5:4 E5:4 | D5:4 D5:4 E5:4 F#5:4";
constexpr std::string_view kPhraseB =
    "E5:4 E5:4 F#5:4 D5:4 | E5:4 F#5:2 G5:2 F#5:4 D5:4 | E5:4 F#5:2 G5:2 F#5:4 E5:4 | "
    "D5:4 E5:4 A4:8";

}  // namespace

std::optional<std::vector<RolNote>> ParseNotes(std::string_view text, std::string* error) {
  std::vector<RolNote> notes;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) {
    if (word == "|") continue;
    const size_t colon = word.find(':');
    const std::string_view name = std::string_view(word).substr(0, colon);
    const std::optional<int> number = name == "r" ? std::optional<int>(0) : NoteNumber(name);
    int ticks = 0;
    bool whole = false;
    if (colon != std::string::npos) {
      const char* last = word.data() + word.size();
      const auto [end, ec] = std::from_chars(word.data() + colon + 1, last, ticks);
      whole = ec == std::errc() && end == last;
    }
    if (!whole || ticks <= 0 || ticks > 1024 || !number) {
      if (error) *error = "'" + word + "' is not a note such as F#5:4 or r:2";
      return std::nullopt;
    }
    notes.push_back({static_cast<int16_t>(*number), static_cast<int16_t>(ticks)});
  }
  return notes;
}

RolSong DemoSong() {
  RolSong song;
  song.time_base = kTicksPerBeat;
  song.voice_mode = 0;  // percussive: six melodic voices and five drums
  song.base_tempo = 132.0f;
  // Livelier once the flute takes over, then broadening to the end.
  song.tempo = {{Bar(9), 1.1f}, {Bar(16), 0.8f}, {Bar(17), 0.6f}};

  RolVoice& melody = song.voices[kMelody];
  Append(melody.notes, Notes(kPhraseA));
  Append(melody.notes, Notes("F#5:6 E5:2 E5:8"));
  Append(melody.notes, Notes(kPhraseA));
  Append(melody.notes, Notes("E5:6 D5:2 D5:8"));
  Append(melody.notes, Notes(kPhraseB));
  Append(melody.notes, Notes(kPhraseA));
  Append(melody.notes, Notes("E5:6 D5:2 D5:24"));
  melody.instruments = {{0, "PIANO"}, {Bar(9), "FLUTE"}};
  // The last phrase slides up into its first note from a half-tone below.
  melody.pitches = {{0, 1.0f},
                    {Bar(13), 0.0f},
                    {static_cast<int16_t>(Bar(13) + 1), 0.5f},
                    {static_cast<int16_t>(Bar(13) + 2), 1.0f}};

  RolVoice& bass = song.voices[kBass];
  for (size_t i = 0; i < kHarmony.size(); ++i) {
    Append(bass.notes, Notes(BassBar(kHarmony[i], static_cast<int>(i) + 1)));
  }
  bass.instruments = {{0, "BASS"}};

  for (int part = 0; part < 3; ++part) {
    RolVoice& strings = song.voices[kStringsLow + part];
    strings.notes = StringLine(part);
    strings.instruments = {{0, "STRINGS"}};
    // Held back at first, full once the tune comes round again.
    strings.volumes = {{0, 0.7f}, {Bar(9), 0.85f}};
  }

  // The organ doubles the last phrase an octave down.
  RolVoice& organ = song.voices[kOrgan];
  organ.notes = Notes(
      "r:192 F#4:4 F#4:4 G4:4 A4:4 | A4:4 G4:4 F#4:4 E4:4 | D4:4 D4:4 E4:4 F#4:4 | "
      "E4:6 D4:2 D4:24");
  organ.instruments = {{0, "ORGAN"}};
  organ.volumes = {{0, 0.8f}};

  // Drums from bar 5 to 16, with a fill into the last phrase and a crash on
  // the downbeats of bars 5, 13 and 17.
  RolVoice& bass_drum = song.voices[kBassDrum];
  bass_drum.notes = Notes("r:64");
  Append(bass_drum.notes, Repeat("C3:4 r:4 C3:4 r:4", 12));
  Append(bass_drum.notes, Notes("C3:4"));
  bass_drum.instruments = {{0, "BDRUM"}};

  RolVoice& snare = song.voices[kSnare];
  snare.notes = Notes("r:64");
  Append(snare.notes, Repeat("r:4 C4:4 r:4 C4:4", 7));
  Append(snare.notes, Notes("r:4 C4:4 r:4 C4:2 C4:2"));
  Append(snare.notes, Repeat("r:4 C4:4 r:4 C4:4", 4));
  snare.instruments = {{0, "SNARE"}};

  RolVoice& tom = song.voices[kTom];
  tom.notes = Notes("r:184 A3:2 F3:2 D3:2 A2:2");
  tom.instruments = {{0, "TOM"}};

  RolVoice& cymbal = song.voices[kCymbal];
  cymbal.notes = Notes("r:64 C4:8 r:120 C4:8 r:56 C4:16");
  cymbal.instruments = {{0, "CYMBAL"}};

  RolVoice& hi_hat = song.voices[kHiHat];
  hi_hat.notes = Notes("r:64");
  Append(hi_hat.notes, Repeat("C4:2 C4:2 C4:2 C4:2 C4:2 C4:2 C4:2 C4:2", 12));
  hi_hat.instruments = {{0, "HIHAT"}};
  return song;
}

}  // namespace demo
