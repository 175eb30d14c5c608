#pragma once
// The driver's voices on the FM chip: timbres, relative volume, pitch bend and
// transposition turned into register writes. Melodic mode gives nine two-operator
// voices; percussive mode gives six, then the chip's five rhythm-mode drums
// (6 bass drum, 7 snare, 8 tom, 9 cymbal, 10 hi-hat).

#include <array>
#include <cstdint>

#include "sounddrv/driver_terms.h"
#include "sounddrv/fm/chip.h"

namespace sounddrv {

// Positions in a timbre: 13 values for the modulator, 13 for the carrier (the
// same order), then the two waveforms. FEEDBACK and FM are read from the
// modulator's block only.
enum TimbreField : int {
  kKsl,
  kMultiple,
  kFeedback,
  kAttack,
  kSustainLevel,
  kSustain,
  kDecay,
  kRelease,
  kTotalLevel,
  kAm,
  kVib,
  kKsr,
  kFm,
  kOperatorFields,
  kModulatorWaveform = 2 * kOperatorFields,
  kCarrierWaveform,
};

struct Voice {
  Timbre timbre{};
  int32_t volume = 65536;  // relative volume, 65536 = full
  double bend = 0.0;       // half-tones
  bool sounding = false;
  int pitch = 0;  // relative to middle C, before transposition
};

struct Voices {
  fm::FmChip chip;
  std::array<Voice, kVoiceCount> voice{};
  bool percussive = false;
  bool wave_enable = false;
  int transpose = 0;
  uint8_t rhythm_keys = 0;
};

// The timbre every voice has after a reset: a plain, soft organ tone.
const Timbre& DefaultTimbre();

// Chip silent, melodic mode, default timbres, full volume, no bend.
void VoicesReset(Voices& v);
void VoicesSetPercussive(Voices& v, bool percussive);
void VoicesSetWaveEnable(Voices& v, bool enable);
void VoicesSetTranspose(Voices& v, int half_tones);
// Voices outside the mode's range are ignored by all of these.
void VoicesSetTimbre(Voices& v, int voice, const Timbre& timbre);
void VoicesSetVolume(Voices& v, int voice, int32_t num, int32_t den);
void VoicesSetBend(Voices& v, int voice, double half_tones);
void VoicesNoteOn(Voices& v, int voice, int pitch);
void VoicesNoteOff(Voices& v, int voice);
void VoicesAllOff(Voices& v);
int VoicesInMode(const Voices& v);

// The F-number and block that sound the note (in half-tones, 69 = 440 Hz)
// most closely.
struct ChipFrequency {
  uint16_t fnum;
  uint8_t block;
};
ChipFrequency FrequencyForNote(double note);

}  // namespace sounddrv
