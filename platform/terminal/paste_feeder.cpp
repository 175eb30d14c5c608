#include "platform/terminal/paste_feeder.h"

namespace platform::terminal {

std::optional<BiosKey> PasteFeeder::Next(bool program_waits) {
  if (handed_unseen_ && !program_waits) {
    handed_unseen_ = false;
    return std::nullopt;
  }
  if (queue_.empty()) return std::nullopt;
  const BiosKey key = queue_.front();
  queue_.pop_front();
  handed_unseen_ = true;
  return key;
}

void PasteFeeder::Clear() {
  queue_.clear();
  handed_unseen_ = false;
}

}  // namespace platform::terminal
