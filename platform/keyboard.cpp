#include "platform/keyboard.h"

#include <algorithm>

namespace platform {

void Keyboard::AddSource(InputSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
    sources_.push_back(source);
  }
}

void Keyboard::RemoveSource(InputSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void Keyboard::PumpAll(int wait_ms) {
  if (sources_.empty()) return;
  if (sources_.size() == 1 || wait_ms <= 0) {
    for (InputSource* s : sources_) s->Pump(sources_.size() == 1 ? wait_ms : 0);
    return;
  }
  // Several sources cannot share one blocking wait: take turns in short slices.
  constexpr int kSliceMs = 5;
  const size_t before = buffer_.size();
  for (int waited = 0; waited < wait_ms && buffer_.size() == before; waited += kSliceMs) {
    for (InputSource* s : sources_) s->Pump(kSliceMs / static_cast<int>(sources_.size()) + 1);
  }
}

bool Keyboard::KeyWaiting() {
  if (buffer_.empty()) PumpAll(0);
  return !buffer_.empty();
}

BiosKey Keyboard::ReadKey() {
  while (buffer_.empty()) PumpAll(100);
  BiosKey key = buffer_.front();
  buffer_.pop_front();
  return key;
}

void Keyboard::WaitForInput(int ms) {
  if (buffer_.empty()) PumpAll(ms);
}

bool Keyboard::CharWaiting() {
  return pending_scan_.has_value() || KeyWaiting();
}

uint8_t Keyboard::ReadChar() {
  if (pending_scan_) {
    const uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  const BiosKey key = ReadKey();
  if (key.ch == 0) pending_scan_ = key.scan;
  return key.ch;
}

bool Keyboard::DropPaste() {
  bool dropped = false;
  for (InputSource* s : sources_) dropped = s->DropPaste() || dropped;
  return dropped;
}

void Keyboard::TakePiledUp() {
  for (InputSource* s : sources_) s->TakePiledUp();
}

void Keyboard::Clear() {
  buffer_.clear();
  pending_scan_.reset();
}

}  // namespace platform
