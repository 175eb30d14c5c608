#pragma once
// Hands the keys of one burst to the program one at a time, as if typed slowly.
// A terminal delivers a paste, and often a run of typed keys (a fast typist, a
// remote session, a script), in one read; the field editor does not act on a
// key read while another waits (keys typed ahead on a PC keyboard). So a key
// of a burst is handed over only once the program has read the one before and
// looked at an empty keyboard, or when it waits for a key.

#include <deque>
#include <optional>

#include "platform/keyboard.h"

namespace platform::terminal {

class KeyFeeder {
 public:
  // Keys queue in the order they came, typed and pasted alike.
  void Add(BiosKey key, bool pasted) { queue_.push_back({key, pasted}); }
  bool Holding() const { return !queue_.empty(); }
  bool HoldingPaste() const;
  // The program looks at its empty keyboard; program_waits: it blocks for a
  // key. Returns the next key to put in the keyboard, or none: the first look
  // after a key was handed over must find the keyboard empty.
  std::optional<BiosKey> Next(bool program_waits);
  // Drops the pasted keys not yet handed over; typed keys stay. True when
  // there were any.
  bool DropPaste();
  void Clear();

 private:
  struct Held {
    BiosKey key;
    bool pasted;
  };
  std::deque<Held> queue_;
  bool handed_unseen_ = false;  // a key went over; no empty keyboard seen since
};

}  // namespace platform::terminal
