#pragma once
// Our model of the two-operator FM chip: nine channels of two operators each,
// addressed through the chip's register map, rendered at its native rate.
// Deterministic: the same writes between the same renders give the same samples.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sounddrv/driver_terms.h"

namespace sounddrv::fm {

constexpr int kChipRate = sounddrv::kChipRate;
constexpr int kChannels = 9;
constexpr int kOperators = 18;
// Envelope attenuation runs from 0 (loudest) to 511 (silent) in 0.1875 dB steps.
constexpr int kEnvelopeSilent = 511;

enum class EnvelopeStage : uint8_t { kOff, kAttack, kDecay, kSustain, kRelease };

struct Operator {
  // Register fields.
  bool tremolo = false;
  bool vibrato = false;
  bool sustained = false;  // envelope type: hold at the sustain level while keyed
  bool key_scale_rate = false;
  uint8_t multiple = 0;
  uint8_t key_scale_level = 0;
  uint8_t total_level = 0;
  uint8_t attack = 0;
  uint8_t decay = 0;
  uint8_t sustain_level = 0;
  uint8_t release = 0;
  uint8_t waveform = 0;

  // Derived from the fields and the channel's frequency.
  uint32_t phase_step = 0;
  int32_t level = 0;  // total level plus key-scale level, in envelope steps
  uint8_t key_code = 0;

  // Running state.
  bool key_channel = false;
  bool key_rhythm = false;
  EnvelopeStage stage = EnvelopeStage::kOff;
  int32_t envelope = kEnvelopeSilent;
  uint32_t envelope_clock = 0;
  uint32_t envelope_step = 0;  // added to envelope_clock each sample in this stage
  uint32_t phase = 0;
  int32_t output = 0;
};

struct Channel {
  uint16_t fnum = 0;
  uint8_t block = 0;
  bool key = false;
  uint8_t feedback = 0;
  bool additive = false;
  int32_t feedback_history[2] = {0, 0};
};

struct FmChip {
  std::array<uint8_t, 256> registers{};
  std::array<Operator, kOperators> ops{};  // channel c: ops[2c] modulator, ops[2c+1] carrier
  std::array<Channel, kChannels> channels{};
  bool wave_select_enable = false;
  bool note_select = false;
  bool deep_tremolo = false;
  bool deep_vibrato = false;
  bool rhythm = false;
  uint8_t rhythm_keys = 0;
  uint32_t noise = 1;
  uint32_t tremolo_position = 0;
  uint32_t vibrato_position = 0;
  uint64_t samples = 0;
  // FmRender runs only the envelopes (and the LFOs and sample count, not the
  // noise) and gives silence: for a caller that needs to know when the chip
  // falls silent, not its sound.
  bool envelopes_only = false;
};

// Every register to 0, every operator silent.
void FmReset(FmChip& chip);
void FmWrite(FmChip& chip, uint8_t reg, uint8_t value);
// Renders count mono samples at kChipRate.
void FmRender(FmChip& chip, int16_t* out, size_t count);
// The chip's free-running counters (noise, tremolo, vibrato) as they stand
// after `samples` samples rendered since FmReset, without rendering them.
void FmAdvanceCounters(FmChip& chip, uint64_t samples);
// True while no operator can make a sound until a key goes on again.
bool FmSilent(const FmChip& chip);

// The register offset of a channel's modulator (carrier: + 3).
constexpr uint8_t ModulatorOffset(int channel) {
  return static_cast<uint8_t>(channel % 3 + 8 * (channel / 3));
}

}  // namespace sounddrv::fm
