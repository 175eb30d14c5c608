#include "platform/terminal/key_feeder.h"

#include <algorithm>

namespace platform::terminal {

bool KeyFeeder::HoldingPaste() const {
  return std::any_of(queue_.begin(), queue_.end(), [](const Held& h) { return h.pasted; });
}

std::optional<BiosKey> KeyFeeder::Next(bool program_waits) {
  if (handed_unseen_ && !program_waits) {
    handed_unseen_ = false;
    return std::nullopt;
  }
  if (queue_.empty()) return std::nullopt;
  const BiosKey key = queue_.front().key;
  queue_.pop_front();
  handed_unseen_ = true;
  return key;
}

bool KeyFeeder::DropPaste() {
  const size_t before = queue_.size();
  std::erase_if(queue_, [](const Held& h) { return h.pasted; });
  return queue_.size() != before;
}

void KeyFeeder::Clear() {
  queue_.clear();
  handed_unseen_ = false;
}

}  // namespace platform::terminal
