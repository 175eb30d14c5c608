#pragma once
// How a program reaches the resident sound driver on Linux: the analogue of
// interrupt 65h is a Unix socket, private to the user.
//
// Frames are little-endian.
//   request: u16 function, u16 word count (at most kMaxWords), the words
//   reply:   i16 AX
// Function 16 carries the 28 timbre parameters in place of the far pointer:
//   28 words of parameters, then the time numerator and denominator (30 words).
// kIdentify (no words) is answered with the kIdentityBytes bytes that stand
// before the handler's entry on the original machine: the version word (low
// byte first), the 19 characters of kSignature, then 3 bytes of 0.
// kStop (no words) is answered with AX 0, then the driver ends.
// A connection the driver cannot take (it has as many as it serves) is sent
// the word kBusyNotice alone and closed.
// Anything malformed closes that connection and nothing else.

#include <cstdint>
#include <string>

namespace platform::sound {

// The driver's functions, by the number a request carries.
namespace fn {
constexpr uint16_t kReset = 0;
constexpr uint16_t kStartTime = 2;
constexpr uint16_t kPlay = 3;
constexpr uint16_t kBusy = 4;
constexpr uint16_t kFlush = 5;
constexpr uint16_t kPercussive = 6;
constexpr uint16_t kVolume = 8;
constexpr uint16_t kTempo = 9;
constexpr uint16_t kTranspose = 10;
constexpr uint16_t kSelectVoice = 12;
constexpr uint16_t kNote = 14;
constexpr uint16_t kTimbre = 16;
constexpr uint16_t kPitchBend = 17;
constexpr uint16_t kTicksPerBeat = 18;
constexpr uint16_t kWaveformSelect = 23;
}  // namespace fn

constexpr uint16_t kMaxWords = 64;
constexpr uint16_t kIdentify = 0xFFFF;
constexpr uint16_t kStop = 0xFFFE;
constexpr uint16_t kBusyNotice = 0xFFFD;
constexpr int kIdentityBytes = 24;
constexpr char kSignature[] = "SOUND-DRIVER-FM-SYN";
constexpr int kSignatureLength = 19;
constexpr int kTimbreWords = 28;

// Where the driver listens: $SOUNDDRV_SOCKET when set (tests); else
// $XDG_RUNTIME_DIR/sounddrv.sock when that directory is the user's own and
// closed to others; else /tmp/sounddrv-<uid>/sounddrv.sock.
std::string DriverSocketPath();

}  // namespace platform::sound
