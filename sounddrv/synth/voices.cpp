#include "sounddrv/synth/voices.h"

#include <algorithm>
#include <cmath>

namespace sounddrv {

namespace {

constexpr int kMelodicVoices = 9;
constexpr int kFirstDrum = 6;

// How a voice sits on the chip: one channel with both operators, or a single
// operator of a rhythm-mode drum.
struct Placement {
  int channel;
  int operator_offset;  // register offset of the single operator; -1 for both
  uint8_t drum_bit;     // bit of register BDh; 0 for melodic voices
};

Placement Place(const Voices& v, int voice) {
  if (!v.percussive || voice < kFirstDrum) return {voice, -1, 0};
  switch (voice) {
    case 6:
      return {6, -1, 0x10};
    case 7:  // snare: channel 7's carrier
      return {7, fm::ModulatorOffset(7) + 3, 0x08};
    case 8:  // tom: channel 8's modulator
      return {8, fm::ModulatorOffset(8), 0x04};
    case 9:  // cymbal: channel 8's carrier
      return {8, fm::ModulatorOffset(8) + 3, 0x02};
    default:  // hi-hat: channel 7's modulator
      return {7, fm::ModulatorOffset(7), 0x01};
  }
}

bool InMode(const Voices& v, int voice) {
  return voice >= 0 && voice < VoicesInMode(v);
}

uint8_t Field(const Timbre& t, int block, int field, int mask) {
  return static_cast<uint8_t>(t[block + field] & mask);
}

// Total level after the voice's relative volume: the quieter the volume, the
// nearer the level comes to 63 (silent).
uint8_t ScaledLevel(uint8_t total_level, int32_t volume) {
  const int64_t loudness = 63 - total_level;
  const int64_t scaled = (loudness * volume + 32768) >> 16;
  return static_cast<uint8_t>(63 - scaled);
}

void WriteOperator(Voices& v, int offset, const Timbre& t, int block, int waveform_field,
                   int32_t volume, bool scaled) {
  const uint8_t flags =
      static_cast<uint8_t>((t[block + kAm] ? 0x80 : 0) | (t[block + kVib] ? 0x40 : 0) |
                           (t[block + kSustain] ? 0x20 : 0) | (t[block + kKsr] ? 0x10 : 0));
  fm::FmWrite(v.chip, static_cast<uint8_t>(0x20 + offset),
              flags | Field(t, block, kMultiple, 0x0F));
  uint8_t level = Field(t, block, kTotalLevel, 0x3F);
  if (scaled) level = ScaledLevel(level, volume);
  fm::FmWrite(v.chip, static_cast<uint8_t>(0x40 + offset),
              static_cast<uint8_t>(Field(t, block, kKsl, 0x03) << 6 | level));
  fm::FmWrite(
      v.chip, static_cast<uint8_t>(0x60 + offset),
      static_cast<uint8_t>(Field(t, block, kAttack, 0x0F) << 4 | Field(t, block, kDecay, 0x0F)));
  fm::FmWrite(v.chip, static_cast<uint8_t>(0x80 + offset),
              static_cast<uint8_t>(Field(t, block, kSustainLevel, 0x0F) << 4 |
                                   Field(t, block, kRelease, 0x0F)));
  fm::FmWrite(v.chip, static_cast<uint8_t>(0xE0 + offset),
              static_cast<uint8_t>(t[waveform_field] & 0x03));
}

// Writes the voice's timbre and volume into its operators.
void LoadVoice(Voices& v, int voice) {
  const Voice& vc = v.voice[voice];
  const Timbre& t = vc.timbre;
  const Placement p = Place(v, voice);
  if (p.operator_offset >= 0) {
    // A single-operator drum takes the timbre's first operator.
    WriteOperator(v, p.operator_offset, t, 0, kModulatorWaveform, vc.volume, true);
    return;
  }
  const bool frequency_modulation = t[kFm] != 0;
  const int modulator = fm::ModulatorOffset(p.channel);
  WriteOperator(v, modulator, t, 0, kModulatorWaveform, vc.volume, !frequency_modulation);
  WriteOperator(v, modulator + 3, t, kOperatorFields, kCarrierWaveform, vc.volume, true);
  fm::FmWrite(
      v.chip, static_cast<uint8_t>(0xC0 + p.channel),
      static_cast<uint8_t>(Field(t, 0, kFeedback, 0x07) << 1 | (frequency_modulation ? 0 : 1)));
}

void WriteFrequency(Voices& v, int channel, double note, bool key) {
  const ChipFrequency f = FrequencyForNote(note);
  fm::FmWrite(v.chip, static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(f.fnum & 0xFF));
  fm::FmWrite(v.chip, static_cast<uint8_t>(0xB0 + channel),
              static_cast<uint8_t>((key ? 0x20 : 0) | f.block << 2 | f.fnum >> 8));
}

double SoundingNote(const Voices& v, const Voice& vc) {
  return 60.0 + vc.pitch + v.transpose + vc.bend;
}

void WriteRhythm(Voices& v) {
  // Both low-frequency oscillators run deep, as the original driver set them.
  fm::FmWrite(v.chip, 0xBD, static_cast<uint8_t>(0xC0 | (v.percussive ? 0x20 : 0) | v.rhythm_keys));
}

}  // namespace

const Timbre& DefaultTimbre() {
  // KSL MULT FB AR SL EG DR RR TL AM VIB KSR FM, for each operator; waveforms.
  static const Timbre timbre = {0, 1, 2,  15, 4, 1, 4, 6, 40, 0, 0, 0, 1, 0,
                                1, 0, 13, 3,  1, 2, 6, 0, 0,  0, 0, 0, 0, 0};
  return timbre;
}

ChipFrequency FrequencyForNote(double note) {
  const double hz = 440.0 * std::exp2((note - 69.0) / 12.0);
  for (int block = 0; block < 8; ++block) {
    const double fnum = hz * std::exp2(20 - block) / fm::kChipRate;
    if (fnum < 1023.5) {
      return {static_cast<uint16_t>(std::clamp(std::lround(fnum), 0L, 1023L)),
              static_cast<uint8_t>(block)};
    }
  }
  return {1023, 7};
}

int VoicesInMode(const Voices& v) {
  return v.percussive ? kVoiceCount : kMelodicVoices;
}

void VoicesReset(Voices& v) {
  fm::FmReset(v.chip);
  v.percussive = false;
  v.wave_enable = false;
  v.transpose = 0;
  v.rhythm_keys = 0;
  for (Voice& vc : v.voice) vc = Voice{DefaultTimbre()};
  WriteRhythm(v);
  for (int voice = 0; voice < VoicesInMode(v); ++voice) LoadVoice(v, voice);
}

void VoicesAllOff(Voices& v) {
  for (int voice = 0; voice < kVoiceCount; ++voice) VoicesNoteOff(v, voice);
  for (int channel = 0; channel < fm::kChannels; ++channel) {
    const uint8_t b = v.chip.registers[0xB0 + channel];
    fm::FmWrite(v.chip, static_cast<uint8_t>(0xB0 + channel), b & ~0x20);
  }
  v.rhythm_keys = 0;
  WriteRhythm(v);
}

void VoicesSetPercussive(Voices& v, bool percussive) {
  VoicesAllOff(v);
  v.percussive = percussive;
  WriteRhythm(v);
  for (int voice = 0; voice < VoicesInMode(v); ++voice) LoadVoice(v, voice);
}

void VoicesSetWaveEnable(Voices& v, bool enable) {
  v.wave_enable = enable;
  fm::FmWrite(v.chip, 0x01, enable ? 0x20 : 0x00);
  // Waveforms written while the select was off did not land: write them again.
  for (int voice = 0; voice < VoicesInMode(v); ++voice) LoadVoice(v, voice);
}

void VoicesSetTranspose(Voices& v, int half_tones) {
  v.transpose = half_tones;
}

void VoicesSetTimbre(Voices& v, int voice, const Timbre& timbre) {
  if (!InMode(v, voice)) return;
  v.voice[voice].timbre = timbre;
  LoadVoice(v, voice);
}

void VoicesSetVolume(Voices& v, int voice, int32_t num, int32_t den) {
  if (!InMode(v, voice) || den <= 0) return;
  const int64_t volume = std::clamp<int64_t>((static_cast<int64_t>(num) << 16) / den, 0, 65536);
  v.voice[voice].volume = static_cast<int32_t>(volume);
  LoadVoice(v, voice);
}

void VoicesSetBend(Voices& v, int voice, double half_tones) {
  if (!InMode(v, voice)) return;
  Voice& vc = v.voice[voice];
  vc.bend = half_tones;
  if (vc.sounding) {
    const Placement p = Place(v, voice);
    WriteFrequency(v, p.channel, SoundingNote(v, vc), p.drum_bit == 0);
  }
}

void VoicesNoteOn(Voices& v, int voice, int pitch) {
  if (!InMode(v, voice)) return;
  Voice& vc = v.voice[voice];
  const Placement p = Place(v, voice);
  vc.pitch = pitch;
  vc.sounding = true;
  const double note = SoundingNote(v, vc);
  if (p.drum_bit == 0) {
    // The key goes off and on again so that a repeated note starts afresh.
    WriteFrequency(v, p.channel, note, false);
    WriteFrequency(v, p.channel, note, true);
    return;
  }
  WriteFrequency(v, p.channel, note, false);
  v.rhythm_keys &= static_cast<uint8_t>(~p.drum_bit);
  WriteRhythm(v);
  v.rhythm_keys |= p.drum_bit;
  WriteRhythm(v);
}

void VoicesNoteOff(Voices& v, int voice) {
  if (!InMode(v, voice)) return;
  Voice& vc = v.voice[voice];
  if (!vc.sounding) return;
  vc.sounding = false;
  const Placement p = Place(v, voice);
  if (p.drum_bit == 0) {
    const uint8_t b = v.chip.registers[0xB0 + p.channel];
    fm::FmWrite(v.chip, static_cast<uint8_t>(0xB0 + p.channel), b & ~0x20);
    return;
  }
  v.rhythm_keys &= static_cast<uint8_t>(~p.drum_bit);
  WriteRhythm(v);
}

}  // namespace sounddrv
