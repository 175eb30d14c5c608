#include "sounddrv/fm/chip.h"

#include <algorithm>

#include "sounddrv/fm/tables.h"

namespace sounddrv::fm {

namespace {

// The envelope moves one step each time its clock passes this mark. A stage's
// clock advances by (4 + rate fraction) << (rate / 4) per sample; the mark is
// set so that a full decay at rate 4 takes the documented 39280.64 ms.
constexpr uint32_t kEnvelopeMark = 30514;

// Tremolo: a triangle of 13440 samples (3.7 Hz), 4.8 dB or 1 dB deep.
constexpr uint32_t kTremoloPeriod = 13440;
constexpr int kTremoloDeep = 26;  // envelope steps of 0.1875 dB
// Vibrato: a triangle of 8192 samples (6.1 Hz), 14 or 7 cents deep, as a
// fraction of the phase step in 1/65536.
constexpr uint32_t kVibratoPeriod = 8192;
constexpr int kVibratoDeep = 532;     // 2^(14/1200) - 1
constexpr int kVibratoShallow = 265;  // 2^(7/1200) - 1

// Drum operators in rhythm mode.
constexpr int kBassModulator = 12;
constexpr int kBassCarrier = 13;
constexpr int kHiHat = 14;
constexpr int kSnare = 15;
constexpr int kTom = 16;
constexpr int kCymbal = 17;

// Register offset (low five bits of 20h..F5h) to operator index, -1 for holes.
int OperatorAt(uint8_t offset) {
  if (offset > 0x15) return -1;
  const int group = offset >> 3;
  const int slot = offset & 7;
  if (slot > 5) return -1;
  return (group * 3 + slot % 3) * 2 + slot / 3;
}

int SustainTarget(const Operator& op) {
  return op.sustain_level == 15 ? 496 : op.sustain_level * 16;
}

int EffectiveRate(const Operator& op, uint8_t rate) {
  if (rate == 0) return 0;
  const int offset = op.key_scale_rate ? op.key_code : op.key_code >> 2;
  return std::min(63, rate * 4 + offset);
}

uint32_t ClockStep(int effective_rate) {
  if (effective_rate == 0) return 0;
  return static_cast<uint32_t>(4 + (effective_rate & 3)) << (effective_rate >> 2);
}

void EnterStage(Operator& op, EnvelopeStage stage);

void RefreshEnvelopeStep(Operator& op) {
  switch (op.stage) {
    case EnvelopeStage::kAttack: {
      const int rate = EffectiveRate(op, op.attack);
      if (rate >= 60) {
        op.envelope = 0;
        EnterStage(op, EnvelopeStage::kDecay);
        return;
      }
      op.envelope_step = ClockStep(rate);
      return;
    }
    case EnvelopeStage::kDecay:
      op.envelope_step = ClockStep(EffectiveRate(op, op.decay));
      return;
    case EnvelopeStage::kRelease:
      op.envelope_step = ClockStep(EffectiveRate(op, op.release));
      return;
    case EnvelopeStage::kSustain:
    case EnvelopeStage::kOff:
      op.envelope_step = 0;
      return;
  }
}

void EnterStage(Operator& op, EnvelopeStage stage) {
  if (stage == EnvelopeStage::kDecay && op.envelope >= SustainTarget(op)) {
    stage = op.sustained ? EnvelopeStage::kSustain : EnvelopeStage::kRelease;
  }
  if (stage == EnvelopeStage::kRelease && op.envelope >= kEnvelopeSilent) {
    op.envelope = kEnvelopeSilent;
    stage = EnvelopeStage::kOff;
  }
  op.stage = stage;
  RefreshEnvelopeStep(op);
}

void AdvanceEnvelope(Operator& op, uint32_t steps) {
  switch (op.stage) {
    case EnvelopeStage::kAttack:
      // The attack falls by a fraction of what is left: a curve that rises fast
      // and slows towards full level, in about 37 steps from silence.
      for (uint32_t i = 0; i < steps; ++i) {
        op.envelope -= ((op.envelope * 31) >> 8) + 1;
        if (op.envelope <= 0) {
          op.envelope = 0;
          EnterStage(op, EnvelopeStage::kDecay);
          return;
        }
      }
      return;
    case EnvelopeStage::kDecay:
      op.envelope += static_cast<int32_t>(steps);
      if (op.envelope >= SustainTarget(op)) {
        op.envelope = SustainTarget(op);
        EnterStage(op, op.sustained ? EnvelopeStage::kSustain : EnvelopeStage::kRelease);
      }
      return;
    case EnvelopeStage::kRelease:
      op.envelope = std::min<int32_t>(kEnvelopeSilent, op.envelope + static_cast<int32_t>(steps));
      if (op.envelope >= kEnvelopeSilent) EnterStage(op, EnvelopeStage::kOff);
      return;
    case EnvelopeStage::kSustain:
    case EnvelopeStage::kOff:
      return;
  }
}

void KeyOn(Operator& op) {
  op.phase = 0;
  op.envelope_clock = 0;
  EnterStage(op, EnvelopeStage::kAttack);
}

void KeyOff(Operator& op) {
  if (op.stage != EnvelopeStage::kOff) EnterStage(op, EnvelopeStage::kRelease);
}

void SetKeys(Operator& op, bool channel_key, bool rhythm_key) {
  const bool was = op.key_channel || op.key_rhythm;
  op.key_channel = channel_key;
  op.key_rhythm = rhythm_key;
  const bool now = channel_key || rhythm_key;
  if (now && !was) KeyOn(op);
  if (!now && was) KeyOff(op);
}

int32_t KeyScaleAttenuation(const Operator& op, const Channel& ch) {
  if (op.key_scale_level == 0) return 0;
  const int base = kKeyScaleBase[ch.fnum >> 6] - 8 * (7 - ch.block);
  if (base <= 0) return 0;
  // Register value 1 is 3 dB per octave, 2 is 1.5, 3 is 6.
  static constexpr int kScale[4] = {0, 2, 1, 4};
  return base * kScale[op.key_scale_level];
}

// Recomputes what an operator takes from its channel's frequency and its fields.
void RefreshOperator(FmChip& chip, int index) {
  Operator& op = chip.ops[index];
  const Channel& ch = chip.channels[index / 2];
  op.phase_step =
      ((static_cast<uint32_t>(ch.fnum) << ch.block) * kDoubledMultiple[op.multiple]) >> 1;
  op.level = op.total_level * 4 + KeyScaleAttenuation(op, ch);
  const int split_bit = chip.note_select ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1;
  op.key_code = static_cast<uint8_t>(ch.block * 2 + split_bit);
  RefreshEnvelopeStep(op);
}

void RefreshChannel(FmChip& chip, int channel) {
  RefreshOperator(chip, channel * 2);
  RefreshOperator(chip, channel * 2 + 1);
}

bool RhythmKey(const FmChip& chip, int index) {
  if (!chip.rhythm) return false;
  switch (index) {
    case kBassModulator:
    case kBassCarrier:
      return chip.rhythm_keys & 0x10;
    case kSnare:
      return chip.rhythm_keys & 0x08;
    case kTom:
      return chip.rhythm_keys & 0x04;
    case kCymbal:
      return chip.rhythm_keys & 0x02;
    case kHiHat:
      return chip.rhythm_keys & 0x01;
    default:
      return false;
  }
}

void RefreshKeys(FmChip& chip, int channel) {
  for (int index = channel * 2; index < channel * 2 + 2; ++index) {
    SetKeys(chip.ops[index], chip.channels[channel].key, RhythmKey(chip, index));
  }
}

void WriteOperator(FmChip& chip, uint8_t reg, uint8_t value) {
  const int index = OperatorAt(reg & 0x1F);
  if (index < 0) return;
  Operator& op = chip.ops[index];
  switch (reg & 0xE0) {
    case 0x20:
      op.tremolo = value & 0x80;
      op.vibrato = value & 0x40;
      op.sustained = value & 0x20;
      op.key_scale_rate = value & 0x10;
      op.multiple = value & 0x0F;
      break;
    case 0x40:
      op.key_scale_level = value >> 6;
      op.total_level = value & 0x3F;
      break;
    case 0x60:
      op.attack = value >> 4;
      op.decay = value & 0x0F;
      break;
    case 0x80:
      op.sustain_level = value >> 4;
      op.release = value & 0x0F;
      // A sustain level moved below the envelope ends the decay at once.
      if (op.stage == EnvelopeStage::kDecay) EnterStage(op, EnvelopeStage::kDecay);
      break;
    case 0xE0:
      // Waveform writes only land while the select enable bit is set; the
      // operator keeps whatever it was last given.
      if (chip.wave_select_enable) op.waveform = value & 0x03;
      break;
    default:
      return;
  }
  RefreshOperator(chip, index);
}

// Phase index (ten bits) of the operator this sample.
inline uint32_t PhaseIndex(const Operator& op) {
  return (op.phase >> 10) & 0x3FF;
}

// One operator's output for a ten-bit phase index and an attenuation in
// envelope steps: the log-sine of the waveform plus the attenuation, turned
// linear by the exponent table. About +-4084 at full level.
inline int32_t WaveOutput(uint32_t index, uint8_t waveform, int32_t attenuation,
                          const uint16_t* log_sin, const uint16_t* exp) {
  bool negative = index & 0x200;
  const bool falling = index & 0x100;
  uint32_t quarter = index & 0xFF;
  switch (waveform) {
    case 1:  // half sine
      if (negative) return 0;
      break;
    case 2:  // rectified sine
      negative = false;
      break;
    case 3:  // quarter-sine pulses: each half starts with a rising quarter
      if (falling) return 0;
      negative = false;
      break;
    default:
      break;
  }
  if (falling) quarter = 255 - quarter;
  const int32_t x = log_sin[quarter] + (attenuation << 3);
  if (x >= 3072) return 0;
  const int32_t magnitude = ((exp[255 - (x & 0xFF)] + 1024) << 1) >> (x >> 8);
  return negative ? -magnitude : magnitude;
}

struct SampleContext {
  const uint16_t* log_sin;
  const uint16_t* exp;
  int32_t tremolo;
  int32_t vibrato;  // fraction of the phase step in 1/65536
  bool wave_enable;
};

inline int32_t OperatorOutput(const Operator& op, uint32_t index, const SampleContext& ctx) {
  if (op.stage == EnvelopeStage::kOff) return 0;
  const int32_t attenuation = op.envelope + op.level + (op.tremolo ? ctx.tremolo : 0);
  return WaveOutput(index & 0x3FF, op.waveform, attenuation, ctx.log_sin, ctx.exp);
}

inline void AdvanceOperator(Operator& op, const SampleContext& ctx) {
  uint32_t step = op.phase_step;
  if (op.vibrato) {
    step = static_cast<uint32_t>(static_cast<int64_t>(step) +
                                 ((static_cast<int64_t>(step) * ctx.vibrato) >> 16));
  }
  op.phase += step;
  if (op.envelope_step != 0) {
    op.envelope_clock += op.envelope_step;
    if (op.envelope_clock >= kEnvelopeMark) {
      const uint32_t steps = op.envelope_clock / kEnvelopeMark;
      op.envelope_clock -= steps * kEnvelopeMark;
      AdvanceEnvelope(op, steps);
    }
  }
}

// Two operators as one voice: frequency modulation or the sum of both.
inline int32_t ChannelOutput(FmChip& chip, int channel, const SampleContext& ctx) {
  Channel& ch = chip.channels[channel];
  Operator& mod = chip.ops[channel * 2];
  Operator& car = chip.ops[channel * 2 + 1];
  if (mod.stage == EnvelopeStage::kOff && car.stage == EnvelopeStage::kOff) {
    ch.feedback_history[0] = ch.feedback_history[1] = 0;
    return 0;
  }
  int32_t feedback = 0;
  if (ch.feedback != 0) {
    feedback = (ch.feedback_history[0] + ch.feedback_history[1]) >> (9 - ch.feedback);
  }
  const int32_t m = OperatorOutput(mod, PhaseIndex(mod) + static_cast<uint32_t>(feedback), ctx);
  ch.feedback_history[1] = ch.feedback_history[0];
  ch.feedback_history[0] = m;
  if (ch.additive) return m + OperatorOutput(car, PhaseIndex(car), ctx);
  return OperatorOutput(car, PhaseIndex(car) + static_cast<uint32_t>(m), ctx);
}

// The drums of channels 7 and 8: hi-hat and cymbal take a metallic square made
// from bits of both channels' phases, the hi-hat and snare add noise; the tom
// is a plain operator.
inline int32_t RhythmOutput(FmChip& chip, const SampleContext& ctx) {
  const uint32_t hat_phase = PhaseIndex(chip.ops[kHiHat]);
  const uint32_t cymbal_phase = PhaseIndex(chip.ops[kCymbal]);
  const uint32_t noise = chip.noise & 1;
  const uint32_t metallic =
      ((hat_phase >> 7) ^ (cymbal_phase >> 5) ^ ((hat_phase >> 2) & (cymbal_phase >> 3))) & 1;
  const uint32_t hat_index = ((metallic ^ noise) ? 0x200 : 0) | (metallic ? 0xC0 : 0x40);
  const uint32_t cymbal_index = (metallic ? 0x200 : 0) | 0x100;
  const uint32_t snare_bit = ((PhaseIndex(chip.ops[kSnare]) >> 8) ^ noise) & 1;
  const uint32_t snare_index = (snare_bit ? 0x200 : 0) | 0x100;
  return OperatorOutput(chip.ops[kHiHat], hat_index, ctx) +
         OperatorOutput(chip.ops[kSnare], snare_index, ctx) +
         OperatorOutput(chip.ops[kTom], PhaseIndex(chip.ops[kTom]), ctx) +
         OperatorOutput(chip.ops[kCymbal], cymbal_index, ctx);
}

SampleContext LfoContext(const FmChip& chip) {
  SampleContext ctx{};
  const uint32_t t = chip.tremolo_position < kTremoloPeriod / 2
                         ? chip.tremolo_position
                         : kTremoloPeriod - chip.tremolo_position;
  // 1 dB is 16/3 envelope steps.
  ctx.tremolo = chip.deep_tremolo ? static_cast<int32_t>(t * kTremoloDeep / (kTremoloPeriod / 2))
                                  : static_cast<int32_t>(t * 16 / (3 * (kTremoloPeriod / 2)));
  const int32_t p = static_cast<int32_t>(chip.vibrato_position);
  const int32_t quarter = kVibratoPeriod / 4;
  int32_t triangle;  // -quarter .. +quarter
  if (p < quarter) {
    triangle = p;
  } else if (p < 3 * quarter) {
    triangle = 2 * quarter - p;
  } else {
    triangle = p - 4 * quarter;
  }
  ctx.vibrato = triangle * (chip.deep_vibrato ? kVibratoDeep : kVibratoShallow) / quarter;
  return ctx;
}

}  // namespace

void FmAdvanceCounters(FmChip& chip, uint64_t samples) {
  // The noise register runs through every non-zero state before repeating.
  constexpr uint64_t kNoisePeriod = (1u << 23) - 1;
  for (uint64_t i = 0; i < samples % kNoisePeriod; ++i) {
    const uint32_t bit = ((chip.noise >> 22) ^ (chip.noise >> 17)) & 1;
    chip.noise = ((chip.noise << 1) | bit) & 0x7FFFFF;
  }
  chip.tremolo_position = static_cast<uint32_t>((chip.tremolo_position + samples) % kTremoloPeriod);
  chip.vibrato_position = static_cast<uint32_t>((chip.vibrato_position + samples) % kVibratoPeriod);
  chip.samples += samples;
}

void FmReset(FmChip& chip) {
  chip = FmChip{};
}

void FmWrite(FmChip& chip, uint8_t reg, uint8_t value) {
  chip.registers[reg] = value;
  if (reg == 0x01) {
    chip.wave_select_enable = value & 0x20;
    return;
  }
  if (reg == 0x08) {
    // Bit 7 (speech synthesis mode) plays no part in music and is not modelled.
    chip.note_select = value & 0x40;
    for (int c = 0; c < kChannels; ++c) RefreshChannel(chip, c);
    return;
  }
  if ((reg >= 0x20 && reg <= 0x95) || (reg >= 0xE0 && reg <= 0xF5)) {
    WriteOperator(chip, reg, value);
    return;
  }
  if (reg >= 0xA0 && reg <= 0xA8) {
    const int c = reg - 0xA0;
    chip.channels[c].fnum = static_cast<uint16_t>((chip.channels[c].fnum & 0x300) | value);
    RefreshChannel(chip, c);
    return;
  }
  if (reg >= 0xB0 && reg <= 0xB8) {
    const int c = reg - 0xB0;
    Channel& ch = chip.channels[c];
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | ((value & 0x03) << 8));
    ch.block = (value >> 2) & 0x07;
    ch.key = value & 0x20;
    RefreshChannel(chip, c);
    RefreshKeys(chip, c);
    return;
  }
  if (reg == 0xBD) {
    chip.deep_tremolo = value & 0x80;
    chip.deep_vibrato = value & 0x40;
    chip.rhythm = value & 0x20;
    chip.rhythm_keys = value & 0x1F;
    for (int c = 6; c < kChannels; ++c) RefreshKeys(chip, c);
    return;
  }
  if (reg >= 0xC0 && reg <= 0xC8) {
    Channel& ch = chip.channels[reg - 0xC0];
    ch.feedback = (value >> 1) & 0x07;
    ch.additive = value & 0x01;
    return;
  }
  // Timers (02h-04h) and the rest hold their value and change no sound.
}

void FmRender(FmChip& chip, int16_t* out, size_t count) {
  if (chip.envelopes_only) {
    // The envelopes move as AdvanceOperator moves them, a sample at a time,
    // but leaping over the samples on which no envelope step falls.
    for (Operator& op : chip.ops) {
      uint64_t left = count;
      while (left > 0 && op.envelope_step != 0) {
        const uint64_t to_step =
            op.envelope_clock >= kEnvelopeMark
                ? 1
                : (kEnvelopeMark - op.envelope_clock + op.envelope_step - 1) / op.envelope_step;
        if (to_step > left) {
          op.envelope_clock += static_cast<uint32_t>(left * op.envelope_step);
          break;
        }
        left -= to_step;
        op.envelope_clock += static_cast<uint32_t>(to_step * op.envelope_step);
        const uint32_t steps = op.envelope_clock / kEnvelopeMark;
        op.envelope_clock -= steps * kEnvelopeMark;
        AdvanceEnvelope(op, steps);
      }
    }
    // The noise register stands still: stepping it would cost as much as
    // the envelopes, and no envelope depends on it.
    chip.tremolo_position = static_cast<uint32_t>((chip.tremolo_position + count) % kTremoloPeriod);
    chip.vibrato_position = static_cast<uint32_t>((chip.vibrato_position + count) % kVibratoPeriod);
    chip.samples += count;
    std::fill(out, out + count, int16_t{0});
    return;
  }
  const uint16_t* log_sin = LogSinTable().data();
  const uint16_t* exp = ExpTable().data();
  for (size_t n = 0; n < count; ++n) {
    SampleContext ctx = LfoContext(chip);
    ctx.log_sin = log_sin;
    ctx.exp = exp;
    const int melodic = chip.rhythm ? 6 : kChannels;
    int32_t sum = 0;
    for (int c = 0; c < melodic; ++c) sum += ChannelOutput(chip, c, ctx);
    if (chip.rhythm) sum += 2 * (ChannelOutput(chip, 6, ctx) + RhythmOutput(chip, ctx));
    for (Operator& op : chip.ops) AdvanceOperator(op, ctx);
    // A 23-bit noise register, stepped once a sample.
    const uint32_t bit = ((chip.noise >> 22) ^ (chip.noise >> 17)) & 1;
    chip.noise = ((chip.noise << 1) | bit) & 0x7FFFFF;
    chip.tremolo_position = (chip.tremolo_position + 1) % kTremoloPeriod;
    chip.vibrato_position = (chip.vibrato_position + 1) % kVibratoPeriod;
    ++chip.samples;
    out[n] = static_cast<int16_t>(std::clamp<int32_t>(sum, -32768, 32767));
  }
}

bool FmSilent(const FmChip& chip) {
  for (const Operator& op : chip.ops) {
    if (op.stage != EnvelopeStage::kOff) return false;
  }
  return true;
}

}  // namespace sounddrv::fm
