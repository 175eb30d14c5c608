#pragma once
// The words the driver and its callers share: song time in beats, the voices
// and their timbres, the chip's rate and what each driver call takes. With
// in_process.h, all that code outside sounddrv/ may include of it.

#include <array>
#include <cstdint>

#include "platform/sound/protocol.h"

namespace sounddrv {

// Song times in beats as fixed point with 32 fraction bits.
using Beats = int64_t;
constexpr int kBeatFractionBits = 32;

constexpr int kDefaultTempo = 120;
constexpr int kDefaultTicksPerBeat = 48;

constexpr int kVoiceCount = 11;
constexpr int kTimbreValues = 28;
using Timbre = std::array<int16_t, kTimbreValues>;

// The FM chip's own sample rate.
constexpr int kChipRate = 49716;
// The rate a file is written at unless asked otherwise.
constexpr int kDefaultWavRate = 44100;
// Taps of the resampler's filter, which holds back half of them.
constexpr int kResamplerTaps = 64;
// The longest a played-out song may ring on after its last note (offline).
constexpr int kMaxTailSeconds = 5;
// Offline, the chip renders at most this many samples at a time; a song rings
// out in whole blocks.
constexpr int64_t kRenderBlock = 4096;

// num/den beats; false for a negative time or a denominator that is not positive.
bool ToBeats(int32_t num, int32_t den, Beats* beats);

// Words each driver function takes; -1 for functions the driver does not know.
int WordsForFunction(uint16_t function);

// The 24 bytes that identify the driver, wherever it runs.
void IdentityBytes(uint8_t (&bytes)[platform::sound::kIdentityBytes]);

}  // namespace sounddrv
