#pragma once
// Hands pasted text to the program one key at a time, as if typed slowly.
// A terminal delivers a paste in one burst, and the field editor does not act
// on a key read while another waits (keys typed ahead on a PC keyboard). So a
// pasted key is handed over only once the program has read the one before and
// looked at an empty keyboard, or when it waits for a key.

#include <deque>
#include <optional>

#include "platform/keyboard.h"

namespace platform::terminal {

class PasteFeeder {
 public:
  // While a paste is being handed over, keys typed after it queue behind it.
  void Add(BiosKey key) { queue_.push_back(key); }
  bool Holding() const { return !queue_.empty(); }
  // The program looks at its empty keyboard; program_waits: it blocks for a
  // key. Returns the next key to put in the keyboard, or none: the first look
  // after a key was handed over must find the keyboard empty.
  std::optional<BiosKey> Next(bool program_waits);
  void Clear();

 private:
  std::deque<BiosKey> queue_;
  bool handed_unseen_ = false;  // a key went over; no empty keyboard seen since
};

}  // namespace platform::terminal
