#include "songplay/midi_instruments.h"

#include <algorithm>
#include <array>

#include "songplay/general_midi.h"

namespace songplay {

namespace {

// The first program of the percussive and sound-effect families.
constexpr int kFirstUnpitchedProgram = 112;

constexpr const char* kFamilies[] = {"pianos",        "chromatic percussion",
                                     "organs",        "guitars",
                                     "basses",        "strings",
                                     "ensembles",     "brass",
                                     "reeds",         "pipes",
                                     "synth leads",   "synth pads",
                                     "synth effects", "ethnic instruments",
                                     "percussion",    "sound effects"};

struct DrumSound {
  const char* name;
  std::array<const char*, 4> words;  // of a bank instrument's name, in capitals
};

const DrumSound& DrumOf(int voice) {
  static const DrumSound kDrums[] = {
      {"bass drum", {"BDRUM", "BASSDR", "KICK", nullptr}},
      {"snare drum", {"SNARE", "SNR", "CLAP", nullptr}},
      {"tom-tom", {"TOM", nullptr, nullptr, nullptr}},
      {"cymbal", {"CYMB", "CRASH", "RIDE", "SPLASH"}},
      {"hi-hat", {"HIHAT", "HI-HAT", "HAT", nullptr}},
  };
  return kDrums[voice - kFirstDrumVoice];
}

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The program --midi gives an instrument name by the words of its table; -1
// when no word is in the name (--midi then falls back on the piano, which
// says nothing of the instrument).
int ProgramByWords(const std::string& name) {
  const std::string upper = Upper(name);
  for (const ProgramWord& w : ProgramWords()) {
    if (upper.find(w.word) != std::string::npos) return w.program;
  }
  return -1;
}

}  // namespace

int DrumVoiceOf(int key) {
  switch (key) {
    case 35:  // acoustic bass drum
    case 36:  // bass drum
      return kBassDrumVoice;
    case 37:  // side stick
    case 38:  // snares and the hand clap
    case 39:
    case 40:
    case 75:  // claves and wood blocks: short dry clicks
    case 76:
    case 77:
      return kSnareVoice;
    case 41:  // the six toms
    case 43:
    case 45:
    case 47:
    case 48:
    case 50:
    case 60:  // bongos, congas and timbales: tuned skins
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
      return kTomVoice;
    case 49:  // crash, ride, Chinese, ride bell, splash
    case 51:
    case 52:
    case 53:
    case 55:
    case 57:
    case 59:
    case 56:  // cowbell, agogos and triangles: ringing metal
    case 67:
    case 68:
    case 80:
    case 81:
      return kCymbalVoice;
    case 42:  // closed, pedal and open hi-hat
    case 44:
    case 46:
    case 54:  // tambourine, cabasa, maracas, guiro: rattles and scrapes
    case 69:
    case 70:
    case 73:
    case 74:
      return kHiHatVoice;
    default:
      return -1;
  }
}

int DrumNoteOf(int voice, int key) {
  if (voice == kTomVoice) return key;
  return voice == kBassDrumVoice ? kBassDrumNote : kDrumNote;
}

const char* DrumName(int voice) {
  return DrumOf(voice).name;
}

InstrumentChooser::InstrumentChooser(const BankView& bank) : bank_(bank) {
  for (const std::string& name : bank.names) programs_.push_back(ProgramByWords(name));
}

template <typename Test>
std::optional<std::string> InstrumentChooser::First(Test test) {
  for (size_t i = 0; i < bank_.names.size(); ++i) {
    if (!bank_.names[i].empty() && test(i) && Holds(bank_.names[i])) return bank_.names[i];
  }
  return std::nullopt;
}

Choice InstrumentChooser::Melodic(const Want& want) {
  if (!want.name.empty() && Holds(want.name)) return {want.name, "named in the file"};
  if (auto v = First([&](size_t i) { return programs_[i] == want.program; })) {
    return {*v, "the same General MIDI program"};
  }
  if (auto v = First(
          [&](size_t i) { return programs_[i] >= 0 && programs_[i] / 8 == want.program / 8; })) {
    return {*v, std::string("the same family: ") + kFamilies[want.program / 8]};
  }
  if (auto v = First([&](size_t i) { return programs_[i] < kFirstUnpitchedProgram; })) {
    return {*v, "the bank's first melodic instrument"};
  }
  return {"", "no instrument in the bank"};
}

Choice InstrumentChooser::Drum(const Want& want, int voice) {
  if (!want.name.empty() && Holds(want.name)) return {want.name, "named in the file"};
  const DrumSound& drum = DrumOf(voice);
  auto named = First([&](size_t i) {
    const std::string upper = Upper(bank_.names[i]);
    for (const char* word : drum.words) {
      if (word != nullptr && upper.find(word) != std::string::npos) return true;
    }
    return false;
  });
  if (named) return {*named, "named for the drum"};
  return {"", "no instrument of the bank is named for it: the driver's own sound"};
}

bool InstrumentChooser::Holds(const std::string& name) {
  const auto known = held_.find(name);
  if (known != held_.end()) return known->second;
  // A song names its instruments in up to 9 printable characters.
  const bool printable =
      !name.empty() && name.size() <= 9 &&
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  const bool held = printable && bank_.holds && bank_.holds(name);
  held_[name] = held;
  return held;
}

}  // namespace songplay
