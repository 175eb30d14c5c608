#pragma once
// The BIOS keyboard: a buffer of (character, scan code) pairs that the backends
// fill from their input sources.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace platform {

struct BiosKey {
  uint8_t ch = 0;    // 0 for an extended key
  uint8_t scan = 0;  // scan code; for an extended key the code the key reader looks up
};

// The extended key a terminal sends for a typed character that code page 437
// has no byte for: no PC key makes this scan code.
constexpr uint8_t kScanUntypable = 0xFF;

// Something that produces input: the terminal, a picture window, a test script.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Moves whatever input has arrived into the keyboard (and the mouse driver).
  // May block up to wait_ms milliseconds when nothing has arrived yet; returns
  // as soon as something does.
  virtual void Pump(int wait_ms) = 0;
  // Drops the rest of a paste that is still being handed over; typed keys
  // stay. True when anything was dropped.
  virtual bool DropPaste() { return false; }
  // The program comes back from a pause: what arrived meanwhile has waited,
  // and goes into the keyboard at once, all of it.
  virtual void TakePiledUp() {}
};

class Keyboard {
 public:
  void AddSource(InputSource* source);
  void RemoveSource(InputSource* source);
  void ClearSources() { sources_.clear(); }
  // Whether anything could still bring a key (no terminal and no window: nothing).
  bool HasSources() const { return !sources_.empty(); }

  // BIOS "is a key waiting": never blocks.
  bool KeyWaiting();
  // BIOS "read key": blocks until a key comes.
  BiosKey ReadKey();
  // Blocks until any input (a key or mouse activity) arrives or ms passes.
  void WaitForInput(int ms);

  // The runtime's character read: an extended key comes as 0, then its scan code.
  bool CharWaiting();
  uint8_t ReadChar();

  // A field refused a key: what is left of a paste would only be refused too.
  bool DropPaste();
  // After a pause of the program (a delay): see InputSource::TakePiledUp.
  void TakePiledUp();

  void Push(BiosKey key) { buffer_.push_back(key); }
  // Nothing waits, not even the second half of an extended key. Never pumps.
  bool Empty() const { return buffer_.empty() && !pending_scan_; }
  void Clear();

 private:
  void PumpAll(int wait_ms);

  std::deque<BiosKey> buffer_;
  std::optional<uint8_t> pending_scan_;
  std::vector<InputSource*> sources_;
};

}  // namespace platform
