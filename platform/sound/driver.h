#pragma once
// The one way a program reaches the resident FM sound driver: find it, then
// call it with a function number and argument words, getting AX back.
//
// The far pointer of the original calling convention cannot cross a process
// boundary, so an argument may instead name a block of words; the transport
// carries those words inline where the pointer stood.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>

#include "platform/sound/protocol.h"

namespace platform::sound {

// High byte major, low byte minor; 0 means no driver.
using DriverVersion = uint16_t;

// A block of words that the driver is given by address.
struct DriverWords {
  const int16_t* data = nullptr;
  uint16_t count = 0;
};

// One argument of a driver call: a word, or a block of words.
class DriverArg {
 public:
  DriverArg(int word) : word_(static_cast<uint16_t>(word)) {}  // NOLINT: implicit on purpose
  DriverArg(DriverWords words) : words_(words), is_block_(true) {}

  bool IsBlock() const { return is_block_; }
  uint16_t Word() const { return word_; }
  DriverWords Block() const { return words_; }

 private:
  uint16_t word_ = 0;
  DriverWords words_{};
  bool is_block_ = false;
};

enum class IdentityReply {
  kAnswered,  // the bytes are filled
  kNoAnswer,  // nothing is there, or it did not answer
  kBusy,      // a driver is there but takes no more programs now
};

// Where a program's driver calls go: the resident driver through its Unix
// socket, the driver inside this process (songplay --wav, the GStreamer
// element), a stand-in that writes the song down (songplay --midi), or a
// test's recorder.
class DriverTransport {
 public:
  virtual ~DriverTransport() = default;
  // The kIdentityBytes bytes that stand before the handler's entry.
  virtual IdentityReply FetchIdentity(uint8_t (&bytes)[kIdentityBytes]) = 0;
  // AX of one call, or nothing when the driver can no longer be reached.
  virtual std::optional<int16_t> Call(uint16_t function, std::span<const DriverArg> args) = 0;
};

// Routes every later call through `transport`; nullptr restores the socket.
// Also forgets an earlier loss of the driver.
void InstallDriverTransport(DriverTransport* transport);

// The resident driver as a transport: SoundDriverCall and DetectSoundDriver's
// way (through whatever InstallDriverTransport installed), so that a loss is
// told to SoundDriverLost too.
DriverTransport& ResidentDriver();

// The driver's version word when its identity bytes carry the signature, else 0.
DriverVersion DetectSoundDriver();
// True when the last DetectSoundDriver gave 0 because a driver turned us away
// as busy, rather than because none answered.
bool SoundDriverBusy();

// Calls the driver. When the driver cannot be reached any more the result is 0
// and SoundDriverLost() turns true; nothing is sent after that.
int16_t SoundDriverCall(uint16_t function, std::initializer_list<DriverArg> args = {});
int16_t SoundDriverCall(uint16_t function, std::span<const DriverArg> args);

bool SoundDriverLost();

// Told true when a call through the socket has had no answer for a moment
// (the driver holds it while it serves another program), and false when the
// answer comes. Empty: nothing is told.
void SetDriverWaitNotice(std::function<void(bool waiting)> notice);

// The words of a call as they go on the wire, blocks expanded in place; the
// number of words, or -1 when they would exceed kMaxWords.
int FlattenDriverArgs(std::span<const DriverArg> args, uint16_t (&words)[kMaxWords]);

}  // namespace platform::sound
