#pragma once
// Turns the bytes a terminal sends for keys and mouse actions into what the PC
// saw: BIOS (character, scan code) pairs and mouse-driver events.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform::terminal {

// Terminal families whose function keys send different sequences.
enum class TermFlavour { kXterm, kRxvt, kLinuxConsole };

TermFlavour FlavourFromTerm(std::string_view term);

struct MouseReport {
  enum class Kind { kPress, kRelease, kMotion, kWheelUp, kWheelDown };
  Kind kind = Kind::kMotion;
  // Driver button mask bit: 1 left, 2 right, 4 middle; 0 for none. A release
  // from a terminal that does not say which button was let go carries 7.
  uint16_t button = 0;
  int col = 1, row = 1;  // terminal cell, 1-based
};

struct InputEvent {
  enum class Type { kKey, kMouse };
  Type type = Type::kKey;
  BiosKey key;
  MouseReport mouse;
  bool pasted = false;  // a key of pasted text, not typed
  uint32_t paste = 0;   // which paste it belongs to: 1 for the first, and so on
};

class KeyDecoder {
 public:
  explicit KeyDecoder(TermFlavour flavour = TermFlavour::kXterm) : flavour_(flavour) {}

  // Decodes bytes as they arrive; complete events are appended to out. A
  // sequence cut off at the end waits for the next bytes or for Expire().
  // Text between the bracketed-paste marks comes as pasted keys: its
  // characters only, control characters dropped.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // True while the start of a sequence waits for more bytes and would be
  // taken as typed when none come. Inside a paste nothing expires: the rest
  // of a cut-off character or end mark is sure to come.
  bool Pending() const { return !pending_.empty() && !in_paste_; }
  // Nothing more came in time: what waits is taken as typed (a lone ESC is the
  // Esc key, ESC with a character is Alt with it).
  void Expire(std::vector<InputEvent>& out);
  // Between the paste marks: the bytes that come are pasted text.
  bool InPaste() const { return in_paste_; }
  // How many pastes have begun: the number the latest one's keys carry.
  uint32_t Pastes() const { return pastes_; }
  // The end mark of a paste never came: what waits is taken as pasted, and the
  // bytes after it as typed again.
  void EndPaste(std::vector<InputEvent>& out);
  void Reset() {
    pending_.clear();
    in_paste_ = false;
  }

 private:
  // Decodes what pending_ holds; with final, a cut-off sequence is taken as it is.
  void Decode(bool final, std::vector<InputEvent>& out);
  // Pasted text at the start of s; returns the bytes used, 0 when cut off.
  size_t DecodePaste(std::string_view s, bool final, std::vector<InputEvent>& out);

  TermFlavour flavour_;
  std::string pending_;
  bool in_paste_ = false;
  uint32_t pastes_ = 0;
};

}  // namespace platform::terminal
