#pragma once
// The instruments of a MIDI song in the bank that will play it as a ROL song:
// for each program a melodic note asks for, the bank's instrument by the
// file's own name, the same General MIDI program, the same family, or the
// first melodic one; for each drum key, the rhythm-mode drum that sounds
// like it, the note it plays and the bank's instrument named for it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace songplay {

// What the conversion needs of the bank that will play the song.
struct BankView {
  std::vector<std::string> names;               // in the order of the bank's instruments
  std::function<bool(std::string_view)> holds;  // the player's search finds it
};

// An instrument as the file asks for it: a program (-1 on the drum channel)
// and the name that came with it (empty when none did).
struct Want {
  int program = 0;
  std::string name;
  bool operator<(const Want& o) const {
    return program != o.program ? program < o.program : name < o.name;
  }
};

struct Choice {
  std::string name;  // empty: the bank has none to give
  std::string why;
};

constexpr int kBassDrumVoice = 6;
constexpr int kSnareVoice = 7;
constexpr int kTomVoice = 8;
constexpr int kCymbalVoice = 9;
constexpr int kHiHatVoice = 10;
constexpr int kFirstDrumVoice = kBassDrumVoice;

// The note a drum voice plays (bass drum; snare, cymbal and hi-hat); the tom
// plays the key of the General MIDI drum it stands for.
constexpr int kBassDrumNote = 48;
constexpr int kDrumNote = 60;

// The drum voice that sounds like a General MIDI drum key; -1 for the keys
// none of the five can stand for (whistles, the cuica, the vibraslap).
int DrumVoiceOf(int key);
int DrumNoteOf(int voice, int key);
// "bass drum", "snare drum", ... for a drum voice.
const char* DrumName(int voice);

class InstrumentChooser {
 public:
  explicit InstrumentChooser(const BankView& bank);
  Choice Melodic(const Want& want);
  Choice Drum(const Want& want, int voice);

 private:
  bool Holds(const std::string& name);
  template <typename Test>
  std::optional<std::string> First(Test test);

  const BankView& bank_;
  std::vector<int> programs_;
  std::map<std::string, bool> held_;
};

}  // namespace songplay
